// The recogniser's parts that need no model: tokeniser, windows, predictions from logits, decoding.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ner/ner_model.h"

namespace {

using namespace quorl;
using namespace quorl::ner;

// "piece:start-end" per token, with the piece read back from the vocabulary lines.
std::string show(const std::vector<std::string>& vocab, const std::vector<Tok>& toks) {
    std::string out;
    for (const Tok& t : toks) {
        if (!out.empty()) out += ' ';
        out += (t.id >= 0 && static_cast<std::size_t>(t.id) < vocab.size() ? vocab[t.id] : "#" + std::to_string(t.id)) +
               ":" + std::to_string(t.start) + "-" + std::to_string(t.end);
    }
    return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(NerTokenizer, CutsTextIntoPiecesAndCharacters) {
    const std::vector<std::string> vocab = {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "hello", "wor", "##ld", "abc", "##12",
                                            "##3",   "ab",    "中",    "国",    "ａ",    "１",  "i̇",    "x",   "##y"};
    const Tokenizer tok(join_lines(vocab));
    struct Case {
        const char* text;
        const char* tokens;
    } cases[] = {
        // Runs are lower-cased and cut greedily, longest piece first; white space yields nothing.
        {"Hello World", "hello:0-5 wor:6-9 ##ld:9-11"},
        // Letters and digits form one run.
        {"abc123", "abc:0-3 ##12:3-5 ##3:5-6"},
        // A run whose rest has no piece: the pieces found, then one [UNK] to the end of the run.
        {"abq9z", "ab:0-2 [UNK]:2-5"},
        {"qqq", "[UNK]:0-3"},
        // A run far longer than the longest token (an identity number) and a piece as long as it.
        {"abc123123123123123",
         "abc:0-3 ##12:3-5 ##3:5-6 ##12:6-8 ##3:8-9 ##12:9-11 ##3:11-12 ##12:12-14 ##3:14-15 ##12:15-17 ##3:17-18"},
        {"HELLOabc", "hello:0-5 [UNK]:5-8"},
        {"中国中ａ中", "中:0-1 国:1-2 中:2-3 ａ:3-4 中:4-5"},
        // Every other character is one token, looked up lower-cased (full-width A as full-width a;
        // U+0130 as its two-character lower case); full-width digits are not runs.
        {"中国", "中:0-1 国:1-2"},
        {"Ａ１１", "ａ:0-1 １:1-2 １:2-3"},
        {"\u0130", "i̇:0-1"},
        {"。", "[UNK]:0-1"},
        // Every kind of Unicode white space separates and is covered by no token.
        {"x\t\u00a0\u3000\u2028\u205fxy", "x:0-1 x:6-7 ##y:7-8"},
        {" \u3000\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(show(vocab, tok.tokenize(CharText(c.text))), c.tokens) << c.text;
}

TEST(NerTokenizer, VocabularyLinesAndSpecialIds) {
    // CRLF endings lose the CR, an empty line is the empty token, the last line needs no line feed,
    // and a token repeated on a later line takes that line's number.
    const Tokenizer tok("[UNK]\r\n\nfoo\n[SEP]\nfoo\nbar");
    EXPECT_EQ(tok.find("[UNK]"), 0);
    EXPECT_EQ(tok.find(""), 1);
    EXPECT_EQ(tok.find("foo"), 4);
    EXPECT_EQ(tok.find("bar"), 5);
    EXPECT_EQ(tok.find("[UNK]\r"), std::nullopt);
    EXPECT_EQ(tok.unk_id(), 0);
    EXPECT_EQ(tok.special("[SEP]"), 3);
    EXPECT_EQ(tok.special("[CLS]"), 100);
    EXPECT_EQ(Tokenizer("a\nb\n").unk_id(), 100);
}

TEST(NerWindows, CutAt254WithAnOverlapOf16) {
    using W = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(windows(0), W{});
    EXPECT_EQ(windows(1), (W{{0, 1}}));
    EXPECT_EQ(windows(254), (W{{0, 254}}));
    EXPECT_EQ(windows(255), (W{{0, 254}, {238, 255}}));
    EXPECT_EQ(windows(492), (W{{0, 254}, {238, 492}}));
    EXPECT_EQ(windows(493), (W{{0, 254}, {238, 492}, {476, 493}}));
}

// Stretches of `lengths` tokens one after another, and their ids (each stretch's ids its own).
struct Stretches {
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::vector<std::int64_t> ids;
    explicit Stretches(const std::vector<std::size_t>& lengths, std::int64_t salt = 0) {
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            parts.emplace_back(ids.size(), ids.size() + lengths[i]);
            for (std::size_t k = 0; k < lengths[i]; ++k)
                ids.push_back(1000 + static_cast<std::int64_t>((i * 7919 + k * 31 + salt) % 5000));
        }
    }
};

// The cells of a grid's line are stretches of their own, so that no entity runs from one cell into the
// next; a name padded with blanks to line up (王  芳) stays one stretch, and so does running text.
TEST(NerStretches, GridCellsAreReadApartPaddedNamesStayWhole) {
    struct Case {
        const char* text;
        std::vector<std::string> stretches;
    } cases[] = {
        {"一组    丁  宁       苏慧", {"一组", "丁  宁", "苏慧"}},
        {"周一\t孙  伟\t钱小红", {"周一", "孙  伟", "钱小红"}},
        {"三组    X           程  敏", {"三组", "X", "程  敏"}},
        {"欧阳  明辉    市场部", {"欧阳  明辉", "市场部"}},
        {"王  芳  李  明", {"王  芳  李  明"}},  // evenly spaced: no gap tells the cells apart
        {"姓名：张三    性别：男", {"姓名：张三", "性别：男"}},
        {"张三 李四 王五", {"张三 李四 王五"}},  // single blanks part no cells
        {"我们今天在会议室开会。", {"我们今天在会议室开会。"}},
        // a line that ends no sentence goes on into the next line's first cell
        {"姓名    澹台嘉禾\n证件号码    3502", {"姓名", "澹台嘉禾\n证件号码", "3502"}},
        {"我们今天在\n会议室开会", {"我们今天在\n会议室开会"}},
    };
    for (const auto& c : cases) {
        const CharText text(c.text);
        // One token a char that is no white space.
        std::vector<Tok> toks;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text.chars[i] != U' ' && text.chars[i] != U'\t' && text.chars[i] != U'\u3000' && text.chars[i] != U'\n')
                toks.push_back({1, i, i + 1});
        std::vector<std::string> got;
        for (auto [a, b] : stretches(text, toks)) got.push_back(text.slice(toks[a].start, toks[b - 1].end));
        EXPECT_EQ(got, c.stretches) << c.text;
    }
}

TEST(NerPacks, ShortStretchesShareAWindowWhileTheyFitWithTheirSeparators) {
    using P = std::vector<std::pair<std::size_t, std::size_t>>;
    // Two stretches of `half` and `rest` tokens and the separator between them fill a window exactly.
    const std::size_t half = (kWindowTokens - kPackSeparator) / 2, rest = kWindowTokens - kPackSeparator - half;
    struct Case {
        const char* what;
        std::vector<std::size_t> lengths;
        P packs;
    } cases[] = {
        {"none", {}, {}},
        {"one", {5}, {{0, 1}}},
        {"exactly full", {half, rest}, {{0, 2}}},
        {"one over", {half, rest + 1}, {{0, 1}, {1, 2}}},
        {"a window's worth alone", {254, 1}, {{0, 1}, {1, 2}}},
        // A stretch longer than a window is cut by windows() and takes no neighbour on either side.
        {"long in the middle", {3, 300, 3}, {{0, 1}, {1, 2}, {2, 3}}},
    };
    for (const auto& c : cases) {
        const Stretches s(c.lengths);
        EXPECT_EQ(packs(s.parts, s.ids), c.packs) << c.what;
    }
    // Every pack is a run of whole stretches in order that fits one window.
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < 400; ++i) lengths.push_back(1 + (i * 37) % 60);
    const Stretches s(lengths);
    const P got = packs(s.parts, s.ids);
    std::size_t next = 0, shared = 0;
    for (auto [a, b] : got) {
        ASSERT_EQ(a, next);
        ASSERT_LT(a, b);
        std::size_t used = 0;
        for (std::size_t k = a; k < b; ++k) used += lengths[k] + (k > a ? kPackSeparator : 0);
        EXPECT_LE(used, kWindowTokens);
        shared += b - a > 1;
        next = b;
    }
    EXPECT_EQ(next, lengths.size());
    EXPECT_GT(shared, 0u);
}

TEST(NerPacks, AnEditChangesOnlyTheWindowsNearIt) {
    // A paragraph that grows shifts the packing after it only up to a stretch that
    // begins a window by its content: the windows further on are the same, so their predictions
    // still come from the cache.
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < 600; ++i) lengths.push_back(10 + (i * 13) % 40);
    const Stretches before(lengths);
    Stretches after = before;
    const std::size_t edited = 100;
    // Sixty more tokens at the end of stretch 100: later stretches keep their ids, at new places.
    const std::size_t added = 60;
    after.ids.insert(after.ids.begin() + static_cast<std::ptrdiff_t>(after.parts[edited].second), added, 7);
    after.parts[edited].second += added;
    for (std::size_t k = edited + 1; k < after.parts.size(); ++k) {
        after.parts[k].first += added;
        after.parts[k].second += added;
    }
    const auto a = packs(before.parts, before.ids);
    const auto b = packs(after.parts, after.ids);
    auto from = [&](const std::vector<std::pair<std::size_t, std::size_t>>& p) {
        std::vector<std::pair<std::size_t, std::size_t>> out;
        for (auto pack : p)
            if (pack.first > edited + 100) out.push_back(pack);
        return out;
    };
    EXPECT_FALSE(from(a).empty());
    EXPECT_EQ(from(a), from(b));
    EXPECT_NE(a, b);
}

TEST(NerPredict, BestLabelsAndScore) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> row;
        std::size_t outside, best, best_other;
    } cases[] = {
        {"plain", {5, 1, 2}, 0, 0, 2},
        {"tie: the later index wins", {3, 3, 1}, 0, 1, 1},
        {"tie among the others", {9, 3, 3}, 0, 0, 2},
        {"+0 beats -0 in total order", {0.0f, -0.0f}, 0, 0, 1},
        {"-0 loses to a later +0", {-0.0f, 0.0f}, 0, 1, 1},
        {"NaN is above +inf", {inf, nan, 1}, 0, 1, 1},
        {"negative NaN is below -inf", {-nan, -inf}, 0, 1, 1},
        {"outside label not first", {1, 2, 9}, 2, 2, 1},
        {"one label: the other is the outside label", {4}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Prediction p = predict(c.row, c.outside);
        EXPECT_EQ(p.best, c.best) << c.name;
        EXPECT_EQ(p.best_other, c.best_other) << c.name;
    }

    // score = 1 - p(outside): softmax of [2, 1] puts 0.731 on the outside label.
    EXPECT_NEAR(predict(std::vector<float>{2, 1}, 0).score, 1 - std::exp(2.0) / (std::exp(2.0) + std::exp(1.0)), 1e-6);
    // Subtracting the best value keeps large logits finite.
    EXPECT_NEAR(predict(std::vector<float>{1000, 1000}, 0).score, 0.5, 1e-6);
    EXPECT_NEAR(predict(std::vector<float>{0, 50}, 0).score, 1.0, 1e-6);
    EXPECT_TRUE(std::isnan(predict(std::vector<float>{1, nan}, 0).score));
}

TEST(NerLabels, OutsideLabelIsTheFirstExactO) {
    EXPECT_EQ(outside_label({"B-ORG", "O", "O"}), 1u);
    EXPECT_EQ(outside_label({"B-ORG", "o", "O "}), 0u);
    EXPECT_EQ(outside_label({}), 0u);
}

TEST(NerDecode, PrefixesAndEntityTypes) {
    const std::vector<std::string> labels = {
        "O",         "B-ORG",     "I-ORG",        "E-ORG",          "S-ORG",  "B-LOC", "I-LOC",
        "B-PER",     "I-PER",     "S-PERSON",     "E-PERSON",       "S-name", "S-GPE", "S-FAC",
        "S-address", "S-company", "S-government", "S-organization", "M-ORG",  "b-ORG", "BB-ORG",
        "B-",        "I-",        "B-A-B",        "I-A-B",          "S-org",  "U-ORG", "L-ORG",
    };
    auto id = [&](const std::string& label) {
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == label) return i;
        return std::size_t{999};  // past the list: reads as "O"
    };
    struct Case {
        const char* name;
        std::vector<const char*> seq;
        const char* spans;
    } cases[] = {
        {"B I E", {"B-ORG", "I-ORG", "E-ORG", "O"}, "Org 0-3"},
        {"I after O opens an entity", {"O", "I-ORG", "I-ORG"}, "Org 1-3"},
        {"B-ORG then I-LOC", {"B-ORG", "I-LOC"}, "Org 0-1, Address 1-2"},
        {"S then I of the same type", {"S-ORG", "I-ORG"}, "Org 0-1, Org 1-2"},
        {"lone E", {"E-PERSON"}, "Person 0-1"},
        {"E closes", {"B-ORG", "E-ORG", "I-ORG"}, "Org 0-2, Org 2-3"},
        {"B B", {"B-ORG", "B-ORG"}, "Org 0-1, Org 1-2"},
        {"PER is not in the table", {"B-PER", "I-PER"}, ""},
        {"the type table",
         {"S-name", "S-GPE", "S-FAC", "S-address", "S-company", "S-government", "S-organization"},
         "Person 0-1, Address 1-2, Address 2-3, Address 3-4, Org 4-5, Org 5-6, Org 6-7"},
        {"types compare exactly", {"S-org"}, ""},
        {"other prefixes close", {"B-ORG", "M-ORG", "I-ORG"}, "Org 0-1, Org 2-3"},
        {"lower-case and other schemes' prefixes close",
         {"B-ORG", "b-ORG", "B-ORG", "U-ORG", "B-ORG", "L-ORG"},
         "Org 0-1, Org 2-3, Org 4-5"},
        {"dash not the second byte", {"B-ORG", "BB-ORG"}, "Org 0-1"},
        {"empty type gives no span", {"B-", "I-"}, ""},
        {"a type may contain a dash", {"B-A-B", "I-A-B", "B-ORG"}, "Org 2-3"},
        {"id past the labels reads as O", {"B-ORG", "nope", "I-ORG"}, "Org 0-1, Org 2-3"},
        {"entity open at the end", {"O", "B-LOC", "I-LOC"}, "Address 1-3"},
    };
    for (const auto& c : cases) {
        std::vector<Tok> toks;
        std::vector<std::size_t> ids;
        for (std::size_t t = 0; t < c.seq.size(); ++t) {
            toks.push_back({0, t, t + 1});
            ids.push_back(id(c.seq[t]));
        }
        std::vector<Span> out;
        decode(toks, ids, labels, out);
        std::string got;
        for (const Span& s : out) {
            EXPECT_EQ(s.source, Source::Ner);
            if (!got.empty()) got += ", ";
            got += std::string(kind_name(s.kind)) + " " + std::to_string(s.start) + "-" + std::to_string(s.end);
        }
        EXPECT_EQ(got, c.spans) << c.name;
    }
}

TEST(NerDecode, SpansUseTheTokensCharactersAndStopAtTheShorterList) {
    const std::vector<std::string> labels = {"O", "B-ORG", "E-ORG"};
    const std::vector<Tok> toks = {{7, 0, 3}, {8, 4, 9}, {9, 9, 12}};
    std::vector<Span> out = {{1, 2, Kind::Phone, Source::Rule}};
    decode(toks, std::vector<std::size_t>{1, 2}, labels, out);  // appends, keeps what was there
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], (Span{0, 9, Kind::Org, Source::Ner}));
    out.clear();
    decode(std::span<const Tok>(toks).first(1), std::vector<std::size_t>{1, 2, 2}, labels, out);
    EXPECT_EQ(out, (std::vector<Span>{{0, 3, Kind::Org, Source::Ner}}));
}

}  // namespace
