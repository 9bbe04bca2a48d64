#include "weblib/LinkPool.h"

namespace corvell {

WebLinkPtr LinkPool::intern(URL url, std::int32_t kind) {
    if (auto it = m_links.find(Key{url, kind}); it != m_links.end()) return *it;
    return *m_links.insert(makeWebLink(std::move(url), kind)).first;
}

WebLinkPtr LinkPool::intern(const WebLinkPtr& link) {
    if (!link) return link;
    return *m_links.insert(link).first;
}

void LinkPool::prune() {
    std::erase_if(m_links, [](const WebLinkPtr& link) { return link.use_count() == 1; });
}

}  // namespace corvell
