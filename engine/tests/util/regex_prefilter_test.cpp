// The prefilter must never change a search result: every built-in pattern the detectors use gives the
// same matches and captures with and without it, on realistic and on scrambled text.
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace {

// clang names AddressSanitizer through __has_feature, gcc through __SANITIZE_ADDRESS__.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORL_TEST_ASAN 1
#endif
#endif

// The corpora the equivalence tests compare on. Under the sanitizers, which check every access and
// run some twenty times slower here, a sixteenth of it: the same patterns and code paths are walked,
// over fewer repetitions of the same generated sentences (the normal build compares the whole).
#if defined(__SANITIZE_ADDRESS__) || defined(QUORL_TEST_ASAN)
constexpr std::size_t CORPUS_SCALE = 16;
#else
constexpr std::size_t CORPUS_SCALE = 1;
#endif

using quorl::Regex;

std::string describe(const quorl::Captures& caps) {
    std::string s;
    for (std::size_t g = 0; g < caps.size(); ++g) {
        auto m = caps.get(g);
        s += m ? std::to_string(m->start) + "-" + std::to_string(m->end) : "_";
        s += ' ';
    }
    return s;
}

std::vector<std::string> all_captures(const Regex& re, std::string_view text) {
    std::vector<std::string> out;
    re.for_each_captures(text, [&](const quorl::Captures& caps) { out.push_back(describe(caps)); });
    return out;
}

// Pieces of the corpus shuffled together with characters that patterns treat specially.
std::string scrambled(const std::string& corpus, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::vector<std::string> extras = {" ", "\n", "\t", "·",  "〔", "〕",   "号",   "室",
                                             "-", "(",  "）", "：", "A",  "x",    "1",    "9",
                                             "@", "/",  ".",  "、", "，", "\r\n", "Mr. ", "Co., Ltd."};
    quorl::CharText t(corpus);
    std::string out;
    for (int piece = 0; piece < 400; ++piece) {
        std::size_t len = rng() % 30;
        std::size_t at = rng() % (t.size() - len);
        out += t.slice(at, at + len);
        out += extras[rng() % extras.size()];
    }
    return out;
}

TEST(RegexPrefilter, BuiltInPatternsGiveTheSameMatchesWithoutIt) {
    const std::string corpus = quorl::bench::generate_corpus(200'000 / CORPUS_SCALE, 7);
    // Running the whole pipeline compiles every built-in pattern.
    auto engine = quorl::Engine::create();
    ASSERT_TRUE(engine.detect_with(corpus, true));
    ASSERT_TRUE(engine.detect_with("Mr. John Smith, 10 Downing Street, +852 9123 4567", true));
    const auto patterns = quorl::compiled_builtin_patterns();
    ASSERT_GT(patterns.size(), 100u);

    // Every character of the basic plane once, then the corpus: more classes of characters than one
    // byte a character tells apart in the shared index.
    std::string every_char;
    for (char32_t c = 0x20; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF) quorl::utf8::append(every_char, c);
    std::vector<std::string> texts = {
        corpus, scrambled(corpus, 1), scrambled(corpus, 2), "", "号", "1", every_char + corpus.substr(0, 20'000)};
    std::size_t with_prefilter = 0;
    for (const auto& p : patterns) {
        auto fast = Regex::compile(p);
        quorl::RegexOptions plain_options;
        plain_options.prefilter = false;
        auto plain = Regex::compile(p, plain_options);
        quorl::RegexOptions shared_options;
        shared_options.shared_scan = true;
        auto shared = Regex::compile(p, shared_options);
        ASSERT_TRUE(fast && plain && shared) << p;
        if (!fast->has_prefilter()) continue;
        ++with_prefilter;
        for (const auto& text : texts) {
            const auto expected = all_captures(*plain, text);
            ASSERT_EQ(all_captures(*fast, text), expected) << p;
            // The same through a shared character index of the text, and on a window inside it.
            quorl::CharText ct(text);
            quorl::ScanScope scope(ct);
            ASSERT_EQ(all_captures(*shared, text), expected) << p;
            if (text.size() > 64) {
                std::size_t from = ct.byte_of(ct.size() / 3);
                std::string_view window = std::string_view(text).substr(from);
                ASSERT_EQ(all_captures(*shared, window), all_captures(*plain, window)) << p;
            }
        }
        // Searches that start in the middle of the text see the same matches too.
        quorl::CharText t(texts[1]);
        for (std::size_t at = 0; at < t.size(); at += 997) {
            std::size_t byte = t.byte_of(at);
            auto a = fast->find_at(texts[1], byte);
            auto b = plain->find_at(texts[1], byte);
            ASSERT_EQ(a.has_value(), b.has_value()) << p;
            if (a) {
                ASSERT_TRUE(a->start == b->start && a->end == b->end) << p;
            }
        }
    }
    // Most patterns have a selective character; if this drops, the analysis has broken.
    EXPECT_GT(with_prefilter, patterns.size() / 2);
}

TEST(RegexPrefilter, AnalysisTable) {
    struct Case {
        const char* pattern;
        bool prefiltered;
    };
    const std::vector<Case> cases = {
        {"(?:甲|乙)方", true},                 // starts with one of two chars
        {R"(\p{Han}{2,6}·\p{Han}{2})", true},  // a rare char at most 6 chars in
        {R"(\p{Han}+·)", true},                // ... or at any distance, found by walking back
        {R"(\d*x?)", false},                   // can match nothing
        {R"(\p{Han}{2})", false},              // nothing selective
        {R"((?i:abc)d)", true},                // case-insensitive letters with their other cases
        {R"(\b[A-Z][a-z]+)", true},
        {"a|.", false},
        {R"(\d+万元)", true},              // a unit after a number of any length: found by walking back
        {R"((?:\d+|[一二三]+)元)", true},  // ... over either alternative's characters
        {R"(.+元)", false},                // ... but not over any character at all
    };
    for (const auto& c : cases) {
        auto re = Regex::compile(c.pattern);
        ASSERT_TRUE(re) << c.pattern;
        EXPECT_EQ(re->has_prefilter(), c.prefiltered) << c.pattern;
    }
    // Walking back from the unit finds the same matches as trying every start.
    const std::string run(5000, '7');
    for (const char* pattern : {R"((?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d+)?\s*万?元)", R"((?:\d+|[一二三]+)元)"}) {
        quorl::RegexOptions plain_options;
        plain_options.prefilter = false;
        auto fast = Regex::compile(pattern);
        auto plain = Regex::compile(pattern, plain_options);
        ASSERT_TRUE(fast && plain && fast->has_prefilter()) << pattern;
        for (const std::string& text :
             {std::string("12元 1,234,567.5 万元 x元 元 一二元 1,23元 ,5元"), run + "元" + run, run + "x元",
              "元" + run + "元元", std::string("1 元 1\n元 ９元")}) {
            std::vector<std::pair<std::size_t, std::size_t>> a, b;
            fast->for_each(text, [&](const quorl::Match& m) { a.emplace_back(m.start, m.end); });
            plain->for_each(text, [&](const quorl::Match& m) { b.emplace_back(m.start, m.end); });
            EXPECT_EQ(a, b) << pattern << " on " << text.substr(0, 60);
        }
    }
    // Walking back over a property class or \w stops at no character the matcher counts in it: every
    // code point once, each before the rare char (the sets are the matcher's own, whatever Unicode
    // version ICU has).
    std::string every_code_point;
    for (char32_t c = 1; c < 0x110000; ++c)
        if (c < 0xD800 || c > 0xDFFF) {
            quorl::utf8::append(every_code_point, c);
            if (c % 7 == 0) every_code_point += "·";
        }
    for (const char* pattern : {R"(\p{Han}+·)", R"([\p{Han}--[的是]]{2,}·)", R"([\p{L}\d]+·)", R"(\w+·)",
                                R"([^\P{Han}a]+·)", R"((?i)\p{Lu}+·)"}) {
        quorl::RegexOptions plain_options;
        plain_options.prefilter = false;
        auto fast = Regex::compile(pattern);
        auto plain = Regex::compile(pattern, plain_options);
        ASSERT_TRUE(fast && plain && fast->has_prefilter()) << pattern;
        EXPECT_EQ(all_captures(*fast, every_code_point), all_captures(*plain, every_code_point)) << pattern;
    }
    // Case-insensitive prefilters keep every case form, including the Kelvin sign for k.
    auto k = Regex::compile("(?i)k9");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->find_all("\u212A9 K9 k9").size(), 3u);
}

// A prefilter set whose ranges cross the places where a character's UTF-8 form changes its lead byte
// or its length (ASCII to two bytes, two to three, three to four, the last code point) finds each of
// its characters, scanning the bytes alone and through the shared index of a text.
TEST(RegexPrefilter, SetsAcrossEncodedWidths) {
    const char* pattern =
        R"([\x{7E}-\x{81}\x{7BF}-\x{801}\x{FFF}-\x{1000}\x{FFFD}-\x{10001}\x{3FFFF}-\x{40000}\x{10FFFF}])";
    quorl::RegexOptions plain_options;
    plain_options.prefilter = false;
    quorl::RegexOptions shared_options;
    shared_options.shared_scan = true;
    auto fast = Regex::compile(pattern);
    auto shared = Regex::compile(pattern, shared_options);
    auto plain = Regex::compile(pattern, plain_options);
    ASSERT_TRUE(fast && shared && plain && fast->has_prefilter() && shared->has_prefilter());
    std::string text;
    std::size_t members = 0;
    for (char32_t c :
         {0x7DU,    0x7EU,    0x7FU,    0x80U,    0x81U,    0x82U,    0x7BEU,    0x7BFU,   0x7FFU,  0x800U,
          0x801U,   0x802U,   0xFFEU,   0xFFFU,   0x1000U,  0x1001U,  0xFFFCU,   0xFFFDU,  0xFFFFU, 0x10000U,
          0x10001U, 0x10002U, 0x3FFFEU, 0x3FFFFU, 0x40000U, 0x40001U, 0x10FFFEU, 0x10FFFFU}) {
        const bool member = (c >= 0x7E && c <= 0x81) || (c >= 0x7BF && c <= 0x801) || (c >= 0xFFF && c <= 0x1000) ||
                            (c >= 0xFFFD && c <= 0x10001) || (c >= 0x3FFFF && c <= 0x40000) || c == 0x10FFFF;
        members += member;
        text += "中";
        quorl::utf8::append(text, static_cast<char32_t>(c));
        text += "z";
    }
    auto ends = [&](const Regex& re) {
        std::vector<std::size_t> out;
        re.for_each(text, [&](const quorl::Match& m) { out.push_back(m.end); });
        return out;
    };
    const auto expected = ends(*plain);
    EXPECT_EQ(expected.size(), members);
    EXPECT_EQ(ends(*fast), expected) << "bytes alone";
    const quorl::CharText ct(text);
    const quorl::ScanScope scope(ct);
    EXPECT_EQ(ends(*shared), expected) << "through the index";
}

}  // namespace

namespace {

// Random text over characters that patterns and the two engines treat specially: digits of other
// scripts, letters with special case folding, marks, circled letters, rare Han, blanks of every kind.
std::string unicode_mix(const std::string& corpus, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::vector<std::string> extras = {"\u212A", "\u017F", "\u0130", "é",      "\u0301", "Ⓐ",
                                             "①",      "\u0663", "１",     "\u3000", "\u00A0", "\u180E",
                                             "𠀀",     "\u9FFF", "\u2028", "〇",     "ǎ",      "Σ"};
    quorl::CharText t(corpus);
    std::string out;
    for (int piece = 0; piece < 300; ++piece) {
        std::size_t len = rng() % 40;
        std::size_t at = rng() % (t.size() - len);
        out += t.slice(at, at + len);
        out += extras[rng() % extras.size()];
    }
    return out;
}

// The pass as the application gets it: the copy the build saved when there is one (each test runs in
// a process of its own under ctest, so the saved copy is what these tests check there), else built
// here. False when this machine cannot run Hyperscan.
bool pass_in_place() {
    quorl::Engine::warm_up();
    std::error_code ec;
    if (std::filesystem::file_size(QUORL_PATTERN_PASS, ec) > 0) {
        auto bytes = quorl::files::read_bounded(QUORL_PATTERN_PASS, 1ull << 30);
        EXPECT_TRUE(bytes && quorl::load_multi_pattern_pass(*bytes)) << "the saved pass does not load";
    }
    return quorl::build_multi_pattern_pass();
}

TEST(MultiPatternPass, BuiltInPatternsGiveTheSameMatchesThroughIt) {
    const std::string corpus = quorl::bench::generate_corpus(200'000 / CORPUS_SCALE, 7);
    quorl::Engine::warm_up();
    auto engine = quorl::Engine::create();
    engine.disabled.clear();
    ASSERT_TRUE(engine.detect_with("Mr. John Smith, 10 Downing Street, +852 9123 4567 within 30 days", true));
    if (!pass_in_place()) GTEST_SKIP() << "this machine cannot run Hyperscan";
    ASSERT_GT(quorl::multi_pattern_pass_size(), 60u);

    // Texts the pass takes (realistic, scrambled, a digit run) and texts it must leave to the
    // patterns' own road (characters whose properties the engines may see differently).
    std::vector<std::string> texts = {corpus,
                                      scrambled(corpus, 3),
                                      scrambled(corpus, 4),
                                      std::string(5000, '7') + "号" + std::string(3000, '1'),
                                      unicode_mix(corpus, 5),
                                      unicode_mix(corpus, 6)};
    std::size_t served = 0;
    for (const quorl::Regex* re : quorl::compiled_builtin_regexes()) {
        if (!re->in_multi_pattern_pass()) continue;
        ++served;
        // The same PCRE2 text without any prefilter: every start tried.
        quorl::RegexOptions plain_options;
        plain_options.translate = false;
        plain_options.prefilter = false;
        auto plain = Regex::compile(re->translated(), plain_options);
        ASSERT_TRUE(plain) << re->pattern();
        for (const auto& text : texts) {
            const quorl::CharText ct(text);
            const quorl::ScanScope scope(ct);
            ASSERT_EQ(all_captures(*re, text), all_captures(*plain, text)) << re->pattern();
            // Searches that start in the middle of the text.
            for (std::size_t at = 0; at < ct.size(); at += 1499) {
                const std::size_t byte = ct.byte_of(at);
                auto a = re->find_at(text, byte);
                auto b = plain->find_at(text, byte);
                ASSERT_EQ(a.has_value(), b.has_value()) << re->pattern() << " from " << byte;
                if (a) {
                    ASSERT_TRUE(a->start == b->start && a->end == b->end) << re->pattern() << " from " << byte;
                }
            }
        }
    }
    EXPECT_EQ(served, quorl::multi_pattern_pass_size());
}

// The whole detection, with and without the pass, over the benchmark corpus: the same spans.
TEST(MultiPatternPass, DetectionFindsTheSameSpansWithAndWithoutIt) {
    if (!pass_in_place()) GTEST_SKIP() << "this machine cannot run Hyperscan";
    auto engine = quorl::Engine::create();
    engine.disabled.clear();
    for (std::uint32_t seed : {20261214u, 9u}) {
        const std::string corpus = quorl::bench::generate_corpus(400'000 / CORPUS_SCALE, seed);
        for (bool compact : {true, false}) {
            auto fast = engine.detect_with(corpus, compact);
            quorl::ScopedNoMultiPatternPass off;
            auto plain = engine.detect_with(corpus, compact);
            ASSERT_TRUE(fast && plain);
            ASSERT_EQ(fast->size(), plain->size());
            for (std::size_t i = 0; i < fast->size(); ++i) {
                const auto& a = (*fast)[i];
                const auto& b = (*plain)[i];
                ASSERT_TRUE(a.start == b.start && a.end == b.end && a.kind == b.kind && a.source == b.source) << i;
            }
        }
    }
}

// Patterns whose matches have no bounded length are held by their head (the first part of every
// match, from which the start is a walkable way back): the searches through the pass find what
// trying every start finds, with flag changes before the head, captures in it, a repeated head and a
// walk back over optional characters before it. Long bounded repeats, which the pass holds without
// their bound, find no more and no less than the pattern: runs one longer than the bound included.
TEST(MultiPatternPass, PatternsHeldByTheirHeadFindWhatEveryStartFinds) {
    struct Case {
        const char* pattern;
        bool held;  // by its head: what the pass should do with it
    };
    const Case cases[] = {
        {R"((?:经[ \t　]*办|复核|审核人)[：:][ \t]*(\p{Han}{2,}))", true},
        {R"((?i)(?:abc|de)f+\p{Han}*)", true},
        {R"(((?:北京|上海)市)[\p{Han}]{2,}?区)", true},
        {R"((?:\d+号){2,}\p{Han}+)", true},
        {R"([a-c]*(?:xy|zw)\p{Han}+)", true},
        {R"((?:ab|cd)(?i)ef\p{Han}+)", true},
        // A flag change in one alternative holds in the next ones: no head.
        {R"((?:x(?i)ab|cd)e\p{Han}+)", false},
        // A head that any run of Chinese characters matches tells the searches nothing: not held.
        {R"(([\p{Han}][\p{Han}A-Za-z]{1,9})[ \t]*=[ \t]*(\d+))", false},
        // Held whole, their repeats loosened in the pass.
        {R"([（(]([A-Z][^）)\n]{2,20})[）)])", true},
        {R"((?:编号|代码)[：:]([0-9A-Z]{6,16})号)", true},
        {R"(\p{Han}{2}(?:[a-z]{3,16}|\d{16,18})区)", true},
    };
    std::vector<std::unique_ptr<quorl::LazyRegex>> slots;
    for (const auto& c : cases) {
        slots.push_back(std::make_unique<quorl::LazyRegex>());
        slots.back()->get(c.pattern);
    }
    if (quorl::multi_pattern_pass_size() > 0)
        GTEST_SKIP() << "the pass was built before these patterns (run this test in a process of its own)";
    if (!quorl::build_multi_pattern_pass()) GTEST_SKIP() << "this machine cannot run Hyperscan";

    const std::string piece =
        "经办：张三丰 经 办:李四 复核： 王五 审核人：赵六六 经理 abcff中 ABCF DEff文 dE ab 北京市朝阳区 上海市浦东新区 "
        "1号2号楼 3号4号房间 abcxy文字 zw字 bzw中 cdEF中文 ABef中 xabe中 cde中 xABe文 （Ab cd）(ABCDEFGHIJKLMNOPQRSTU) "
        "(ABCDEFGHIJKLMNOPQRST) 编号：AB12CD号 代码:0123456789ABCDEFG号 代码：0123456789ABCDEF号 朝阳abcdefghijklmnop区 "
        "海淀abcdefghijklmnopq区 东城1234567890123456区 西城1234567890123456789区 合计 = 15 件数=3\n";
    std::string text;
    for (int i = 0; text.size() < 4000; ++i) text += piece.substr(static_cast<std::size_t>(i % 7) * 3) + "，";
    const quorl::CharText ct(text);
    const quorl::ScanScope scope(ct);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Regex& re = slots[k]->get(cases[k].pattern);
        EXPECT_EQ(re.in_multi_pattern_pass(), cases[k].held) << cases[k].pattern;
        quorl::RegexOptions plain_options;
        plain_options.translate = false;
        plain_options.prefilter = false;
        auto plain = Regex::compile(re.translated(), plain_options);
        ASSERT_TRUE(plain) << cases[k].pattern;
        const auto expected = all_captures(*plain, text);
        EXPECT_FALSE(expected.empty()) << cases[k].pattern;
        EXPECT_EQ(all_captures(re, text), expected) << cases[k].pattern;
    }
}

// FNV-1a over the bytes, as the saved form's last eight bytes carry it (little-endian).
std::string with_checksum(std::string body) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char b : body) h = (h ^ b) * 0x100000001b3ULL;
    for (int i = 0; i < 8; ++i) body += static_cast<char>((h >> (8 * i)) & 0xFF);
    return body;
}

// A saved pass loads back; bytes that are damaged, cut short or made for other patterns or another
// Hyperscan are refused, and the pass in place stays in use.
TEST(MultiPatternPass, ASavedPassLoadsBackAndForeignBytesAreRefused) {
    if (!pass_in_place()) GTEST_SKIP() << "this machine cannot run Hyperscan";
    const std::size_t held = quorl::multi_pattern_pass_size();
    const std::string saved = quorl::serialise_multi_pattern_pass();
    ASSERT_GT(saved.size(), 1000u);
    EXPECT_TRUE(quorl::load_multi_pattern_pass(saved));
    const std::string body = saved.substr(0, saved.size() - 8);

    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string b = body;
        const auto at = b.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) b.replace(at, from.size(), to);
        return with_checksum(b);
    };
    std::string flipped = saved;
    flipped[saved.size() / 2] ^= 0x20;
    std::string db_damaged = body;
    db_damaged[body.size() - 100] ^= 0x01;  // inside Hyperscan's own bytes
    // After the eight-byte tag: the length of Hyperscan's version text, then the text.
    const std::size_t version_size = static_cast<unsigned char>(body[8]);
    const std::string version = body.substr(12, version_size);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"cut short", saved.substr(0, saved.size() / 3)},
        {"one byte changed", flipped},
        {"trailing bytes", with_checksum(body + "x")},
        {"another tag", with_checksum("QLPASS9\n" + body.substr(8))},
        {"another Hyperscan", replaced(version, std::string(version.size(), '9'))},
        {"a pattern it does not hold", replaced("\\p{Nd}", "\\p{Lu}")},
        {"Hyperscan's bytes damaged", with_checksum(db_damaged)},
    };
    for (const auto& c : cases) EXPECT_FALSE(quorl::load_multi_pattern_pass(c.bytes)) << c.what;
    EXPECT_EQ(quorl::multi_pattern_pass_size(), held);
    EXPECT_EQ(quorl::serialise_multi_pattern_pass(), saved);
}

}  // namespace
