#pragma once
// Operations on link texts used when links are rewritten in pages and Office
// documents: compose a link from parts, simplify a path, resolve a relative
// link, make a relative link between two absolute ones, turn a local path
// into a file link, and bring a link into normal form for comparison.
//
// Paths are POSIX paths: a local path /home/ann/a.htm is the file link
// file:///home/ann/a.htm, and two files whose paths share no folder below
// "/" have no relative link between them. File names compare exactly.
//
// No result (std::nullopt) is the only failure; nothing here reports to the
// user. No length limit applies to any text.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "weblib/ParsedLink.h"

namespace corvell {

// Composes a link from its parts (empty parts are absent), encoding each as
// its part. A scheme takes the separator of the first table row whose name
// begins it ("https" takes "://" like "http"); mailto links are written as
// mailto:path@host without query or fragment.
std::string composeLink(std::string_view scheme, std::string_view host, std::string_view port, std::string_view path,
                        std::string_view query, std::string_view fragment);

// Removes "./" segments and folds "x/../" pairs in place: a/./b/../c gives
// a/c, a/b/.. gives a/, a/../../b gives ../b, a/.. gives an empty path.
void simplifyLinkPath(std::string& path);

// Resolves relative against base (a file, http or ftp link).
std::optional<std::string> resolveLink(std::string_view base, std::string_view relative);
// The resolved link when link is a valid relative link, else no result.
std::optional<std::string> resolveIfRelative(std::string_view base, std::string_view link);

// The relative link from base to target (both file, http or ftp links of the
// same kind and host), or no result when none exists.
std::optional<std::string> makeRelativeLink(std::string_view base, std::string_view target);

// An absolute path (beginning with "/") becomes a file link; any other text
// is taken as a link. Either way the text is encoded as a path.
std::string pathToLinkURL(std::string_view pathOrLink);

// The normal form of a link (paths of relative, file and http links
// simplified), without query and fragment when dropQueryAndFragment is set.
// No result when the link does not parse.
std::optional<std::string> normaliseLink(std::optional<std::string_view> link, bool dropQueryAndFragment);

// Whether two normal forms name the same target: scheme and host without
// regard to letter case, the rest exactly.
bool sameLinkTarget(std::string_view a, std::string_view b);

// The attributes whose values are links for an element name (any letter
// case), in table order; empty for elements without any.
std::span<const std::string_view> linkAttributesFor(std::string_view elementName);

}  // namespace corvell
