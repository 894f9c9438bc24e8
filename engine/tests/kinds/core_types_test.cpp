// Kinds, sources, spans, CharText, UTF-8 repair and strict JSON reading.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include "quorl/char_text.h"
#include "quorl/dict.h"
#include "quorl/json.h"
#include "quorl/kinds.h"
#include "quorl/utf8.h"

namespace {

using namespace quorl;

TEST(Kinds, NumbersNamesAndLabels) {
    EXPECT_EQ(all_kinds().size(), 44u);
    EXPECT_EQ(static_cast<int>(Kind::Custom), 43);
    EXPECT_EQ(kind_name(Kind::IdNumber), "IdNumber");
    EXPECT_EQ(label(Kind::Phone), "手机号");
    EXPECT_EQ(label(Kind::Custom), "自定义");
    EXPECT_EQ(from_label("人名"), Kind::Person);
    EXPECT_EQ(from_label("IP"), Kind::Ip);
    EXPECT_EQ(from_label("ip"), std::nullopt);
    EXPECT_EQ(from_label(""), std::nullopt);
    EXPECT_EQ(from_label("人名 "), std::nullopt);
    std::vector<std::string_view> labels;
    for (Kind k : all_kinds()) {
        EXPECT_EQ(from_label(label(k)), k) << "labels must be distinct";
        EXPECT_EQ(kind_from_name(kind_name(k)), k);
    }
}

TEST(Kinds, JsonForms) {
    EXPECT_EQ(nlohmann::json(Kind::WeChat).dump(), "\"WeChat\"");
    EXPECT_EQ(nlohmann::json(Source::Unsure).dump(), "\"Unsure\"");
    EXPECT_EQ(kind_from_json("Custom").value(), Kind::Custom);
    EXPECT_FALSE(kind_from_json("custom").has_value());
    EXPECT_FALSE(kind_from_json(3).has_value());
    EXPECT_EQ(source_from_json("Dict").value(), Source::Dict);
}

TEST(Span, JsonReading) {
    struct Case {
        const char* json;
        bool ok;
        Span expected;
        const char* error_part;
    };
    const std::vector<Case> cases = {
        {R"({"start":3,"end":5,"kind":"Phone","source":"Rule"})", true, {3, 5, Kind::Phone, Source::Rule}, ""},
        {R"({"start":0,"end":2,"kind":"Person","source":"Dict","label":"人名","text":"张三"})",
         true,
         {0, 2, Kind::Person, Source::Dict},
         ""},
        {R"([3, 5, "Phone", "Rule"])", true, {3, 5, Kind::Phone, Source::Rule}, ""},
        {R"([3, 5, "Phone"])", false, {}, "invalid length 3"},
        {R"({"start":3,"end":5,"kind":"Phone"})", false, {}, "missing field `source`"},
        {R"({"kind":"Phone"})", false, {}, "missing field `start`"},
        {R"({"start":-1,"end":5,"kind":"Phone","source":"Rule"})", false, {}, "expected usize"},
        {R"({"start":1.5,"end":5,"kind":"Phone","source":"Rule"})", false, {}, "expected usize"},
        {R"({"start":1,"end":5,"kind":"phone","source":"Rule"})", false, {}, "unknown variant `phone`"},
        {R"({"start":1,"end":5,"start":2,"kind":"Phone","source":"Rule"})", false, {}, "duplicate field `start`"},
    };
    for (const auto& c : cases) {
        auto parsed = json::parse_strict(c.json);
        Result<Span> span = parsed ? span_from_json(*parsed) : std::unexpected(parsed.error());
        if (c.ok) {
            ASSERT_TRUE(span.has_value()) << c.json << ": " << span.error().message();
            EXPECT_EQ(*span, c.expected) << c.json;
        } else {
            ASSERT_FALSE(span.has_value()) << c.json;
            EXPECT_NE(span.error().message().find(c.error_part), std::string::npos)
                << c.json << " -> " << span.error().message();
        }
    }
}

TEST(Json, StrictParsingReportsPositionAndRepeatedKeys) {
    auto bad = json::parse_strict("{\n  \"a\": 1,\n  \"b\": }");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message().find("line 3"), std::string::npos) << bad.error().message();
    EXPECT_FALSE(json::parse_strict(R"({"x":{"a":1,"a":2}})"));
    EXPECT_TRUE(json::parse_strict(R"({"x":{"a":1},"y":{"a":2}})"));
    EXPECT_FALSE(json::parse_strict("\"\xff\""));
}

TEST(CharText, Tables) {
    CharText empty("");
    EXPECT_TRUE(empty.chars.empty());
    EXPECT_EQ(empty.ch(0), 0u);
    EXPECT_EQ(empty.byte_of(0), 0u);

    std::string s = "a中b";
    CharText t(s);
    EXPECT_EQ(t.chars.size(), 3u);
    EXPECT_EQ(t.ch(1), 1u);
    EXPECT_EQ(t.ch(4), 2u);
    EXPECT_EQ(t.slice(1, 2), "中");
    EXPECT_EQ(t.slice(2, 2), "");
    EXPECT_THROW(t.slice(2, 1), Panic);
    EXPECT_THROW(t.slice(0, 4), Panic);
}

// Every byte's character and every character's byte against a plain walk of the text, on texts whose
// characters of one to four bytes fall across the tables' blocks in every way (and end inside one),
// broken bytes included, and on texts of ASCII alone (which keep no tables); a well-formed text's
// CharText built on its characters (as the second pass builds its stretches') agrees too.
TEST(CharText, PositionsAgreeWithAPlainWalk) {
    const std::string pieces[] = {"a", "é", "中", "\U0001F600", "\n", "12", "张三丰"};
    std::vector<std::string> texts = {"a",
                                      "中",
                                      "x\U0001F600",
                                      std::string(15, 'a') + "中",
                                      std::string(16, 'b'),
                                      "\x80"
                                      "a",
                                      "a\xe4\xb8",
                                      "\xc3",
                                      "中\x80\x80文" + std::string(40, 'x'),
                                      std::string(30, 'y') +
                                          "\xe4"
                                          "a中\xf0\x9f\x98",
                                      "2024-08-01,13800000000\n" + std::string(150, '7'),
                                      std::string(200, 'z') + "\x7f",
                                      std::string(200, 'z') + "é"};
    std::uint32_t seed = 7;
    for (std::size_t len : {40u, 200u, 1000u, 5000u}) {
        std::string text;
        while (text.size() < len) {
            seed = seed * 1103515245u + 12345u;
            text += pieces[(seed >> 16) % std::size(pieces)];
        }
        texts.push_back(text);
    }
    const auto expect_walk = [](const CharText& ct, const std::string& text) {
        std::vector<std::size_t> char_of_byte, byte_of_char;
        for (std::size_t b = 0; b < text.size();) {
            const std::size_t w = utf8::decode_at(text, b).width;
            byte_of_char.push_back(b);
            char_of_byte.insert(char_of_byte.end(), w, byte_of_char.size() - 1);
            b += w;
        }
        char_of_byte.push_back(byte_of_char.size());
        byte_of_char.push_back(text.size());
        ASSERT_EQ(ct.size() + 1, byte_of_char.size()) << text;
        for (std::size_t b = 0; b <= text.size(); ++b)
            ASSERT_EQ(ct.ch(b), char_of_byte[b]) << "byte " << b << " of " << text;
        for (std::size_t i = 0; i <= ct.size(); ++i)
            ASSERT_EQ(ct.byte_of(i), byte_of_char[i]) << "char " << i << " of " << text;
    };
    for (const std::string& text : texts) {
        const CharText ct(text);
        expect_walk(ct, text);
        // A copy written out from the characters (replacement characters in place of broken bytes)
        // cannot share an ill-formed text's tables: it builds its own.
        const std::string written = utf8::encode(ct.chars);
        expect_walk(CharText(written, ct.chars, ct), written);
        if (!utf8::is_valid(text)) continue;
        const CharText given(text, ct.chars);
        ASSERT_EQ(given.chars, ct.chars);
        expect_walk(given, text);
        // Characters replaced by others of the same widths: the copy shares the tables, and keeps
        // them after the text it was made from is gone.
        std::vector<char32_t> replaced = ct.chars;
        for (char32_t& c : replaced)
            if (utf8::encoded_width(c) == 3) c = U'丶';
        const std::string replaced_text = utf8::encode(replaced);
        std::optional<CharText> copy;
        {
            const CharText from(text);
            copy.emplace(replaced_text, replaced, from);
        }
        ASSERT_EQ(copy->chars, replaced);
        expect_walk(*copy, replaced_text);
    }
    // Characters that are not the text's are a programming error.
    EXPECT_THROW(CharText("中文", std::vector<char32_t>{U'中'}), Panic);
    EXPECT_THROW(CharText("ab", std::vector<char32_t>{U'中'}), Panic);
    EXPECT_THROW(CharText("ab", std::vector<char32_t>{U'a'}), Panic);
    EXPECT_THROW(CharText("ab", std::vector<char32_t>{U'a', U'é'}), Panic);
}

TEST(Utf8, SanitizeReplacesIllFormedSequences) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"普通text", "普通text"},
        {"a\xff"
         "b",
         "a\uFFFD"
         "b"},
        {"\xe4\xb8", "\uFFFD"},                            // truncated 3-byte sequence: one replacement
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate is not a character
        {"\xc0\xaf", "\uFFFD\uFFFD"},                      // overlong
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::sanitize(c.in), c.out);
        EXPECT_TRUE(utf8::is_valid(utf8::sanitize(c.in)));
    }
    EXPECT_FALSE(utf8::is_valid("\xe4\xb8"));
}

// Masking, the desktop's span checks and the detectors all count characters with the utf8 walk; it
// must cut every text where CharText cuts it, broken bytes included, or positions drift.
TEST(Utf8, WalkCutsWhereCharTextCuts) {
    for (std::string s : {"", "a中b", "x\U0001F600",
                          "\x80"
                          "a",
                          "a\xe4\xb8", "\xc3", "\xf0\x9f\x98"}) {
        EXPECT_EQ(utf8::char_count(s), CharText(s).size()) << s;
    }
    const std::string s = "a中\U0001F600b";  // bytes: a | 中 1-3 | 😀 4-7 | b 8
    struct Case {
        std::size_t from, n, forward, back;
    };
    for (const Case& c : std::vector<Case>{{0, 2, 4, 0}, {4, 1, 8, 1}, {8, 1, 9, 4}, {0, 9, 9, 0}, {9, 9, 9, 0}}) {
        EXPECT_EQ(utf8::forward_chars(s, c.from, c.n), c.forward) << c.from << "+" << c.n;
        EXPECT_EQ(utf8::back_chars(s, c.from, c.n), c.back) << c.from << "-" << c.n;
    }
}

TEST(Chars, WhiteSpaceIsTheUnicodeProperty) {
    for (char32_t c : {U'\t', U'\n', U' ', U'\u3000', U'\u00A0', U'\u2028', U'\u205F', U'\u0085'})
        EXPECT_TRUE(chars::is_white_space(c)) << static_cast<int>(c);
    for (char32_t c : {U'a', U'\u180E', U'\u200B', U'中'}) EXPECT_FALSE(chars::is_white_space(c));
    // The one table agrees with ICU's White_Space everywhere (the PDF text layers asked ICU before).
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(chars::is_white_space(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c))))
            << std::hex << static_cast<unsigned>(c);
    static_assert(chars::is_white_space(U'\u3000') && !chars::is_white_space(0x110000));
    EXPECT_FALSE(chars::is_ascii_alnum(U'１'));
    EXPECT_TRUE(chars::is_numeric(U'１'));
}

}  // namespace

namespace {

TEST(Utf8, TrimDropsUnicodeWhiteSpaceAtBothEnds) {
    using quorl::utf8::trim;
    EXPECT_EQ(trim(" \t张三\u3000\n"), "张三");
    EXPECT_EQ(trim("\u00A0a b\u2028"), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("\xff "), "\xff");  // ill-formed bytes are kept, never read past
}

TEST(DictText, LinesSeparatorsAndLabels) {
    auto pairs = quorl::dict::parse_lines("星火计划\r\n老李烧烤，机构\n王五\t人名\t多余\n,机构\n代号X, 未知标签\n\n");
    std::vector<std::pair<std::string, quorl::Kind>> expected = {
        {"星火计划", quorl::Kind::Custom}, {"老李烧烤", quorl::Kind::Org},
        {"王五", quorl::Kind::Person},     {"", quorl::Kind::Org},
        {"代号X", quorl::Kind::Custom},    {"", quorl::Kind::Custom},
    };
    EXPECT_EQ(pairs, expected);
}

}  // namespace
