#include "app/CommandRegistry.h"

namespace corvell {

void CommandRegistry::bind(int id, Handler handler) { m_handlers[id] = std::move(handler); }

bool CommandRegistry::run(int id) const {
    const auto it = m_handlers.find(id);
    if (it == m_handlers.end() || !it->second) return false;
    // A copy: a handler may bind commands again while it runs.
    const Handler handler = it->second;
    handler();
    return true;
}

}  // namespace corvell
