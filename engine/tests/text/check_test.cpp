// The preconditions checked in the sanitizer build: each broken contract stops with a Panic there
// (instead of reading out of bounds or writing ill-formed text), and costs nothing elsewhere.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/char_text.h"
#include "quorl/check.h"
#include "quorl/error.h"
#include "quorl/office.h"
#include "quorl/office_write.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace quorl {
namespace {

TEST(DCheck, BrokenContractsPanicInTheSanitizerBuild) {
#ifndef QUORL_DCHECKS
    GTEST_SKIP() << "checks are compiled out of this build";
#else
    const std::string text = "张三a";  // 3 characters, 7 bytes
    const CharText t(text);
    const Regex re = *Regex::compile("a");
    const std::vector<Edit> overlapping = {{0, 2, "X"}, {1, 3, "Y"}};
    const std::vector<Edit> past_end = {{2, 4, "X"}};
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"CharText::ch past the end", [&] { (void)t.ch(text.size() + 1); }},
        {"CharText::byte_of past the end", [&] { (void)t.byte_of(t.size() + 1); }},
        {"decode_at at the end", [&] { (void)utf8::decode_at(text, text.size()); }},
        {"back_chars past the end", [&] { (void)utf8::back_chars(text, text.size() + 1, 1); }},
        {"forward_chars past the end", [&] { (void)utf8::forward_chars(text, text.size() + 1, 1); }},
        {"find_at inside a character", [&] { (void)re.find_at(text, 1); }},
        {"captures_at inside a character",
         [&] {
             Captures c;
             (void)re.captures_at(text, 4, c);
         }},
        {"apply_text of overlapping edits", [&] { (void)office::apply_text(text, overlapping); }},
        {"apply_text of an edit past the end", [&] { (void)office::apply_text(text, past_end); }},
    };
    for (const auto& [what, call] : cases) EXPECT_THROW(call(), Panic) << what;

    // The same calls within their contracts pass.
    EXPECT_EQ(t.ch(text.size()), 3u);
    EXPECT_EQ(t.byte_of(3), text.size());
    EXPECT_EQ(re.find_at(text, 3)->start, 6u);
    EXPECT_EQ(office::apply_text(text, std::vector<Edit>{{0, 2, "X"}, {2, 3, "Y"}}), "XY");
#endif
}

TEST(DCheck, EditOrder) {
    const std::vector<std::pair<std::vector<Edit>, bool>> cases = {
        {{}, true},
        {{{0, 2, "X"}, {2, 2, ""}, {2, 3, "Y"}}, true},  // touching and empty edits keep the order
        {{{1, 2, "X"}, {0, 1, "Y"}}, false},             // out of order
        {{{0, 2, "X"}, {1, 3, "Y"}}, false},             // overlapping
        {{{2, 1, "X"}}, false},                          // end before start
        {{{2, 4, "X"}}, false},                          // past the end of 3 characters
    };
    for (const auto& [edits, ok] : cases) EXPECT_EQ(edits_in_order(edits, 3), ok) << edits.size();
}

}  // namespace
}  // namespace quorl
