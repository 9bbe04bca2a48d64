#pragma once
// Hyperlinks of today's Office formats, read and changed in the package
// itself: Office Open XML (.docx .pptx .xlsx) and OpenDocument (.odt .odp
// .ods) documents are zip packages of XML parts, and only the parts that
// hold links are written anew; every other part is copied byte for byte,
// compressed as it was. No office program is needed.
//
// Where the links live:
// - .docx: the main document's w:hyperlink elements; the address is the
//   target of the hyperlink's relationship, the sub-address its w:anchor.
//   And its HYPERLINK fields (w:fldSimple, or w:instrText runs between
//   w:fldChar marks), as a link with a fragment, tooltip or frame is
//   written: the address is the instruction's target, the sub-address its
//   \l argument; a new address is written into the instruction text, the
//   rest of the instruction (switches, quoting) kept.
// - .pptx: slide by slide (in the presentation's order), every a:hlinkClick
//   (text runs and shapes) whose relationship leads out of the package.
// - .xlsx: sheet by sheet (in the workbook's order), the sheet's hyperlink
//   elements: the relationship's target and the location.
// - OpenDocument: content.xml in document order: text:a, draw:a and the
//   click actions of presentation shapes (xlink:href). OpenDocument reads a
//   relative href from inside the package, so "../page.html" there is the
//   page.html beside the document; addresses are given and taken in the
//   document's own terms ("page.html") and translated.
//
// Not thread-safe per call; separate calls on separate documents may run on
// separate threads.
#include "office/OfficeBackend.h"

namespace corvell {

class PackageBackend : public OfficeBackend {
public:
    bool handles(const std::string& path) const override;
    bool readLinks(const std::string& path, std::vector<OfficeHyperlink>& links, std::string* error) override;
    bool writeAddresses(const std::string& path, const std::vector<std::optional<std::string>>& addresses,
                        std::string* error) override;
    // Workbooks take no added links here (answers false with a reason).
    bool addLink(const std::string& path, const std::string& text, const OfficeHyperlink& link,
                 std::string* error) override;
};

}  // namespace corvell
