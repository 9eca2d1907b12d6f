#include "agents/agent_hub.h"

#include <glib.h>

#include <algorithm>
#include <new>

#include "core/files.h"
#include "platform/notifier.h"

namespace kv {
namespace {

constexpr std::string_view helpersFile = "helpers.json";
constexpr std::string_view triggersFile = "triggers.json";
constexpr std::string_view chatsFile = "chats.json";

std::vector<Helper> loadHelpers() {
    auto stored = Files::load<std::vector<Helper>>(helpersFile, decode<std::vector<Helper>>);
    // An empty list counts as no list: a hub needs a first helper.
    if (!stored || stored->empty()) return Helper::defaults();
    return std::move(*stored);
}

// Compact JSON text, or nothing when the value cannot be encoded.
std::optional<std::string> encoded(const Json& value) {
    try {
        return dumpJson(value);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// The process's hub lives as long as the process. A hub made after a reset
// takes the old one's place, so that views made once per process, which
// hold on to the hub, meet the new one there.
alignas(AgentHub) unsigned char sharedPlace[sizeof(AgentHub)];
AgentHub* sharedHub = nullptr;

}  // namespace

AgentHub& AgentHub::shared() {
    if (!sharedHub) sharedHub = new (sharedPlace) AgentHub(/*startTimer=*/true);
    return *sharedHub;
}

void AgentHub::resetSharedForTesting() {
    if (sharedHub) sharedHub->~AgentHub();
    sharedHub = nullptr;
}

AgentHub::AgentHub(bool startTimer) {
    helpers.set(migrate(loadHelpers()));
    triggers.set(Files::load<std::vector<Trigger>>(triggersFile, decode<std::vector<Trigger>>)
                     .value_or(std::vector<Trigger>{}));

    std::vector<std::shared_ptr<ChatSession>> restored;
    auto saved = Files::load<std::vector<ChatSession::Saved>>(chatsFile, decode<std::vector<ChatSession::Saved>>);
    for (const auto& record : saved.value_or(std::vector<ChatSession::Saved>{}))
        restored.push_back(std::make_shared<ChatSession>(record));
    sessions.set(std::move(restored));

    if (!sessions->empty()) panelSessionID.set(sessions->front()->id);
    if (!panelSessionID.get()) newChat(helpers->empty() ? std::nullopt : std::optional(helpers->front().id));

    if (startTimer) {
        timer_ = g_timeout_add(persistIntervalMs, [](gpointer) -> gboolean {
            AgentHub::shared().persistIfChanged();
            return G_SOURCE_CONTINUE;
        }, nullptr);
    }
}

AgentHub::~AgentHub() {
    if (timer_) g_source_remove(timer_);
    if (schedulerTimer_) g_source_remove(schedulerTimer_);
}

std::shared_ptr<ChatSession> AgentHub::panelSession() {
    if (auto s = session(panelSessionID.get())) return s;
    return newChat();
}

void AgentHub::switchPanel(const Uuid& helperID) {
    auto panel = panelSession();
    if (panel->helperID.get() == helperID) return;
    if (panel->messages->empty() && !panel->isRunning.get()) {
        panel->helperID.set(helperID);
        return;
    }
    newChat(helperID);
}

std::shared_ptr<ChatSession> AgentHub::newChat(std::optional<Uuid> helperID) {
    auto s = std::make_shared<ChatSession>(helperID ? *helperID : helper(std::nullopt).id);
    sessions.mutate([&](auto& list) { list.insert(list.begin(), s); });
    panelSessionID.set(s->id);
    return s;
}

void AgentHub::deleteSession(const std::shared_ptr<ChatSession>& given) {
    // Held here: the caller's pointer may be the list's own entry, which goes below.
    const auto session = given;
    if (!session) return;
    session->discard();
    const Uuid id = session->id;
    sessions.mutate([&](auto& list) { std::erase_if(list, [&](const auto& s) { return s->id == id; }); });
    if (panelSessionID.get() == id)
        panelSessionID.set(sessions->empty() ? std::nullopt : std::optional(sessions->front()->id));
    if (!panelSessionID.get()) newChat(session->helperID.get());
    save();
}

void AgentHub::update(const Helper& helper) {
    helpers.modify([&](auto& list) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Helper& h) { return h.id == helper.id; });
        if (it != list.end())
            *it = helper;
        else
            list.push_back(helper);
    });
}

bool AgentHub::removeHelper(const Uuid& id) {
    const auto& list = helpers.get();
    if (list.size() < 2) return false;
    if (std::none_of(list.begin(), list.end(), [&](const Helper& h) { return h.id == id; })) return false;
    triggers.modify([&](auto& t) { std::erase_if(t, [&](const Trigger& x) { return x.helperID == id; }); });
    helpers.modify([&](auto& h) { std::erase_if(h, [&](const Helper& x) { return x.id == id; }); });
    return true;
}

Helper AgentHub::helper(std::optional<Uuid> id) const {
    const auto& list = helpers.get();
    if (id)
        for (const auto& h : list)
            if (h.id == *id) return h;
    if (!list.empty()) return list.front();
    return Helper::defaults().front();
}

std::shared_ptr<ChatSession> AgentHub::session(std::optional<Uuid> id) const {
    if (!id) return nullptr;
    for (const auto& s : sessions.get())
        if (s->id == *id) return s;
    return nullptr;
}

std::shared_ptr<ChatSession> AgentHub::session(std::string_view token) const {
    for (const auto& s : sessions.get())
        if (s->token == token) return s;
    return nullptr;
}

void AgentHub::remember(const std::string& text, const Uuid& helperID) {
    const auto& list = helpers.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const Helper& h) { return h.id == helperID; });
    if (it == list.end()) return;
    auto index = it - list.begin();
    helpers.modify([&](auto& h) { h[index].memory.push_back(text); });
}

void AgentHub::save() {
    Json records = Json::array();
    const auto& list = sessions.get();
    std::size_t count = std::min(list.size(), savedSessionLimit);
    for (std::size_t i = 0; i < count; ++i) records.push_back(list[i]->saved().toJson());
    Files::save(records, chatsFile);
}

void AgentHub::persistIfChanged() {
    const std::pair<std::string_view, std::optional<std::string>> files[] = {
        {helpersFile, encoded(encode(helpers.get()))},
        {triggersFile, encoded(encode(triggers.get()))},
    };
    for (const auto& [name, bytes] : files) {
        if (!bytes) continue;
        auto last = written_.find(name);
        if (last != written_.end() && last->second == *bytes) continue;
        Files::writeAtomic(Files::dir() / std::string(name), *bytes);
        // Remembered even when the write failed: it is tried again once the
        // list changes.
        written_.insert_or_assign(std::string(name), *bytes);
    }
}

void AgentHub::shutdownAll() {
    for (const auto& s : sessions.get()) s->shutdown();
    persistIfChanged();
    save();
}

void AgentHub::notify(const std::string& title, const std::string& body) { Notifier::post(title, body); }

}  // namespace kv
