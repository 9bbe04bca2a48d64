// Find and replace on arbitrary pages. The first byte holds the options, the
// second the query's length; the rest is the query followed by the page. A
// replace finds something exactly when the search did; a page where nothing
// matched comes back byte for byte; the quick test on the bytes never rules
// out a page that matches; the replaced page reads back as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "find/PageFind.h"
#include "weblib/ElementTree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t queryLength = data[1] < rest.size() ? data[1] : rest.size();

    corvell::FindRequest request;
    request.kind = static_cast<corvell::FindKind>((data[0] >> 3) % 3);
    const std::string query(rest.substr(0, queryLength));
    request.find.text = query;
    request.find.element = query.empty() ? std::string("p") : query.substr(0, 8);
    request.find.value = query;
    request.find.attribute = query.empty() ? std::string() : std::string("h");
    request.find.metaContent = query;
    request.replace.text = "<\xC3\xA9&>";
    request.replace.element = "span";
    request.replace.attribute = "h";
    request.replace.value = "v\"'";
    request.replace.metaContent = "c";
    request.options.usePattern = (data[0] & 1) != 0;
    request.options.wholeWords = (data[0] & 2) != 0;
    request.options.matchCase = (data[0] & 4) != 0;
    const std::string page(rest.substr(queryLength));

    const corvell::PageFind find(request);
    corvell::ElementTree tree;
    tree.parse(page);
    const int count = find.count(tree);
    if (count > 0 && !find.mayMatch(page)) __builtin_trap();

    corvell::ElementTree edited;
    edited.parse(page);
    const int replaced = find.replace(edited);
    if ((replaced == 0) != (count == 0)) __builtin_trap();
    const std::string out = edited.toString();
    if (replaced == 0 && out != page) __builtin_trap();
    corvell::ElementTree again;
    again.parse(out);
    if (again.toString() != out) __builtin_trap();
    return 0;
}
