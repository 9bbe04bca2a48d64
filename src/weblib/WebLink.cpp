#include "weblib/WebLink.h"

#include "weblib/NVPStream.h"

namespace corvell {

void WebLink::writeTo(NVPStreamWriter& out) const {
    writeURLRecord(out, m_url);
    out.writeInt(m_kind);
    out.endLine();
}

bool WebLink::readFrom(NVPStreamReader& in) {
    readURLRecord(in, m_url);
    in.readInt(m_kind);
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
