#include "app/german_messages.h"

#include <locale.h>

#include <cstdlib>
#include <string>

namespace kv {
namespace {

struct Category {
    const char* name;
    int mask;
};

// Every category but the messages.
constexpr Category formatCategories[] = {
    {"LC_CTYPE", LC_CTYPE_MASK},           {"LC_NUMERIC", LC_NUMERIC_MASK},
    {"LC_TIME", LC_TIME_MASK},             {"LC_COLLATE", LC_COLLATE_MASK},
    {"LC_MONETARY", LC_MONETARY_MASK},     {"LC_PAPER", LC_PAPER_MASK},
    {"LC_NAME", LC_NAME_MASK},             {"LC_ADDRESS", LC_ADDRESS_MASK},
    {"LC_TELEPHONE", LC_TELEPHONE_MASK},   {"LC_MEASUREMENT", LC_MEASUREMENT_MASK},
    {"LC_IDENTIFICATION", LC_IDENTIFICATION_MASK},
};

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool installed(const std::string& locale, int mask) {
    locale_t loaded = newlocale(mask, locale.c_str(), locale_t(nullptr));
    if (!loaded) return false;
    freelocale(loaded);
    return true;
}

// The locale a category takes from the environment when no LC_ALL is set.
std::string chosen(const char* category) {
    const std::string own = variable(category);
    return own.empty() ? variable("LANG") : own;
}

}  // namespace

void pinGermanMessages() {
    // A locale for all categories would override the messages' own: each
    // format category gets it instead.
    if (const std::string all = variable("LC_ALL"); !all.empty()) {
        for (const auto& category : formatCategories) setenv(category.name, all.c_str(), 1);
        setenv("LC_MESSAGES", all.c_str(), 1);
        unsetenv("LC_ALL");
    }
    // One category naming a locale the machine lacks leaves every category in
    // the plain C locale, where no translation applies: such a category takes
    // the C locale in UTF-8 instead, and the others keep the desktop's.
    const char* plain = installed("C.UTF-8", LC_ALL_MASK) ? "C.UTF-8" : "C";
    for (const auto& category : formatCategories)
        if (const std::string locale = chosen(category.name); !locale.empty() && !installed(locale, category.mask))
            setenv(category.name, plain, 1);
    // The translations follow LANGUAGE, except in the plain C locale, where
    // they are never used: there, and where the desktop's locale is not
    // installed, the messages take one that is (the plain C locale as the
    // last resort, so that the formats still load).
    const std::string messages = chosen("LC_MESSAGES");
    if (messages.empty() || messages == "C" || messages == "POSIX" || !installed(messages, LC_MESSAGES_MASK)) {
        for (const char* locale : {"de_DE.UTF-8", "C.UTF-8", "C"})
            if (installed(locale, LC_MESSAGES_MASK)) {
                setenv("LC_MESSAGES", locale, 1);
                break;
            }
    }
    setenv("LANGUAGE", "de_DE:de", 1);
}

}  // namespace kv
