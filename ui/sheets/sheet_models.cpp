#include "ui/sheets/sheet_models.h"

#include "agents/agent_hub.h"
#include "core/browser.h"
#include "core/downloads.h"
#include "core/passwords.h"
#include "core/store.h"

namespace kv {

SheetModels SheetModels::shared() {
    return SheetModels{Browser::shared(), Store::shared(), AgentHub::shared(), Passwords::shared(),
                       Downloads::shared()};
}

}  // namespace kv
