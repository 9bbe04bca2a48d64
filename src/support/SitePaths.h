#pragma once
// Two questions every writer of a user's files asks before it touches one:
// does the file lie inside a folder (the site), and are its bytes text at
// all. Both are answered from the file system alone; thread-safe.
#include <filesystem>
#include <string_view>

namespace corvell {

// Whether fullPath is folder itself or lies below it. Both are absolute
// paths; "." and ".." steps are taken lexically first, so "/s/a/../../x"
// is not inside "/s". Then the real places are compared: a path that a
// symbolic link on the way carries out of the folder's real place is
// outside, while a link that points elsewhere inside it stays inside. A
// path whose real place cannot be told (a folder on the way refuses to be
// read) is outside. Files that do not exist yet are judged by the folders
// that do.
bool isInsideFolder(std::string_view fullPath, std::string_view folder);

// How many of a file's first bytes are looked at for a NUL byte.
inline constexpr std::size_t kTextSniffBytes = 4096;

// Whether bytes read as a page are text: they start with no gzip (1f 8b)
// or zip ("PK\3\4") signature and hold no NUL byte in their first
// kTextSniffBytes. Text in UTF-16 holds NUL bytes and so counts as not
// text; pages are read as bytes of an 8-bit or UTF-8 encoding.
bool looksLikeText(std::string_view bytes);
// Whether a file reads and its first bytes are not text (looksLikeText);
// false for a file that cannot be read, which its reader reports itself.
bool fileIsNotText(const std::filesystem::path& path);
// The reason given where a file is skipped for it.
inline constexpr std::string_view kNotTextReason = "not a text file";

}  // namespace corvell
