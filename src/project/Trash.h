#pragma once
// Deleting to the desktop's trash in the FreeDesktop.org layout that file
// managers share: the file or folder goes to Trash/files under a
// name unique in that trash, with Trash/info/<name>.trashinfo recording its
// original path and the deletion time, so a file manager can restore it.
//
// The home trash is $XDG_DATA_HOME/Trash ($HOME/.local/share/Trash when
// unset). A file on another file system goes to $topdir/.Trash-$uid of its
// own mount, as moving it home would mean copying it.
#include <filesystem>
#include <string>

namespace corvell {

// Answers whether path went to the trash; error (when given) tells why not,
// trashedAs (when given) where in the trash it now lies.
bool moveToTrash(const std::filesystem::path& given, std::string* error = nullptr,
                 std::filesystem::path* trashedAs = nullptr);

// Forgets the trash's record of a file taken out of it again (trashed is
// the file's place in the trash's files folder).
void removeTrashInfo(const std::filesystem::path& trashed);

// The home trash folder for the current environment.
std::filesystem::path homeTrashFolder();

}  // namespace corvell
