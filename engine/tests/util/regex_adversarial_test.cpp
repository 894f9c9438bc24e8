// Detection time stays linear in the text length on the inputs that make backtracking searches slow:
// long runs of digits, letters, dotted labels, separators, full-width digits, dense CSV exports and
// pasted-back placeholders. The patterns rewritten for that give the same matches as before.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "names/host_names.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/regex.h"

namespace {

using quorl::Regex;

// Every built-in pattern, as the detectors compile it, runs over each run of 10 KB and 100 KB under a
// match limit proportional to the length: a search that needs more gives up, and is counted.
TEST(RegexAdversarial, EveryBuiltInPatternFinishesOnDenseRuns) {
    auto engine = quorl::Engine::create();  // running the pipeline compiles every built-in pattern
    ASSERT_TRUE(engine.detect_with("张三 13812345678 Mr. John Smith, 10 Downing Street, a.com", true));
    const auto patterns = quorl::compiled_builtin_regexes();
    ASSERT_GT(patterns.size(), 100u);

    for (std::size_t bytes : {10'000u, 100'000u}) {
        const quorl::ScopedMatchLimit limit(static_cast<std::uint32_t>(20 * bytes));
        for (const auto& run : quorl::bench::adversarial_runs()) {
            const std::string text = quorl::bench::adversarial_text(run, bytes);
            const quorl::CharText ct(text);
            const quorl::ScanScope scope(ct);
            for (const Regex* re : patterns) {
                const auto before = Regex::unfinished_searches().count;
                re->for_each(text, [](const quorl::Match&) {});
                EXPECT_EQ(Regex::unfinished_searches().count, before)
                    << run.name << " × " << bytes << ": " << re->pattern();
            }
        }
    }
}

std::vector<std::pair<std::size_t, std::size_t>> regex_host_names(const Regex& re, const std::string& text) {
    const quorl::CharText ct(text);
    std::vector<std::pair<std::size_t, std::size_t>> out;
    re.for_each(text, [&](const quorl::Match& m) { out.emplace_back(ct.ch(m.start), ct.ch(m.end)); });
    return out;
}

std::vector<std::pair<std::size_t, std::size_t>> scanned_host_names(const std::string& text) {
    const quorl::CharText ct(text);
    return quorl::names::find_host_names(std::u32string_view(ct.chars.data(), ct.chars.size()));
}

// The host-name scanner finds what the pattern finds, on the cases that decide its rules and on
// random text made of the characters that matter to it.
TEST(RegexAdversarial, HostNameScannerMatchesThePattern) {
    auto re = Regex::compile(quorl::names::HOST_NAME_PATTERN);
    ASSERT_TRUE(re);
    const std::string long_label(70, 'x');
    const std::vector<std::string> cases = {
        "www.example.com.cn/path",
        "a.com.b.x",                                       // the last top-level domain the chain reaches wins
        "a.comx.b.b",                                      // a top-level domain can begin a longer label
        "a.online" + std::string(60, 'x') + ".cn",         // a label too long from the first start
        long_label + ".com",                               // the match starts 63 chars before the dot
        "-a.com a-.com a--b.com a..com .com",              // hyphens and empty labels
        "A.COM \u212A.cn \u017Fite.io ſhop.\u212Aa.ſite",  // case folding, Kelvin sign, long s
        "邮箱 zhang@qq.com 和 网站 qq.com。",
        "1.2.3.4.cn a.b.c",
        quorl::bench::adversarial_text({"", "a."}, 600) + "com",
        quorl::bench::adversarial_text({"", "a-"}, 80) + "a.com",
    };
    for (const auto& text : cases) EXPECT_EQ(scanned_host_names(text), regex_host_names(*re, text)) << text;

    std::mt19937 rng(21);
    const std::vector<std::string> pieces = {"a",   "b",  "x",  "-",      ".",      ".",
                                             "com", "cn", "co", "online", "\u212A", "\u017F",
                                             "中",  " ",  "A",  "9",      "io",     std::string(30, 'y')};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t n = rng() % 40;
        for (std::size_t i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
        ASSERT_EQ(scanned_host_names(text), regex_host_names(*re, text)) << text;
    }
}

}  // namespace

namespace {

// A built-in search that cannot finish fails the detection, naming where; it never passes the text
// as clean. A user's pattern that hits its limit only finds nothing more.
TEST(FailClosed, UnfinishedBuiltInSearchFailsTheDetection) {
    auto engine = quorl::Engine::create();
    const std::string text = "联系电话 13812345678 地址：北京市海淀区中关村大街27号";
    ASSERT_TRUE(engine.detect_with(text, true));  // compiles the patterns under their own limits

    const quorl::ScopedMatchLimit starved(1);
    auto result = engine.detect_with(text, true);
    ASSERT_FALSE(result);
    const std::string message = result.error().message();
    EXPECT_TRUE(message.starts_with("这段文字太长或太复杂，无法可靠识别：第 ")) << message;
    EXPECT_NE(message.find(" 个字起的一段没能查完"), std::string::npos) << message;
}

TEST(FailClosed, UserPatternAtItsLimitFindsNothingMore) {
    auto engine = quorl::Engine::create();
    ASSERT_TRUE(engine.set_custom_rules({{"(a|aa)+b", quorl::Kind::Custom}}).empty());
    const std::string text = std::string(60, 'a') + "c b 联系电话 13812345678";
    const auto hits = quorl::Regex::limit_hits();
    auto result = engine.detect_with(text, true);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_GT(quorl::Regex::limit_hits(), hits);  // the user's pattern did give up
    EXPECT_TRUE(std::ranges::any_of(*result, [](const quorl::Span& s) { return s.kind == quorl::Kind::Phone; }));
}

}  // namespace
