// The keyword window and the glued-surname test shared by the rule passes.
#include <gtest/gtest.h>

#include "quorl/char_text.h"
#include "detect/context.h"
#include "detect/span_helpers.h"

namespace {

using namespace quorl;

std::size_t pos_of(const CharText& t, std::string_view marker) { return t.ch(t.text.find(marker)); }

TEST(ContextHas, WindowOfTwelveNonBlankChars) {
    struct Case {
        std::string text;  // the candidate starts at "#"
        bool expected;
    };
    const std::vector<Case> cases = {
        {"#", false},  // pos 0
        {"身份证#", true},
        {"身 份 证#", true},                     // blanks are dropped before the test
        {"身份证一二三四五六七八九十#", false},  // 身 is the 13th-last non-blank char
        {"份证一二三四五六七八九十#", false},
        {"身份证一二三四五六七八九#", true},                          // exactly 12
        {std::string("身份证") + std::string(17, ' ') + "#", true},   // 20 back, only blanks after it
        {std::string("身份证") + std::string(22, ' ') + "#", false},  // more than 24 back
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        EXPECT_EQ(rules::context_has(t.chars, pos_of(t, "#"), {"身份证"}), c.expected) << c.text;
    }
}

TEST(GluedSurname, CommonWordsAndDigits) {
    struct Case {
        std::string text;
        std::size_t pos;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"每周", 1, true}, {"3周", 1, true},   {"公司", 1, true},  {"周", 0, false},
        {"王", 0, false},  {"大王", 1, false}, {"张周", 1, false}, {"售后", 1, true},
        {"共和", 1, true}, {"谢谢", 1, true},  {"感谢", 1, true},  {"张和", 1, false},
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        EXPECT_EQ(rules::glued_surname(t, c.pos), c.expected) << c.text;
    }
}

// Word lists are '|'-joined; every reader of one goes through split_bars, so an empty piece must
// stay visible (readers that skip empty words do so themselves).
TEST(SplitBars, PiecesInOrderEmptyOnesKept) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(rules::split_bars("张|欧阳|王"), (V{"张", "欧阳", "王"}));
    EXPECT_EQ(rules::split_bars("a||b|"), (V{"a", "", "b", ""}));
    EXPECT_EQ(rules::split_bars(""), (V{""}));
}

}  // namespace
