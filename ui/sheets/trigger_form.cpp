/*
 * Holds the choices a trigger form offers and turns the typed fields into a trigger. take picks
 * the schedule from kind and empties the texts once the trigger is made; TriggerRows formats an
 * existing trigger for display.
 */
#include "ui/sheets/trigger_form.h"

#include "base/text.h"
#include "tools/inline_tools.h"

namespace kv {
namespace {

// The order must follow the Kind values 0, 1, 2, because the trigger list stores the active row
// number as the kind.
constexpr Choice<int> kindTable[] = {
    {"Täglich um", TriggerForm::daily}, {"Alle", TriggerForm::interval}, {"Beim Start", TriggerForm::atStart}};
constexpr std::int64_t intervalTable[] = {15, 30, 60, 120, 240, 720};
constexpr std::size_t titleFromPromptLength = 40;

}  // namespace

std::span<const Choice<int>> TriggerForm::kinds() { return kindTable; }
std::span<const std::int64_t> TriggerForm::intervals() { return intervalTable; }

std::string TriggerForm::intervalLabel(std::int64_t minutes) {
    // Integer division drops a remainder: 120 gives "2 Stunden", and so would 150.
    if (minutes >= 60) return std::to_string(minutes / 60) + " Stunden";
    return std::to_string(minutes) + " Minuten";
}

std::optional<Trigger> TriggerForm::take(const Uuid& helperID) {
    // Trimming serves this test alone; the trigger gets the prompt as typed.
    if (trimBlanks(prompt).empty()) return std::nullopt;
    Trigger::Schedule schedule = kind == daily      ? Trigger::Schedule::daily(hour, minute)
                                 : kind == interval ? Trigger::Schedule::every(intervalMinutes)
                                                    : Trigger::Schedule::onLaunch();
    // Without a title, the first 40 graphemes of the prompt become the name.
    std::string name = title.empty() ? graphemePrefix(prompt, titleFromPromptLength) : title;
    Trigger trigger = Trigger::created(helperID, std::move(name), prompt, std::move(schedule));
    title.clear();
    prompt.clear();
    return trigger;
}

namespace TriggerRows {

std::string detailLine(const Trigger& trigger) { return trigger.schedule.label() + " · " + trigger.prompt; }

std::string lastRunLine(const Trigger& trigger) {
    if (!trigger.lastRun) return {};
    return "zuletzt " + Tools::Inline::visitTime(*trigger.lastRun);
}

}  // namespace TriggerRows
}  // namespace kv
