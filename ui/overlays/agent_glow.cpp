#include "ui/overlays/agent_glow.h"

#include "core/tab.h"

namespace kv {

AgentGlow::AgentGlow(AgentHub& hub) : hub_(hub) {}
AgentGlow::~AgentGlow() = default;
void AgentGlow::addTo(Gtk::Overlay&) {}
void AgentGlow::setTab(std::shared_ptr<BrowserTab> tab) { tab_ = std::move(tab); }

}  // namespace kv
