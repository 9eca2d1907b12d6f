// The models the sheets read and change. The window hands in the shared
// ones; tests hand in their own.
#pragma once

namespace kv {

class AgentHub;
class Browser;
class Downloads;
class Passwords;
class Store;

struct SheetModels {
    Browser& browser;
    Store& store;
    AgentHub& hub;
    Passwords& passwords;
    Downloads& downloads;

    static SheetModels shared();
};

}  // namespace kv
