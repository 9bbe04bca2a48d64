#pragma once
// What reads and changes the hyperlinks of Office documents of some formats:
// the packages read directly (.docx .pptx .xlsx .odt .odp .ods) and the
// older binary formats through LibreOffice (.doc .ppt .xls).
//
// A backend only reads and writes; the services above it (OfficeLinks)
// decide what the new addresses are, keep the document's original bytes and
// check every write by reading the links back.
//
// Hyperlinks come in the documents' own visiting order: Word documents in
// text order; presentations slide by slide, each slide's links in order;
// workbooks sheet by sheet, each sheet's links in order. A hyperlink's
// address is the text as the document holds it (relative links stay
// relative), its sub-address the part after "#" (a bookmark, a slide, a
// cell), empty when there is none.
#include <optional>
#include <string>
#include <vector>

namespace corvell {

struct OfficeHyperlink {
    std::string address;
    std::string subAddress;
    bool operator==(const OfficeHyperlink&) const = default;
};

class OfficeBackend {
public:
    virtual ~OfficeBackend() = default;

    // Whether this backend handles the file (by its name's ending).
    virtual bool handles(const std::string& path) const = 0;

    // The document's hyperlinks. False with a reason in *error when it
    // cannot be read (the document is never changed by reading).
    virtual bool readLinks(const std::string& path, std::vector<OfficeHyperlink>& links, std::string* error) = 0;

    // Gives hyperlink i (in readLinks' order) the address addresses[i] when
    // that is set, keeping its sub-address and text, and saves the document
    // in its own format. addresses has one entry per hyperlink. False with a
    // reason when it could not be done (the caller restores the file).
    virtual bool writeAddresses(const std::string& path, const std::vector<std::optional<std::string>>& addresses,
                                std::string* error) = 0;

    // Puts text at the very start of the document as a hyperlink to link:
    // for text documents a new first paragraph; for presentations a text box
    // on the first slide whose click goes to the link; for workbooks the
    // first empty cell of A1 to A999 of the sheet "Added Hyperlinks" (made
    // before the first sheet when missing). Saves in the document's format.
    virtual bool addLink(const std::string& path, const std::string& text, const OfficeHyperlink& link,
                         std::string* error) = 0;
};

}  // namespace corvell
