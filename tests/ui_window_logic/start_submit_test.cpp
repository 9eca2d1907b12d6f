/*
 * Checks what the start page does with a typed text, nothing, asking a helper or opening it, and
 * which text is handed on.
 */
#include "ui/start_page/start_submit.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

TEST(StartSubmit, WhatReturnDoes) {
    using K = StartSubmit::Kind;
    struct Case {
        const char* query;
        K kind;
        const char* text;
    };
    // Blanks in front go before the "?" is looked for, so "  ?Wetter" asks "Wetter"; a "?" at the
    // end is ordinary text.
    const Case cases[] = {
        {"", K::nothing, ""},
        {"   \t ", K::nothing, ""},
        {"?", K::askHelper, ""},
        {"?  Wie spät ist es?", K::askHelper, "  Wie spät ist es?"},  // handed on untrimmed
        {"  ?Wetter", K::askHelper, "Wetter"},
        {"Wie spät ist es?", K::open, "Wie spät ist es?"},
        {"  example.org  ", K::open, "example.org"},
        {"\nexample.org", K::open, "\nexample.org"},  // line breaks are not blanks here
    };
    for (const auto& c : cases) {
        auto s = StartSubmit::of(c.query);
        EXPECT_EQ(s.kind, c.kind) << c.query;
        EXPECT_EQ(s.text, c.text) << c.query;
    }
}

}  // namespace
