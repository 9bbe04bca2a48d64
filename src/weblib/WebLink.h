#pragma once
// One link of a document: a target URL and the kind of element it was found
// in (0 to 23, one per tag). A document's incoming links use the same record
// with the referring document's URL and kNoKind.
//
// Links are shared through std::shared_ptr and never change after they are
// made: code that moves a link's target makes a new link, so a handle held
// by a view always shows what it showed when it was taken.
#include <cstdint>
#include <memory>

#include "weblib/URL.h"

namespace corvell {

class NVPStreamReader;
class NVPStreamWriter;

class WebLink {
public:
    // The kind stored on incoming links, which record no element.
    static constexpr std::int32_t kNoKind = -1;

    WebLink() = default;
    WebLink(URL url, std::int32_t kind) : m_url(std::move(url)), m_kind(kind) {}

    const URL& getURL() const { return m_url; }
    std::int32_t getKind() const { return m_kind; }

    // The stored form: URL record, kind, end of line.
    void writeTo(NVPStreamWriter& out) const;
    // Reads the stored form; false (and the link unspecified) when the
    // reader fails.
    bool readFrom(NVPStreamReader& in);

private:
    URL m_url;
    std::int32_t m_kind = 0;
};

using WebLinkPtr = std::shared_ptr<const WebLink>;

inline WebLinkPtr makeWebLink(URL url, std::int32_t kind) {
    return std::make_shared<const WebLink>(std::move(url), kind);
}

NVPStreamWriter& operator<<(NVPStreamWriter& out, const WebLink& link);
NVPStreamReader& operator>>(NVPStreamReader& in, WebLink& link);

}  // namespace corvell
