// The warm start compiles what detection uses: after Engine::warm_up, detecting realistic and
// scrambled texts compiles no further built-in pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "../../bench/corpus.h"
#include "quorl/engine.h"
#include "quorl/regex.h"

namespace {

TEST(WarmUp, LeavesNoBuiltInPatternForTheFirstDetection) {
    quorl::Engine::warm_up();
    // Snapshot of the built-in patterns compiled so far; anything compiled later is a miss.
    const auto before = quorl::compiled_builtin_patterns();
    const std::set<std::string> warmed(before.begin(), before.end());

    auto engine = quorl::Engine::create();
    // Emptying `disabled` lets every detector run.
    engine.disabled.clear();
    for (std::uint32_t seed : {7u, 11u, 13u}) {
        const std::string corpus = quorl::bench::generate_corpus(150'000, seed);
        ASSERT_TRUE(engine.detect_with(corpus, true));
        ASSERT_TRUE(engine.detect_with(corpus, false));
    }
    // English-language text with claim, address, phone, passport, date and card formats.
    ASSERT_TRUE(
        engine.detect_with("Dear Ms. Chen Xiaoming, Claim No. HCA 998/2019; Flat 5, 12/F, 8 Queen's Road "
                           "Central, Hong Kong; Tel: (852) 2123 4567; passport G12345678; "
                           "DOB 01/02/1980; card 4111 1111 1111 1111.",
                           true));
    std::string missed;
    for (const auto& p : quorl::compiled_builtin_patterns())
        if (!warmed.contains(p)) missed += p + "\n";
    // Guards against a pass where the warm start compiled little.
    EXPECT_GT(warmed.size(), 100u);
    // On failure, the message lists each pattern compiled late, one per line.
    EXPECT_EQ(missed, "") << "compiled only after the warm start";
}

}  // namespace
