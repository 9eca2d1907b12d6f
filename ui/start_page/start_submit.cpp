/*
 * Splits Return into two steps: of() decides from the text alone, perform() carries the decision
 * to the panel or the browser.
 */
#include "ui/start_page/start_submit.h"

#include "agents/agent_hub.h"
#include "base/text.h"

namespace kv {

StartSubmit StartSubmit::of(const std::string& query) {
    std::string q = trimBlanks(query);
    if (q.empty()) return {};
    // "? wetter" asks with " wetter"; a lone "?" asks with an empty text.
    if (q.front() == '?') return {Kind::askHelper, q.substr(1)};
    return {Kind::open, std::move(q)};
}

bool StartSubmit::perform(const WindowModels& m) const {
    switch (kind) {
        case Kind::nothing: return false;
        case Kind::askHelper: WindowActions::askPanel(m, text, /*includePage=*/false); return true;
        case Kind::open: m.browser.open(text, /*inNewTab=*/false); return true;
    }
    return false;
}

}  // namespace kv
