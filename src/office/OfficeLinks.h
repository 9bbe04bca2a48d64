#pragma once
// The hyperlinks of Office documents as links of the site: read when the
// site is mapped, pointed at a file's new place when it moves or is renamed,
// re-based when the document itself moves, and added when files are dropped
// on a document.
//
// The old binary formats (.doc, .ppt, .xls) go through LibreOffice (when it
// is installed); .docx, .pptx, .xlsx, .odt, .odp and .ods are read and
// written directly. Endings are compared exactly: "X.DOC" is no Office
// document.
//
// Every write is checked: the document's original bytes are kept, and after
// the write its links are read back; when they are not what was meant, the
// original bytes are put back and the operation fails with a message that
// names the file. A document the program cannot open for reading and
// writing is never touched.
//
// Thread safety: reads may come from the scanner's thread while the window
// writes; the backends serialise what must be serialised.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "office/OfficeBackend.h"
#include "project/OfficeLinkWriter.h"

namespace corvell {

class WebScanner;

namespace office_text {
inline constexpr std::string_view kNotAvailable = "Office not available";
// "The links of F could not be written as intended; the document is as it was."
std::string notWrittenText(std::string_view file, std::string_view reason);
}  // namespace office_text

// The MIME types whose documents the reader is registered for.
const std::vector<std::string>& officeMimeTypes();

class OfficeLinks : public OfficeLinkWriter {
public:
    // With the package backend (unless told otherwise); the LibreOffice
    // backend is added by the program (addBackend), so tests and tools
    // choose. The first backend that takes a name is used.
    explicit OfficeLinks(bool withPackages = true);
    ~OfficeLinks() override;
    void addBackend(std::unique_ptr<OfficeBackend> backend);

    // Whether a backend takes documents of this name.
    bool handles(std::string_view path) const;

    // The document's hyperlinks in visiting order; false (no links) when it
    // cannot be read.
    bool readLinks(const std::string& path, std::vector<OfficeHyperlink>& links, std::string* error = nullptr);

    // 1 done, 2 failed (lastError says why).
    // The hyperlinks of file that name oldTarget (a path or a link; its
    // absolute or its relative form from file) get newTarget, as a link
    // relative to file when there is one, each keeping its own query.
    int retargetLinks(const std::string& file, const std::string& oldTarget, const std::string& newTarget);
    // The document moved from oldPath to newPath: its relative links are
    // resolved against the old place and made relative to the new one;
    // absolute file links become relative too; web and mail addresses and
    // in-document links stay as they are.
    int rebaseLinks(const std::string& newPath, const std::string& oldPath);
    // Puts text as a hyperlink to address (and subAddress) at the start of
    // the document (see OfficeBackend::addLink).
    int addLink(const std::string& path, const std::string& text, const std::string& address,
                const std::string& subAddress);

    bool retarget(const std::string& file, const std::string& oldTarget, const std::string& newTarget) override {
        return retargetLinks(file, oldTarget, newTarget) == 1;
    }
    bool rebase(const std::string& newPath, const std::string& oldPath) override {
        return rebaseLinks(newPath, oldPath) == 1;
    }

    // Why the last write or addition failed, empty after one that worked.
    std::string lastError() const override;

    // Reads the links of the Office documents a scan meets.
    void registerReaders(WebScanner& scanner);

private:
    OfficeBackend* backendFor(std::string_view path) const;
    int failed(std::string reason);
    int writeChecked(const std::string& file, OfficeBackend& backend, const std::vector<OfficeHyperlink>& before,
                     const std::vector<std::optional<std::string>>& addresses);

    std::vector<std::unique_ptr<OfficeBackend>> m_backends;
    mutable std::mutex m_lock;  // guards m_lastError
    std::string m_lastError;
};

}  // namespace corvell
