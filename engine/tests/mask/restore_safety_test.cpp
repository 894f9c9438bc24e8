// Restoring never invents or swaps a value: placeholders already in a text are not handed out again,
// user replacements that restore could confuse are refused, mapping files with values that cannot be
// restored are refused, and placeholder numbers never wrap.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/mapping.h"
#include "quorl/mask.h"
#include "quorl/utf8.h"

namespace {

using namespace quorl;
using mask::Mapping;

// A Person span over the first occurrence of `name` in `text` (character positions).
Span person_at(std::string_view text, std::string_view name) {
    const std::size_t byte = text.find(name);
    const std::size_t start = utf8::char_count(text.substr(0, byte));
    return Span{start, start + utf8::char_count(name), Kind::Person, Source::Rule};
}

// --- Placeholders the text already holds ---

TEST(PlaceholdersInText, NewNumbersSkipEveryFormTheRestorerAccepts) {
    struct Case {
        const char* text;      // holds 贾桂 and some placeholder forms of the user's own
        const char* expected;  // the placeholder 贾桂 gets
    };
    const Case cases[] = {
        {"【人名1】说车主贾桂不在", "[人名2]"},
        {"[人名1]和车主贾桂", "[人名2]"},
        {"［人名1］、【 人名 2 】、[人名1］与车主贾桂", "[人名3]"},
        {"[人名2]与车主贾桂", "[人名1]"},    // only the taken number is skipped
        {"[手机号1]与车主贾桂", "[人名1]"},  // another kind's number is free
        {"[人名01]与车主贾桂", "[人名1]"},   // restore reads [人名01] as its own key, not [人名1]
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Mapping m;
        const std::string text = c.text;
        const std::vector<Span> spans = {person_at(text, "贾桂")};
        std::string masked = mask::mask(text, spans, m);
        EXPECT_EQ(m.looked_up(Kind::Person, "贾桂"), c.expected);
        // Restore gives exactly the text back: the user's own placeholders stay as they were.
        EXPECT_EQ(mask::restore(masked, m), text);

        // A preview on a copy hands out the same as the commit.
        Mapping fresh, copy;
        auto pieces = mask::segments(text, spans, copy);
        std::string joined;
        for (const auto& p : pieces) joined += p.placeholder ? *p.placeholder : p.text;
        EXPECT_EQ(joined, mask::mask(text, spans, fresh));
    }
}

// A later text does not get a number that an earlier text held as the user's own: the reply to the
// earlier text may still come back with it.
TEST(PlaceholdersInText, AvoidedNumbersStayAvoidedForLaterTexts) {
    Mapping m;
    const std::string first = "草稿里写着【人名1】";
    EXPECT_EQ(mask::mask(first, std::vector<Span>{}, m), first);
    const std::string second = "车主贾桂";
    EXPECT_EQ(mask::mask(second, std::vector<Span>{person_at(second, "贾桂")}, m), "车主[人名2]");
    EXPECT_EQ(mask::restore("回复：【人名1】和[人名2]", m), "回复：【人名1】和贾桂");

    // Copies carry the record; a rebuild keeps it.
    Mapping copy = m;
    copy.rebuild();
    EXPECT_EQ(copy.placeholder(Kind::Person, "李四"), "[人名3]");
}

// What a session's texts held as the user's own placeholders travels in its mapping file: a later
// session that imports the file does not hand those numbers out either, so a reply to the first text
// still restores to the user's own words.
TEST(PlaceholdersInText, OwnPlaceholdersSurviveAMappingFile) {
    Mapping first;
    const std::string draft = "我写的[人名2]是原文。联系人张伟";
    const std::string masked = mask::mask(draft, std::vector<Span>{person_at(draft, "张伟")}, first);
    EXPECT_EQ(masked, "我写的[人名2]是原文。联系人[人名1]");
    const std::string file = mask::mapping_file_text(first);
    EXPECT_EQ(file,
              R"({"app":"quorl-desensitize","entries":{"[人名1]":"张伟"},"own_placeholders":["[人名2]"],"version":1})");

    Mapping later;
    later.merge(mask::mapping_from_json(file).value());
    const std::string next = "联系人王芳，联系人李娜";
    EXPECT_EQ(mask::mask(next, std::vector<Span>{person_at(next, "王芳"), person_at(next, "李娜")}, later),
              "联系人[人名3]，联系人[人名4]");
    EXPECT_EQ(mask::restore(masked, later), "我写的[人名2]是原文。联系人张伟");
    // The record goes on to the next file, in byte order, in the form restore reads.
    later.avoid_placeholders_in("【人名 10】");
    EXPECT_EQ(later.own_placeholders(), (std::vector<std::string>{"[人名10]", "[人名2]"}));
    EXPECT_NE(mask::mapping_file_text(later).find(R"("own_placeholders":["[人名10]","[人名2]"])"), std::string::npos);
}

// A placeholder that a text held after the session had handed it out cannot be told from the value
// it stands for; such entries are named so that restoring can point them out.
TEST(PlaceholdersInText, PlaceholdersHeldAfterTheyWereHandedOutAreAmbiguous) {
    Mapping m;
    const std::string first = "联系人张伟和李娜";
    mask::mask(first, std::vector<Span>{person_at(first, "张伟"), person_at(first, "李娜")}, m);
    EXPECT_TRUE(m.ambiguous_placeholders().empty());
    mask::mask("我写的【人名2】和[人名7]", std::vector<Span>{}, m);
    EXPECT_EQ(m.ambiguous_placeholders(), std::vector<std::string>{"[人名2]"});
    // Carried through a mapping file.
    Mapping later;
    later.merge(mask::mapping_from_json(mask::mapping_file_text(m)).value());
    EXPECT_EQ(later.ambiguous_placeholders(), std::vector<std::string>{"[人名2]"});
}

// --- User replacements that restore could confuse ---

TEST(CheckCustom, RefusesReplacementsRestoreCouldConfuse) {
    Mapping m;
    EXPECT_EQ(m.placeholder(Kind::Person, "张三"), "[人名1]");
    m.set_custom(Kind::Person, "王五", "乙某人");
    m.style = mask::Style::Partial;
    EXPECT_EQ(m.placeholder(Kind::Person, "赵六"), "赵某");
    m.style = mask::Style::Placeholder;

    struct Case {
        const char* original;
        const char* replacement;
        const char* text;
        const char* message;  // a part of the message, or nullptr when accepted
    };
    const Case cases[] = {
        // Another value's placeholder, user replacement or partial mask.
        {"李四", "[人名1]", "", "已是「张三」的替换文字"},
        {"李四", " [人名1] ", "", "已是「张三」的替换文字"},
        {"李四", "乙某人", "", "已是「王五」的替换文字"},
        {"李四", "赵某", "", "已是「赵六」的替换文字"},
        // A placeholder form of an entry inside the replacement.
        {"李四", "【人名1】", "", "是「张三」的占位符"},
        {"李四", "甲[人名 1]", "", "是「张三」的占位符"},
        {"张三", "老[人名1]", "", "是「张三」的占位符"},
        // Too short.
        {"李四", "甲", "", "至少要两个字"},
        {"李四", "A", "", "至少要两个字"},
        // Also in the text outside the value; or made of the text around it.
        {"李四", "甲某", "李四和甲某是同事", "原文里别处也有「甲某」"},
        {"李四", "甲甲", "甲李四", "原文里别处也有「甲甲」"},
        // Accepted: free replacements, the value's own placeholder, and clearing in any form.
        {"李四", "甲某", "李四和乙某是同事，李四", nullptr},
        {"张三", "[人名1]", "", nullptr},
        {"王五", "乙某人", "王五", nullptr},
        {"李四", "[人名5]", "", nullptr},
        {"李四", "", "", nullptr},
        {"李四", "   ", "", nullptr},
        {"李四", "李四", "", nullptr},
        {"张三", "甲某", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.original) + " → " + c.replacement);
        auto checked = m.check_custom(Kind::Person, c.original, c.replacement, c.text);
        if (c.message) {
            ASSERT_FALSE(checked.has_value());
            EXPECT_NE(checked.error().message().find(c.message), std::string::npos) << checked.error().message();
        } else {
            EXPECT_TRUE(checked.has_value()) << checked.error().message();
        }
    }
}

// --- Mapping files ---

TEST(MappingFileValues, EmptyOriginalsAreRefusedAndHugeNumbersRead) {
    struct Case {
        const char* json;
        const char* message;  // a part of the message, or nullptr when accepted
    };
    const Case cases[] = {
        {R"({"entries":{"[人名1]":""}})", "「[人名1]」的原文是空的"},
        {R"({"entries":{"甲某":"李四"},"custom":[["Person","","甲某"]]})", "的原文是空的"},
        // A number the counter cannot hold is read like any other: its pair is restored.
        {R"({"entries":{"[人名9007199254740993]":"张三"}})", nullptr},
        {R"({"entries":{"[人名99999999999999999999]":"张三"}})", nullptr},
        {R"({"entries":{"[人名1]":"张三"},"custom":[["Person","李四","[人名18446744073709551615]"]]})", nullptr},
        {R"({"entries":{"[人名9007199254740992]":"张三","[未知99999999999999999999]":"x"}})", nullptr},
        {R"({"entries":{"[人名1]":"张三","甲某":"李四"},"custom":[["Person","李四","甲某"]]})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto m = mask::mapping_from_json(c.json);
        if (c.message) {
            ASSERT_FALSE(m.has_value());
            EXPECT_NE(m.error().message().find(c.message), std::string::npos) << m.error().message();
        } else {
            EXPECT_TRUE(m.has_value()) << m.error().full();
        }
    }

    // Merged into a session whose person counter is 3: the pair is recorded and restored, the counter
    // stays where it was.
    Mapping session;
    for (const char* name : {"甲一", "乙二", "丙三"}) session.placeholder(Kind::Person, name);
    session.merge(mask::mapping_from_json(R"({"entries":{"[人名99999999999999999999]":"李四"}})").value());
    EXPECT_EQ(session.looked_up(Kind::Person, "李四"), "[人名99999999999999999999]");
    EXPECT_EQ(mask::restore("[人名99999999999999999999]和[人名1]", session), "李四和甲一");
    EXPECT_EQ(session.counter(Kind::Person), 3u);
    EXPECT_EQ(session.placeholder(Kind::Person, "丁四"), "[人名4]");
}

// The highest number a Mapping counts is 2^53; a larger one counts as 0, so numbering goes on from
// the numbers it can count and never wraps round to [人名0] or to a number held by another value.
TEST(MappingFileValues, CounterNeverWraps) {
    Mapping m;
    m.set_custom(Kind::Person, "张三", "[人名18446744073709551615]");
    m.entries.emplace("[人名9007199254740993]", "李四");
    m.rebuild();
    EXPECT_EQ(m.placeholder(Kind::Person, "王五"), "[人名1]");
    EXPECT_EQ(m.placeholder(Kind::Person, "赵六"), "[人名2]");
}

// --- A mapping file imported into a session that has masked something already ---

// The text of a reply as restore reads it: the pieces of a clash in braces, "{[人名1]=丁芳|黄静}".
std::string read_back(std::string_view reply, const Mapping& m) {
    std::string out;
    for (const auto& p : mask::restore_pieces(reply, m)) {
        if (p.from != mask::RestoredPiece::From::Clash) {
            out += p.from == mask::RestoredPiece::From::Placeholder || p.from == mask::RestoredPiece::From::Replacement
                       ? p.original
                       : p.written;
            continue;
        }
        out += "{" + p.written + "=";
        for (std::size_t i = 0; i < p.choices.size(); ++i) out += (i ? "|" : "") + p.choices[i];
        out += "}";
    }
    return out;
}

// Yesterday's mapping, saved to a file, comes into today's session: a reply to yesterday's text gets
// yesterday's values back; a placeholder both sessions gave different values is shown, with both,
// never restored to one of them; and neither value is given that placeholder again.
TEST(ImportedMapping, RestoresTheFilesValuesOrShowsTheClash) {
    struct Case {
        const char* name;
        std::vector<const char*> today;  // persons masked today, in order ([人名1], [人名2] …)
        const char* own;                 // today's own replacement for 王五, or null
        const char* file;                // the mapping file
        const char* reply;               // a reply to yesterday's text
        const char* restored;            // as restore reads it
    };
    const Case cases[] = {
        {"nothing masked today", {}, nullptr, R"({"entries":{"[人名1]":"黄静"}})", "联系人[人名1]", "联系人黄静"},
        {"today's [人名1] is another person",
         {"丁芳"},
         nullptr,
         R"({"entries":{"[人名1]":"黄静"}})",
         "联系人【人名 1】",
         "联系人{【人名 1】=丁芳|黄静}"},
        {"today's [人名1] is the same person",
         {"黄静"},
         nullptr,
         R"({"entries":{"[人名1]":"黄静"}})",
         "联系人[人名1]",
         "联系人黄静"},
        {"the file's numbers are free today",
         {"丁芳"},
         nullptr,
         R"({"entries":{"[人名2]":"黄静"}})",
         "[人名2]与[人名1]",
         "黄静与丁芳"},
        {"one of two clashes",
         {"丁芳", "李四"},
         nullptr,
         R"({"entries":{"[人名1]":"黄静","[人名2]":"李四"}})",
         "[人名1]、[人名2]",
         "{[人名1]=丁芳|黄静}、李四"},
        {"an own replacement both gave different persons",
         {"丁芳"},
         "员工甲",
         R"({"entries":{"员工甲":"李秀英"},"custom":[["Person","李秀英","员工甲"]]})",
         "员工甲明天到岗",
         "{员工甲=王五|李秀英}明天到岗"},
        {"a clash the file brought",
         {},
         nullptr,
         R"({"entries":{"[人名1]":"黄静"},"clashes":{"[人名1]":["周强"]}})",
         "[人名1]",
         "{[人名1]=黄静|周强}"},
    };
    for (const auto& c : cases) {
        Mapping session;
        for (const char* name : c.today) session.placeholder(Kind::Person, name);
        if (c.own) session.set_custom(Kind::Person, "王五", c.own);
        session.merge(mask::mapping_from_json(c.file).value());
        EXPECT_EQ(read_back(c.reply, session), c.restored) << c.name;
        // The clipboard's restore is the same pieces joined: a clash stays as written.
        std::string joined;
        for (const auto& p : mask::restore_pieces(c.reply, session))
            joined +=
                p.from == mask::RestoredPiece::From::Placeholder || p.from == mask::RestoredPiece::From::Replacement
                    ? p.original
                    : p.written;
        EXPECT_EQ(mask::restore(c.reply, session), joined) << c.name;

        // Masked again, every value gets a number that stands for it alone, and comes back.
        for (const char* name : {"丁芳", "黄静", "李秀英", "王五"}) {
            const std::string key = session.placeholder(Kind::Person, name);
            EXPECT_FALSE(session.clashes_at(key)) << c.name << ": " << name << " got " << key;
            EXPECT_EQ(mask::restore(key, session), name) << c.name << ": " << key;
        }
        // A mapping file saved now keeps the clashes: imported into another session, they show again.
        Mapping later;
        later.merge(mask::mapping_from_json(mask::mapping_file_text(session)).value());
        EXPECT_EQ(read_back(c.reply, later), c.restored) << c.name << ", saved and imported again";
    }
}

// Random sessions: whatever both masked, a reply to the file's text restores to the file's values or
// shows the clash, and never to another person's value.
TEST(ImportedMapping, NeverRestoresAnotherPersonsValue) {
    const std::vector<std::string> names = {"黄静", "丁芳", "李四", "王五", "赵六", "钱七", "孙八", "周九"};
    std::uint32_t seed = 58;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
    for (int trial = 0; trial < 60; ++trial) {
        Mapping yesterday, today;
        std::vector<std::pair<std::string, std::string>> replies;  // yesterday's reply, the value it holds
        for (const auto& name : names) {
            if (next() % 2) {
                const std::string key = yesterday.placeholder(Kind::Person, name);
                replies.emplace_back("联系人" + key, name);
            }
            if (next() % 2) today.placeholder(Kind::Person, names[next() % names.size()]);
        }
        today.merge(mask::mapping_from_json(mask::mapping_file_text(yesterday)).value());
        for (const auto& [reply, value] : replies) {
            const std::string restored = mask::restore(reply, today);
            const bool clash = read_back(reply, today).find('{') != std::string::npos;
            EXPECT_TRUE(restored == "联系人" + value || (clash && restored == reply))
                << "trial " << trial << ": " << reply << " gave " << restored << " for " << value;
        }
    }
}

}  // namespace
