#include "app/german_messages.h"

#include <locale.h>

#include <cstdlib>
#include <string>

namespace kv {
namespace {

// Every category but the messages.
constexpr const char* formatCategories[] = {"LC_CTYPE",   "LC_NUMERIC", "LC_TIME",      "LC_COLLATE",
                                            "LC_MONETARY", "LC_PAPER",  "LC_NAME",      "LC_ADDRESS",
                                            "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool installed(const std::string& locale) {
    locale_t loaded = newlocale(LC_MESSAGES_MASK, locale.c_str(), locale_t(nullptr));
    if (!loaded) return false;
    freelocale(loaded);
    return true;
}

}  // namespace

void pinGermanMessages() {
    // A locale for all categories would override the messages' own: each
    // format category gets it instead.
    if (const std::string all = variable("LC_ALL"); !all.empty()) {
        for (const char* category : formatCategories) setenv(category, all.c_str(), 1);
        setenv("LC_MESSAGES", all.c_str(), 1);
        unsetenv("LC_ALL");
    }
    // The translations follow LANGUAGE, except in the plain C locale, where
    // they are never used: there, and where the desktop's locale is not
    // installed, the messages take one that is.
    std::string messages = variable("LC_MESSAGES");
    if (messages.empty()) messages = variable("LANG");
    if (messages.empty() || messages == "C" || messages == "POSIX" || !installed(messages)) {
        for (const char* locale : {"de_DE.UTF-8", "C.UTF-8"})
            if (installed(locale)) {
                setenv("LC_MESSAGES", locale, 1);
                break;
            }
    }
    setenv("LANGUAGE", "de_DE:de", 1);
}

}  // namespace kv
