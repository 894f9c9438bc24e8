// Masking a text by its spans, the preview pieces, restoring, and the mask–restore round trip.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "corpus.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/mask.h"

namespace {

using namespace quorl;
using mask::Mapping;
using mask::Segment;

// Builds a rule-sourced span over the half-open character range [start, end), of kind Person
// unless told otherwise. For example, sp(0, 2) over 张三李四 covers 张三.
Span sp(std::size_t start, std::size_t end, Kind kind = Kind::Person) { return {start, end, kind, Source::Rule}; }

// Rebuilds the masked text from preview pieces. A replaced piece gives its placeholder and a kept
// piece gives its own text, so the result must equal what mask() returns for the same input.
std::string joined_placeholders(const std::vector<Segment>& pieces) {
    std::string out;
    for (const auto& p : pieces) out += p.placeholder ? *p.placeholder : p.text;
    return out;
}

// Joins only the original texts of the pieces. segments() keeps every character in exactly one
// piece, so this gives the input back unchanged.
std::string joined_texts(const std::vector<Segment>& pieces) {
    std::string out;
    for (const auto& p : pieces) out += p.text;
    return out;
}

TEST(Mask, WalkTable) {
    const std::string text = "张三李四王五";  // 6 characters
    struct Case {
        const char* name;
        std::vector<Span> spans;
        const char* expected;
    };
    // Worked cases. In "nested", sp(0, 5) covers 张三李四王 and sp(1, 3) lies inside it, so the inner
    // span is dropped and [人名1]五 remains. In "overlap", sp(0, 3) is taken first; sp(2, 6) shares
    // position 2, so it is dropped whole rather than trimmed to 3..6, and 四王五 stays as written.
    // Placeholders are numbered in text order, not in list order.
    const std::vector<Case> cases = {
        {"no spans", {}, "张三李四王五"},
        {"nested: the outer one wins", {sp(0, 5), sp(1, 3)}, "[人名1]五"},
        {"touching spans both replaced", {sp(0, 2), sp(2, 4)}, "[人名1][人名2]王五"},
        {"same start: the earlier in the list wins", {sp(0, 2), sp(0, 4, Kind::Org)}, "[人名1]李四王五"},
        {"same start, other order", {sp(0, 4, Kind::Org), sp(0, 2)}, "[机构1]王五"},
        {"reverse order is numbered in text order", {sp(4, 6), sp(0, 2)}, "[人名1]李四[人名2]"},
        {"overlap is dropped whole, never cut", {sp(0, 3), sp(2, 6)}, "[人名1]四王五"},
        // Stale or damaged spans are skipped, the others still replaced.
        {"end past the text", {sp(4, 9), sp(0, 2)}, "[人名1]李四王五"},
        {"start past the text", {sp(7, 8), sp(2, 4)}, "张三[人名1]王五"},
        {"end before start", {sp(3, 2), sp(2, 4)}, "张三[人名1]王五"},
        {"empty span skipped, even before another at the same place",
         {sp(0, 0), sp(0, 2), sp(6, 6)},
         "[人名1]李四王五"},
        {"whole text", {sp(0, 6)}, "[人名1]"},
    };
    // Each case uses fresh mappings for both mask() and segments(), so numbering starts at 1 in
    // both and their entries can be compared directly.
    for (const auto& c : cases) {
        Mapping m;
        EXPECT_EQ(mask::mask(text, c.spans, m), c.expected) << c.name;
        // The preview walk agrees piece by piece and gives the input back.
        Mapping p;
        auto pieces = mask::segments(text, c.spans, p);
        EXPECT_EQ(joined_placeholders(pieces), c.expected) << c.name;
        EXPECT_EQ(joined_texts(pieces), text) << c.name;
        // The preview must give the same originals the same placeholders as the commit, not merely
        // produce equal text.
        EXPECT_EQ(p.entries, m.entries) << c.name;
        // No empty piece may appear, such as one at the start of the text or between two touching
        // spans.
        for (const auto& piece : pieces) EXPECT_FALSE(piece.text.empty()) << c.name;
    }
    Mapping m;
    // An empty text masks to empty even with a span past its end, and the mapping gains no entry.
    EXPECT_TRUE(mask::mask("", std::vector<Span>{sp(0, 1)}, m).empty());
    EXPECT_TRUE(m.entries.empty()) << "no placeholder for an empty original";
}

TEST(Mask, CharacterPositionsInMixedText) {
    // Positions count characters, not bytes. The emoji is one character, so sp(1, 4) covers 张😀三.
    // The digits start after "b " at position 6 and run for 11 characters, to 17.
    const std::string text = "A张😀三b 13812345678";
    Mapping m;
    const std::vector<Span> spans = {sp(1, 4), sp(6, 17, Kind::Phone)};
    EXPECT_EQ(mask::mask(text, spans, m), "A[人名1]b [手机号1]");
    EXPECT_EQ(m.entries.at("[人名1]"), "张😀三");
    EXPECT_EQ(m.entries.at("[手机号1]"), "13812345678");
}

TEST(Segments, PiecesAndTheirJson) {
    Mapping m;
    const std::string text = "电话13812345678，张三";
    // The text has 16 characters, so sp(14, 99) ends past it and is skipped. That leaves "，张三" as
    // a single kept piece.
    auto pieces = mask::segments(text, std::vector<Span>{sp(2, 13, Kind::Phone), sp(14, 99)}, m);
    const std::vector<Segment> expected = {
        {"电话", std::nullopt, std::nullopt},
        {"13812345678", "[手机号1]", Kind::Phone},
        {"，张三", std::nullopt, std::nullopt},
    };
    EXPECT_EQ(pieces, expected);
    // The JSON form keeps the field order text, placeholder, kind. It writes an absent optional as
    // null and a kind by its name.
    EXPECT_EQ(nlohmann::ordered_json(pieces).dump(),
              R"([{"text":"电话","placeholder":null,"kind":null},)"
              R"({"text":"13812345678","placeholder":"[手机号1]","kind":"Phone"},)"
              R"({"text":"，张三","placeholder":null,"kind":null}])");

    // An empty text yields no pieces at all. A text with no spans yields one kept piece.
    EXPECT_EQ(mask::segments("", {}, m), std::vector<Segment>{});
    EXPECT_EQ(mask::segments("张三", {}, m), (std::vector<Segment>{{"张三", std::nullopt, std::nullopt}}));
}

// A preview on a copy shows exactly what the commit on the kept table will hand out.
TEST(Segments, PreviewOnACopyMatchesTheCommit) {
    for (auto style : {mask::Style::Placeholder, mask::Style::Partial, mask::Style::Stars}) {
        Mapping kept;
        kept.style = style;
        // The kept mapping already holds two persons, so both preview and commit must continue
        // from that state. The 张三 in the text must reuse its earlier entry.
        kept.placeholder(Kind::Person, "张三");
        kept.placeholder(Kind::Person, "张五");
        const std::string text = "张三与张四、张六通话，号码13812345678";
        // The spans are out of text order: 张六, then 张三, then 张四, then the 11-digit phone at
        // 13..24.
        const std::vector<Span> spans = {sp(6, 8), sp(0, 2), sp(3, 5), sp(13, 24, Kind::Phone)};
        // The copy is taken before either call, so preview and commit start from identical state.
        // The preview works only on the copy and must leave kept untouched.
        Mapping copy = kept;
        auto preview = mask::segments(text, spans, copy);
        auto committed = mask::mask(text, spans, kept);
        EXPECT_EQ(joined_placeholders(preview), committed) << mask::style_name(style);
        EXPECT_EQ(copy.entries, kept.entries);
        EXPECT_EQ(copy.used(), kept.used());
    }
}

// --- Restoring ---

TEST(Restore, PlaceholderForms) {
    Mapping m;
    m.placeholder(Kind::Person, "张三");
    m.placeholder(Kind::Phone, "13812345678");
    // The restorer accepts ASCII, full-width and 【】 brackets, including mixed pairs, with ASCII or
    // ideographic spaces around the label and number. Only ASCII digits count, so [人名１] stays as
    // written, as do an unknown number and [人名]1. In [[人名1]] only the inner placeholder is
    // replaced. Partial or star text with no matching entry passes through.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"【人名 1】说", "张三说"},
        {"［人名1］", "张三"},
        {"[ 人名1 ]", "张三"},
        {"【人名1]和［ 手机号 1 】", "张三和13812345678"},
        {"[人名\u30001\u3000]", "张三"},
        {"[人名1][手机号1]", "张三13812345678"},
        {"[[人名1]]", "[张三]"},
        {"[人名99]", "[人名99]"},
        {"[人名１]", "[人名１]"},
        {"[人名]1", "[人名]1"},
        {"138****5678，张某乙，******（乙），**", "138****5678，张某乙，******（乙），**"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(mask::restore(text, m), expected) << text;
}

TEST(Restore, UserReplacements) {
    struct Case {
        const char* name;
        std::vector<std::tuple<Kind, std::string, std::string>> custom;
        const char* text;
        const char* expected;
    };
    // Replacements are matched longest first. In 甲乙和甲, 甲乙 is taken as 李四 before 甲 can claim its
    // first character. A bracketed replacement without a number matches only exactly as written.
    // One in placeholder form is restored through the entries, so every accepted form of it comes
    // back.
    const std::vector<Case> cases = {
        {"longest first", {{Kind::Person, "张三", "甲"}, {Kind::Person, "李四", "甲乙"}}, "甲乙和甲", "李四和张三"},
        {"bracketed without a number", {{Kind::Person, "张三", "[张]"}}, "【张】与[张]", "【张】与张三"},
        {"bracket-and-digits form comes back through the entries",
         {{Kind::Org, "星辰公司", "[机构7]"}},
         "【机构 7】",
         "星辰公司"},
        {"case-sensitive", {{Kind::Org, "星辰公司", "ACME"}}, "acme ACME", "acme 星辰公司"},
    };
    for (const auto& c : cases) {
        Mapping m;
        for (const auto& [kind, original, replacement] : c.custom) m.set_custom(kind, original, replacement);
        EXPECT_EQ(mask::restore(c.text, m), c.expected) << c.name;
    }
}

// The pieces a reply is cut into say what came back and from what; joined as written they give the
// reply, joined as restored they give what restore() answers.
TEST(Restore, PiecesSayWhatCameBack) {
    using From = mask::RestoredPiece::From;
    Mapping m;
    m.placeholder(Kind::Person, "张三");
    m.set_custom(Kind::Person, "李秀英", "员工甲");
    // Recording a text that holds [人名1] after that key was handed out is what makes its piece
    // report own as true. Every other piece here reports false.
    m.avoid_placeholders_in("草稿里写了[人名1]");
    struct Piece {
        From from;
        const char* written;
        const char* original;
        bool own;
    };
    const std::vector<Piece> expected = {
        {From::Kept, "请", "", false},
        {From::Placeholder, "【人名 1】", "张三", true},
        {From::Kept, "和", "", false},
        {From::Replacement, "员工甲", "李秀英", false},
        {From::Kept, "见面，", "", false},
        {From::Unknown, "[人名9]", "", false},
        {From::Kept, "不在，[人名１]也不在", "", false},  // full-width digits: no placeholder masking writes
    };
    const std::string reply = "请【人名 1】和员工甲见面，[人名9]不在，[人名１]也不在";
    const auto pieces = mask::restore_pieces(reply, m);
    ASSERT_EQ(pieces.size(), expected.size());
    std::string written;
    std::string restored;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].from, expected[i].from) << i;
        EXPECT_EQ(pieces[i].written, expected[i].written) << i;
        EXPECT_EQ(pieces[i].original, expected[i].original) << i;
        EXPECT_EQ(pieces[i].own, expected[i].own) << i;
        written += pieces[i].written;
        // Kept and Unknown pieces carry no original, so they contribute their written text.
        restored += pieces[i].original.empty() ? pieces[i].written : pieces[i].original;
    }
    EXPECT_EQ(written, reply);
    EXPECT_EQ(restored, mask::restore(reply, m));
    EXPECT_EQ(restored, "请张三和李秀英见面，[人名9]不在，[人名１]也不在");
}

// An original put back from a placeholder is not rewritten by a user replacement it happens to
// contain, nor by one that would straddle its edge; the same text outside the placeholder is.
TEST(Restore, RestoredOriginalsAreNotRewrittenAgain) {
    Mapping m;
    EXPECT_EQ(m.placeholder(Kind::Org, "甲方科技"), "[机构1]");
    m.set_custom(Kind::Person, "王五", "甲方");
    m.set_custom(Kind::Person, "赵六", "技与");
    // The placeholder restores 甲方科技, and the 甲方 inside it is not rewritten to 王五. 技与, which
    // straddles the end of that original and the literal 与, is not rewritten either. The
    // standalone 甲方 does become 王五.
    EXPECT_EQ(mask::restore("[机构1]与甲方", m), "甲方科技与王五");
    // Outside placeholders, the literal 技与 becomes 赵六 and the literal 甲方 becomes 王五, while the
    // restored 甲方科技 stays whole.
    EXPECT_EQ(mask::restore("科技与甲方[机构1]", m), "科赵六王五甲方科技");
}

// A masking session kept in a mapping file: mask, save the entries, restore from the file, and mask
// again later with numbering continuing from the file.
TEST(MaskSession, NumberingContinuesFromASavedMapping) {
    const std::string text = "电话13812345678，邮箱 zhang@example.com";
    const std::vector<Span> spans = {sp(2, 13, Kind::Phone), sp(17, 34, Kind::Email)};
    Mapping first;
    const std::string masked = mask::mask(text, spans, first);
    EXPECT_EQ(masked, "电话[手机号1]，邮箱 [邮箱1]");

    nlohmann::ordered_json file = {{"app", "quorl-desensitize"}, {"entries", first.entries}, {"version", 1}};
    auto saved = mask::mapping_from_json(file.dump());
    ASSERT_TRUE(saved.has_value()) << saved.error().full();
    EXPECT_EQ(mask::restore(masked, *saved), text);

    Mapping second;
    // Merging brings in the saved entries. A new phone therefore gets [手机号2], and the phone
    // already in the file reuses [手机号1].
    second.merge(*saved);
    EXPECT_EQ(mask::mask("电话13900001111", std::vector<Span>{sp(2, 13, Kind::Phone)}, second), "电话[手机号2]");
    EXPECT_EQ(mask::mask("电话13812345678", std::vector<Span>{sp(2, 13, Kind::Phone)}, second), "电话[手机号1]");
}

// --- The round trip ---

// Deterministic pseudo-random spans over a text of n characters: short and long, overlapping and
// touching, in no particular order, of every kind, with some stale ones mixed in.
std::vector<Span> generated_spans(std::size_t n, std::uint32_t seed) {
    std::vector<Span> spans;
    std::uint32_t x = seed;
    auto next = [&] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    // Makes n/12 spans, each 1 to 9 characters long with a uniformly drawn kind. One in 40 is
    // empty, one ends past the text, and one is reversed. The rest are clamped to end at n.
    for (std::size_t i = 0; i < n / 12; ++i) {
        std::size_t start = n ? next() % n : 0;
        std::size_t len = 1 + next() % 9;
        auto kind = static_cast<Kind>(next() % KIND_COUNT);
        switch (next() % 40) {
            case 0: spans.push_back({start, start, kind, Source::Rule}); break;        // empty
            case 1: spans.push_back({start, n + len, kind, Source::Rule}); break;      // past the end
            case 2: spans.push_back({start + len, start, kind, Source::Rule}); break;  // reversed
            default: spans.push_back({start, std::min(start + len, n), kind, Source::Rule});
        }
    }
    return spans;
}

TEST(MaskRoundTrip, RestoreUndoesMaskOverTheCorpus) {
    const std::string corpus = bench::generate_corpus(1 << 18);
    Engine engine = Engine::create();
    auto detected = engine.detect_with(corpus, true);
    ASSERT_TRUE(detected.has_value()) << detected.error().full();
    // Span positions are in characters, so n counts characters rather than bytes.
    const std::size_t n = CharText(corpus).size();

    for (std::uint32_t seed : {1u, 2u, 3u}) {
        std::vector<Span> spans = *detected;
        auto extra = generated_spans(n, seed);
        spans.insert(spans.end(), extra.begin(), extra.end());

        Mapping m;
        // Pre-seeding a person entry makes the corpus's numbering start at [人名2], which exercises
        // continuation.
        m.placeholder(Kind::Person, "早先的人");  // numbering continues from an earlier masking
        const std::string masked = mask::mask(corpus, spans, m);
        // These guards make sure the trip is not trivial: many entries were made and the text
        // actually changed.
        ASSERT_GT(m.entries.size(), 100u);
        ASSERT_NE(masked, corpus);
        // The round trip holds for texts that do not themselves hold a restorable placeholder.
        ASSERT_EQ(mask::restore(corpus, m), corpus) << "the corpus must not contain placeholders of the mapping";
        EXPECT_TRUE(mask::restore(masked, m) == corpus) << "seed " << seed;
    }
}

}  // namespace
