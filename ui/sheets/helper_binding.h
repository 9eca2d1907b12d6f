// The helper editor's two-way binding to one helper of the hub: every read is
// fresh from the hub, every change writes the whole helper back at once.
#pragma once

#include "agents/agent_hub.h"

namespace kv {

class HelperBinding {
public:
    HelperBinding(AgentHub& hub, const Uuid& id) : hub_(hub), id_(id) {}

    const Uuid& id() const { return id_; }
    void setID(const Uuid& id) { id_ = id; }
    AgentHub& hub() const { return hub_; }

    // The helper with this id, else the hub's fallback.
    Helper get() const { return hub_.helper(id_); }
    void set(const Helper& helper) const { hub_.update(helper); }
    // Reads a copy, changes it and writes it back.
    template <class F>
    void change(F&& edit) const {
        Helper h = get();
        edit(h);
        set(h);
    }

private:
    AgentHub& hub_;
    Uuid id_;
};

}  // namespace kv
