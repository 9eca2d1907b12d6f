#include "app/test_command.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kv;

TEST(TestCommandSplit, CommandWordAndArgument) {
    struct Case {
        const char* text;
        const char* cmd;
        const char* argument;
    };
    const Case cases[] = {
        {"ask Hallo Welt", "ask", "Hallo Welt"},
        {"ask  Hallo", "ask", " Hallo"},          // the second blank belongs to the argument
        {"   ask Hallo ", "ask", "Hallo "},       // leading blanks skipped, trailing kept
        {"ask", "ask", ""},
        {"ask ", "ask", ""},
        {"ask  ", "ask", " "},
        {"ask\tHallo", "ask\tHallo", ""},         // only the space separates
        {"ask\nzwei Zeilen", "ask\nzwei", "Zeilen"},
        {"", "", ""},
        {"   ", "", ""},
        {"select 12", "select", "12"},
        {"erlauben jetzt", "erlauben", "jetzt"},
        {"Grüße aus Köln", "Grüße", "aus Köln"},
    };
    for (const auto& c : cases) {
        auto split = TestCommand::split(c.text);
        EXPECT_EQ(split.cmd, c.cmd) << '"' << c.text << '"';
        EXPECT_EQ(split.argument, c.argument) << '"' << c.text << '"';
    }
}

TEST(TestCommandSplit, DecimalNumbers) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"12", 12},
        {"+3", 3},
        {"-2", -2},
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},  // does not fit
        {"zwei", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"3.0", std::nullopt},
        {"0x10", std::nullopt},
        {"+-3", std::nullopt},
        {"٣", std::nullopt},  // digits of other scripts are no decimal digits here
    };
    for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << '"' << c.text << '"';
}
