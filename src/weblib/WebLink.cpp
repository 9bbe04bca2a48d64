/*
 * Stores a link as its URL record followed by its kind, and reads it back in the same order; the
 * stream operators only forward to these two methods.
 */
#include "weblib/WebLink.h"

#include "support/Trace.h"
#include "weblib/NVPStream.h"

namespace corvell {

void WebLink::writeTo(NVPStreamWriter& out) const {
    TraceScope trace("weblib", "weblink", "WebLink::writeTo", [&] { return m_url.toString(); });
    writeURLRecord(out, m_url);
    out.writeInt(m_kind);
    out.endLine();
}

bool WebLink::readFrom(NVPStreamReader& in) {
    TraceScope trace("weblib", "weblink", "WebLink::readFrom", [] { return std::string(); });
    readURLRecord(in, m_url);
    in.readInt(m_kind);
    // Covers both reads above; after false the link may be partly filled.
    return in.good();
}

NVPStreamWriter& operator<<(NVPStreamWriter& out, const WebLink& link) {
    link.writeTo(out);
    return out;
}

NVPStreamReader& operator>>(NVPStreamReader& in, WebLink& link) {
    link.readFrom(in);
    return in;
}

}  // namespace corvell
