// Aliases and trade names: what is learned from the settled spans and the text, where the occurrences
// are marked, and what the trade name of an organisation name is.
#include <algorithm>
#include <optional>
#include <string_view>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "aliases/aliases.h"
#include "list_checks.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"

namespace {

using namespace quorl;

// A span over the n-th occurrence (from 0) of `word` in the text.
Span span_of(const CharText& t, const std::string& word, Kind kind, int nth = 0) {
    std::size_t at = t.text.find(word);
    for (int i = 0; i < nth; ++i) at = t.text.find(word, at + word.size());
    EXPECT_NE(at, std::string::npos) << word;
    return Span{t.ch(at), t.ch(at + word.size()), kind, Source::Rule};
}

using Found = std::tuple<std::string, Kind, std::size_t>;  // text, kind, start

// The alias spans as (text, kind, start), in the order returned; every one must have source Dict.
std::vector<Found> aliases_of(const CharText& t, const std::vector<Span>& settled) {
    std::vector<Found> out;
    for (const auto& s : aliases::detect(t, settled, false)) {
        EXPECT_EQ(s.source, Source::Dict);
        out.emplace_back(t.slice(s.start, s.end), s.kind, s.start);
    }
    return out;
}

// The distinct alias words learned (the texts of the spans, in order of first appearance).
std::vector<std::string> words_of(const CharText& t, const std::vector<Span>& settled) {
    std::vector<std::string> out;
    for (const auto& [text, kind, start] : aliases_of(t, settled))
        if (out.empty() || out.back() != text) out.push_back(text);
    return out;
}

// The texts of the Person spans learned from the found name `name`, other than the name itself.
std::vector<std::string> other_persons(const std::string& text, const std::string& name) {
    const CharText t(text);
    const Span found = span_of(t, name, Kind::Person);
    std::vector<std::string> out;
    for (const auto& [word, kind, start] : aliases_of(t, {found}))
        if (kind == Kind::Person && start != found.start) out.push_back(word);
    return out;
}

TEST(AliasesTradeName, StripsFormPlacesBracketsAndIndustry) {
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"北京某某科技有限公司", "某某"},
        {"北京科技有限公司", std::nullopt},        // only an industry word is left
        {"北京某某科技", std::nullopt},            // no company form at the end
        {"青松科技公司", std::nullopt},            // neither formal nor placed
        {"青松科技有限公司", "青松"},              // formal without a place
        {"北京市青松科技有限公司", "青松"},        // the region takes its 市 along
        {"杭州市余杭区青松科技有限公司", "青松"},  // then an administrative division
        {"海南州青松贸易有限公司", "青松"},
        {"青松（北京）科技有限公司", "青松"},  // brackets removed
        {"青松(北京)信息技术股份有限公司", "青松"},
        {"深圳青松电子商务有限公司", "青松"},                // the longest industry word first
        {"杭州青松服饰店", "青松"},                          // a shop form after a region
        {"广州青松白杨红枫绿柳贸易有限公司", std::nullopt},  // eight characters left: too long
        {"上海QS科技有限公司", "QS"},
        {"上海青·松科技有限公司", std::nullopt},  // a character that is no letter, digit or Han
        {"上海中国有限公司", std::nullopt},       // a region name
        {"上海本公司有限公司", std::nullopt},     // a generic party word
        {"青松集团", std::nullopt},               // fewer than four characters removed
    };
    for (const auto& c : cases) EXPECT_EQ(aliases::trade_name(c.name), c.expected) << c.name;
}

TEST(AliasesTradeName, RegionNameThenDistrictKeepsTheDistrictWord) {
    // 朝阳 is a region name; the 区 after it is no region unit and stays with the rest.
    EXPECT_EQ(aliases::trade_name("北京市朝阳区青松科技有限公司"), "区青松");
}

TEST(AliasesRegions, LongestFirstInListOrder) {
    const auto& r = aliases::regions();
    list_checks::expect_words("regions", std::vector<std::string_view>(r.begin(), r.end()),
                              {.min_chars = 2, .max_chars = 4});
    // Longest first: a region name is tried before the shorter ones it starts with.
    auto chars = [](std::string_view s) { return utf8::decode(s).size(); };
    for (std::size_t i = 1; i < r.size(); ++i) EXPECT_GE(chars(r[i - 1]), chars(r[i])) << r[i];
    std::size_t four = 0, three = 0;
    while (four < r.size() && chars(r[four]) == 4) ++four;
    while (four + three < r.size() && chars(r[four + three]) == 3) ++three;
    EXPECT_EQ(r.front(), "呼和浩特");
    EXPECT_EQ(r[four], "黑龙江");
    EXPECT_EQ(r[four + three], "中国");
    EXPECT_EQ(r.back(), "塔城");
}

TEST(AliasesDetect, ChineseDefinitionMarksEveryOccurrence) {
    CharText t("某某科技有限公司（以下简称某某公司）承诺：某某公司负责交付，某某公司路过。");
    auto found = aliases_of(t, {span_of(t, "某某科技有限公司", Kind::Org)});
    std::vector<std::size_t> alias_starts;
    for (const auto& [text, kind, start] : found)
        if (text == "某某公司") {
            EXPECT_EQ(kind, Kind::Org);
            alias_starts.push_back(start);
        }
    // The definition itself and the later mention; not the one followed by 路.
    EXPECT_EQ(alias_starts, (std::vector<std::size_t>{13, 21}));
}

TEST(AliasesDetect, WhatADefinitionTeaches) {
    struct Case {
        std::string text;
        std::string owner;
        Kind kind;
        std::vector<std::string> expected;  // learned words that occur in the text, in map order
    };
    const std::vector<Case> cases = {
        // 甲方 is a generic party word: only the full name is learned.
        {"青松公司（以下简称甲方）", "青松公司", Kind::Org, {"青松公司"}},
        // Two names in one definition, each freed of its quote marks.
        {"白杨（下称“A公司”、“B公司”）", "白杨", Kind::Org, {"A公司", "B公司"}},
        // One character between the name and the bracket is allowed, two are not.
        {"王小明 （以下简称小明）", "王小明", Kind::Person, {"小明", "王小明"}},
        {"王小明，即（以下简称小明）", "王小明", Kind::Person, {"王小明"}},
        // A title in book marks is no short name.
        {"王小明（以下简称《合同》）", "王小明", Kind::Person, {"王小明"}},
        // English definitions: a role word is no alias, another word is; a gap of two is allowed.
        {"Qingsong Ltd (the \"Seller\")", "Qingsong Ltd", Kind::Org, {}},
        {"Qingsong Ltd  (\"Licensor\")", "Qingsong Ltd", Kind::Org, {"Licensor"}},
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        EXPECT_EQ(words_of(t, {span_of(t, c.owner, c.kind)}), c.expected) << c.text;
    }
}

// A word learnt more than once keeps the kind of its last definition in brackets, whatever else
// taught it; learnt only otherwise, the kind it was learnt with first.
TEST(AliasesDetect, AWordLearntTwiceKeepsTheKindOfItsDefinition) {
    struct Case {
        std::string text;
        std::vector<std::tuple<std::string, Kind, int>> settled;  // word, kind, occurrence
        std::string word;
        Kind kind;
    };
    const std::vector<Case> cases = {
        // Defined as the firm's short name and found as a person after: the firm's.
        {"青松公司（以下简称王芳），王芳签字",
         {{"青松公司", Kind::Org, 0}, {"王芳", Kind::Person, 1}},
         "王芳",
         Kind::Org},
        // Defined twice: the last definition's owner.
        {"青松公司（以下简称青松）王芳（以下简称青松）青松来了",
         {{"青松公司", Kind::Org, 0}, {"王芳", Kind::Person, 0}},
         "青松",
         Kind::Person},
        // A person's name and an estate of the same chars: learnt as the person first.
        {"王芳花园与王芳花园",
         {{"王芳花园", Kind::Person, 0}, {"王芳花园", Kind::Address, 1}},
         "王芳花园",
         Kind::Person},
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        std::vector<Span> settled;
        for (const auto& [word, kind, nth] : c.settled) settled.push_back(span_of(t, word, kind, nth));
        bool seen = false;
        for (const auto& [text, kind, start] : aliases_of(t, settled)) {
            if (text != c.word) continue;
            seen = true;
            EXPECT_EQ(kind, c.kind) << c.text << " at " << start;
        }
        EXPECT_TRUE(seen) << c.text;
    }
}

TEST(AliasesDetect, DefinitionBelongsToTheFirstSpanEndingBeforeIt) {
    // A Person and an Org both end right before the bracket: the first in list order owns the alias.
    CharText t("青松张三（以下简称青张）");
    const Span person = span_of(t, "张三", Kind::Person);
    const Span org{0, 4, Kind::Org, Source::Rule};
    auto kind_of_alias = [&](const std::vector<Span>& settled) {
        for (const auto& [text, kind, start] : aliases_of(t, settled))
            if (text == "青张") return kind;
        ADD_FAILURE() << "青张 not learned";
        return Kind::Custom;
    };
    EXPECT_EQ(kind_of_alias({org, person}), Kind::Org);
    EXPECT_EQ(kind_of_alias({person, org}), Kind::Person);
}

TEST(AliasesDetect, PersonNames) {
    struct Case {
        std::string text;
        std::string name;
        std::vector<Found> expected;
    };
    const std::vector<Case> cases = {
        {"王某签字，王某付款", "王某", {}},  // contains 某
        {"欧阳青松岭说", "欧阳青松岭", {}},  // five characters
        {"张伟签字。张伟付款，张伟路",
         "张伟",  // not before a street char
         {{"张伟", Kind::Person, 0}, {"张伟", Kind::Person, 5}}},
        {"付强签字，支付强制执行", "付强", {{"付强", Kind::Person, 0}}},  // 付 glued to 支
        {"经营部门，经营良好", "经营", {}},                               // a stop word starts it
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        EXPECT_EQ(aliases_of(t, {span_of(t, c.name, Kind::Person)}), c.expected) << c.text;
    }
}

// A name a rule found padded with blanks in a table (沈 国平) is the same person where it is written without
// them (沈国平), with the recogniser or without; a padded name only the recogniser found is not learned.
TEST(AliasesDetect, APaddedNameAndItsFormWithoutBlanks) {
    const CharText t("1  沈 国平  A0101\n2  王  芳  A0102\n会上沈国平发言，王芳记录，沈 国平签字。");
    const std::vector<Span> found = {span_of(t, "沈 国平", Kind::Person), span_of(t, "王  芳", Kind::Person)};
    const std::vector<Found> expected = {{"沈 国平", Kind::Person, 3},
                                         {"沈 国平", Kind::Person, 43},
                                         {"沈国平", Kind::Person, 32},
                                         {"王  芳", Kind::Person, 18},
                                         {"王芳", Kind::Person, 38}};
    auto sorted = [](std::vector<Found> v) {
        std::ranges::sort(v);
        return v;
    };
    EXPECT_EQ(sorted(aliases_of(t, found)), sorted(expected));
    EXPECT_EQ(aliases::detect(t, found, true).size(), expected.size());
    std::vector<Span> recognised = found;
    for (Span& s : recognised) s.source = Source::Ner;
    EXPECT_EQ(aliases::detect(t, recognised, false).size(), 0u);
}

// Once a name is found, each of its occurrences is marked whole whatever blanks a table or a form pads it
// with, and a padded name a rule found is marked closed up: 谭 ▮▮ would leave the surname readable.
TEST(AliasesDetect, ANameIsMarkedWholeWhateverItsSpacing) {
    struct Case {
        std::string text;
        std::string found;                // the rule's name (its first occurrence)
        std::vector<std::string> marked;  // the texts of the Person spans, in order of start
    };
    const std::vector<Case> cases = {
        {"姓名：谭晓雯\n谭 晓雯发言，谭  晓 雯记录，谭 晓 雯签字，复核\t谭\u3000晓雯",
         "谭晓雯",
         {"谭晓雯", "谭 晓雯", "谭  晓 雯", "谭 晓 雯", "谭\u3000晓雯"}},
        {"记录：谭 晓 雯\n会上谭晓雯发言，谭  晓雯签字", "谭 晓 雯", {"谭 晓 雯", "谭晓雯", "谭  晓雯"}},
        {"1  欧阳 明辉  A01\n会上欧阳明辉发言", "欧阳 明辉", {"欧阳 明辉", "欧阳明辉"}},
        // five blanks or a TAB part two cells
        {"姓名：谭晓雯\n谭     晓雯，谭\t晓雯", "谭晓雯", {"谭晓雯"}},
        // a padded name before a place char stays a place, as a closed one does
        {"姓名：张伟\n张 伟路", "张伟", {"张伟"}},
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        for (const bool recogniser_read : {false, true}) {
            std::vector<std::pair<std::size_t, std::string>> marked;
            for (const auto& s : aliases::detect(t, {span_of(t, c.found, Kind::Person)}, recogniser_read))
                if (s.kind == Kind::Person) marked.emplace_back(s.start, t.slice(s.start, s.end));
            std::ranges::sort(marked);
            std::vector<std::string> texts;
            for (const auto& m : marked) texts.push_back(m.second);
            EXPECT_EQ(texts, c.marked) << c.text << (recogniser_read ? " (recogniser)" : "");
        }
    }
    // In a roster of names parted by one blank, the last char of one name and the first of the next are
    // no padded name, though they read as one found elsewhere (文林): a found name runs across them, or
    // Chinese chars stand on both sides.
    const CharText roster("郭艳文 林立建 陈欣文 林桂 文林\n会上文林发言");
    const std::vector<Span> found = {span_of(roster, "郭艳文", Kind::Person), span_of(roster, "林立建", Kind::Person),
                                     span_of(roster, "文林", Kind::Person)};
    for (const auto& s : aliases::detect(roster, found, false))
        EXPECT_EQ(roster.slice(s.start, s.end).find(' '), std::string::npos) << roster.slice(s.start, s.end);
}

// The recogniser read only the given name of a padded name (晓 雯 of 谭  晓 雯): the whole name found
// elsewhere is marked over it, so the surname is not left readable.
TEST(AliasesEngine, APaddedNameIsMaskedWholeOverAGivenNameRead) {
    Engine e = Engine::create();
    const std::string text = "联系人：谭晓雯\n签到：谭  晓 雯\n";
    auto spans = e.detect_with(text, true);
    ASSERT_TRUE(spans.has_value());
    CharText t(text);
    std::vector<std::string> persons;
    for (const auto& s : *spans)
        if (s.kind == Kind::Person) persons.push_back(t.slice(s.start, s.end));
    EXPECT_EQ(persons, (std::vector<std::string>{"谭晓雯", "谭  晓 雯"}));
    // A recogniser's given name inside it does not leave the surname out.
    const std::vector<Span> settled = {span_of(t, "谭晓雯", Kind::Person),
                                       Span{t.ch(text.find("晓 雯")), t.size() - 1, Kind::Person, Source::Ner}};
    std::vector<std::string> found;
    for (const auto& s : aliases::detect(t, settled, true)) found.push_back(t.slice(s.start, s.end));
    EXPECT_EQ(found, (std::vector<std::string>{"谭晓雯", "谭  晓 雯"}));
}

// A name the detectors read short (卢思 of 卢思彤) is learned whole, never as the part: spread to the other
// places, the part would leave the rest of the name readable at each of them (▮▮彤).
TEST(AliasesDetect, ANameReadShortIsLearnedWhole) {
    struct Case {
        std::string text;
        std::string found;  // a recogniser's name at its first occurrence
        Source source;
        std::vector<std::string> marked;  // the texts of the Person spans, in order of start
    };
    const std::vector<Case> cases = {
        // a title, a person word or an item's end after the three chars
        {"卢思彤同学本学期进步很大，卢思彤的作业按时完成", "卢思", Source::Ner, {"卢思彤", "卢思彤"}},
        {"覃立军 钱飞\n覃立军签收，钱飞付款", "覃立", Source::Ner, {"覃立军", "覃立军"}},
        // the part is still marked where it stands alone
        {"钱飞燕 钱飞\n钱飞燕签收", "钱飞", Source::Ner, {"钱飞燕", "钱飞", "钱飞燕"}},
        // a punctuation mark alone shows no name going on, a word end at one place of two does
        {"经办：王娴以。", "王娴", Source::Ner, {"王娴"}},
        {"经办：覃立军。覃立军签收", "覃立", Source::Ner, {"覃立军", "覃立军"}},
        // the three chars at every place of the two, a word ending after them at one place
        {"邵一凡上课认真，邵一凡的作业很好", "邵一", Source::Ner, {"邵一凡", "邵一凡"}},
        // a verb after the name: it changes, or no word ends after the three chars
        {"李娜认为可行，李娜说好", "李娜", Source::Ner, {"李娜", "李娜"}},
        {"王芳上班，王芳上课", "王芳", Source::Ner, {"王芳", "王芳"}},
        {"张伟签字，张伟签收", "张伟", Source::Ner, {"张伟", "张伟"}},      // 签 is no given-name char
        {"张伟明天来，张伟明天走", "张伟", Source::Ner, {"张伟", "张伟"}},  // 明天 is a word
        // a rule's name is taken as the rule read it
        {"卢思彤同学，卢思彤的作业", "卢思", Source::Rule, {"卢思", "卢思"}},
        // a rare surname the recogniser left before the given name, opening its field or its line
        {"申请人：贲丽华，电话待补", "丽华", Source::Ner, {"贲丽华"}},
        {"贲丽华\n贲丽华签收", "丽华", Source::Ner, {"贲丽华", "贲丽华"}},
        // a char inside a sentence before the name is no surname of it
        {"我们的丽华老师", "丽华", Source::Ner, {"丽华"}},
        {"“谭盾”和丽华的照片", "丽华", Source::Ner, {"丽华"}},  // 和 here is a function word
        // a name read from the second char of its compound surname on starts with the surname
        {"由次子欧阳瑞通过银行代扣，欧阳瑞签字", "阳瑞", Source::Ner, {"欧阳瑞", "欧阳瑞"}},
        {"育有一子慕容思齐（2015年生）", "容思齐", Source::Ner, {"慕容思齐"}},
        {"欧阳瑞签字", "阳瑞", Source::Rule, {"阳瑞"}},
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        Span name = span_of(t, c.found, Kind::Person);
        name.source = c.source;
        // What is masked: the spans that lie inside no longer one (resolution marks the longer one).
        const std::vector<Span> found = aliases::detect(t, {name}, false);
        std::vector<std::pair<std::size_t, std::string>> marked;
        for (const auto& s : found)
            if (std::ranges::none_of(found, [&](const Span& o) {
                    return o.start <= s.start && s.end <= o.end && o.end - o.start > s.end - s.start;
                }))
                marked.emplace_back(s.start, t.slice(s.start, s.end));
        std::ranges::sort(marked);
        std::vector<std::string> texts;
        for (const auto& m : marked) texts.push_back(m.second);
        EXPECT_EQ(texts, c.marked) << c.text;
    }
}

// A part of a longer name found in the same text, read where that longer name stands (卢思 or 思彤 in
// 卢思彤), is learned as the longer name, and counts as finding it for the recogniser's support test:
// found twice in five, 卢思彤 is marked everywhere.
TEST(AliasesDetect, APartOfALongerNameFoundIsLearnedAsIt) {
    const CharText t("卢思彤在本学期，卢思彤上课认真，卢思彤的作业，卢思彤说，卢思彤走");
    for (const std::string part : {"卢思", "思彤"}) {
        std::vector<Span> settled = {span_of(t, "卢思彤", Kind::Person), span_of(t, part, Kind::Person, 1)};
        for (Span& s : settled) s.source = Source::Ner;
        std::vector<std::string> words;
        for (const auto& s : aliases::detect(t, settled, true)) words.push_back(t.slice(s.start, s.end));
        EXPECT_EQ(words, std::vector<std::string>(5, "卢思彤")) << part;
    }
    // Its own place in a longer name elsewhere than found: 卢思 alone stays a name of its own.
    const CharText other("经办：卢思\n卢思付款，卢思彤收款");
    const std::vector<Span> two = {span_of(other, "卢思", Kind::Person), span_of(other, "卢思彤", Kind::Person)};
    std::vector<std::string> marked;
    for (const auto& s : aliases::detect(other, two, false)) marked.push_back(other.slice(s.start, s.end));
    EXPECT_EQ(marked, (std::vector<std::string>{"卢思", "卢思", "卢思", "卢思彤"}));
}

// Names that begin alike (张伟, 张伟华, 张伟明) are each marked at every place where they stand, a longer
// one's places included in the shorter one's, word by word in the map's order.
TEST(AliasesDetect, NamesThatBeginAlikeAreEachFoundWhereTheyStand) {
    CharText t("张伟明签字，张伟付款，张伟华收货；张伟明复核，张伟");
    const std::vector<Span> settled = {span_of(t, "张伟明", Kind::Person), span_of(t, "张伟", Kind::Person, 1),
                                       span_of(t, "张伟华", Kind::Person)};
    const std::vector<Found> expected = {
        {"张伟", Kind::Person, 0},   {"张伟", Kind::Person, 6},    {"张伟", Kind::Person, 11},
        {"张伟", Kind::Person, 17},  {"张伟", Kind::Person, 23},   {"张伟华", Kind::Person, 11},
        {"张伟明", Kind::Person, 0}, {"张伟明", Kind::Person, 17},
    };
    EXPECT_EQ(aliases_of(t, settled), expected);
}

// Where a name is found, the text's other ways of naming the same person are marked: the surname with a
// title, 老 or 小 with the surname, the given name where a word around it shows a person; a dotted name
// is learned whole.
TEST(AliasesDetect, OtherFormsOfAFoundName) {
    struct Case {
        std::string text;
        std::string name;
        std::vector<std::string> marked;  // the texts of the Person spans that are not the name itself
    };
    const std::vector<Case> cases = {
        {"联系人：钮文涛。钮总，您好", "钮文涛", {"钮总"}},
        {"班主任：綦玉。谢谢綦老师的关心", "綦玉", {"綦老师"}},
        {"男朋友阚浩。欢迎小阚！", "阚浩", {"小阚"}},
        {"姓名：温雨桐。雨桐同学很文静，让雨桐带书", "温雨桐", {"雨桐", "雨桐"}},
        {"家长：黎海燕（浩宇妈妈）。学生黎浩宇", "黎浩宇", {"浩宇"}},
        {"学生：宓若琳。宓若航（若琳弟弟）", "宓若琳", {"若琳"}},
        // the given name called as an elder sister or brother, also of a padded name; not a word's part
        {"经办人：冼  岚\n小白：好的 岚姐", "冼  岚", {"岚姐"}},
        {"联系人：冼晓岚。晓岚姐你好，晓岚姐夫", "冼晓岚", {"晓岚姐"}},
        {"联系人：冼大。大哥你好", "冼大", {}},
        {"学生：甘若溪\n若溪在本学期进步很大", "甘若溪", {"若溪"}},  // opening its line, a word ending after it
        {"姓名：冉国庆\n国庆节放假", "冉国庆", {}},
        // not a word that only starts like one
        {"负责人：金明。金总额三万", "金明", {}},
        {"养老金：王芳。从小王庄出发", "王芳", {}},
        {"姓名：冉国庆。国庆节放假", "冉国庆", {}},  // a given name that is a word, with no person word around
        // a dotted name is learned whole and marked at its other occurrence
        {"监护人：买买提·吐尔逊。买买提·吐尔逊签字", "买买提·吐尔逊", {"买买提·吐尔逊"}},
    };
    for (const auto& c : cases) EXPECT_EQ(other_persons(c.text, c.name), c.marked) << c.text;
}

TEST(AliasesDetect, NicknamesInABracketBesideAFullName) {
    struct Case {
        std::string text;
        std::string name;
        std::vector<std::string> marked;  // the texts of the Person spans that are not the name itself
    };
    const std::vector<Case> cases = {
        // after the name, and at every other place
        {"庞建雄（阿雄）来了。找阿雄", "庞建雄", {"阿雄", "阿雄"}},
        {"祁丽（“胖丫”）在家", "祁丽", {"胖丫"}},
        {"戚志强（Kevin）在吗？Kevin说好", "戚志强", {"Kevin", "Kevin"}},
        // before a bracket the name opens: a familiar name, surname and title, Latin name and kin word
        {"小濮（濮雨晴）到了", "濮雨晴", {"小濮"}},
        {"职员 龚Sir（龚家辉）卡号", "龚家辉", {"龚Sir"}},
        {"红娘 Tracy姐（柏丽萍）已联系", "柏丽萍", {"Tracy姐"}},
        {"常工（常有福）到了，常工说", "常有福", {"常工", "常工"}},
        // a word of a part or a post, a note, another surname's title, a word inside a longer one: none
        {"联系人（柏丽萍）", "柏丽萍", {}},
        {"柏丽萍（组长）", "柏丽萍", {}},
        {"柏丽萍（女）", "柏丽萍", {}},
        {"龚家辉（已离职）", "龚家辉", {}},
        {"陆Sir（龚家辉）", "龚家辉", {}},
        {"戚志强（Kevin）是Kevins的", "戚志强", {"Kevin"}},
    };
    for (const auto& c : cases) EXPECT_EQ(other_persons(c.text, c.name), c.marked) << c.text;
}

TEST(AliasesDetect, NicknamesAfterAPhoneAndLatinNamesCalledAsKin) {
    struct Case {
        std::string text;
        std::string found;
        Kind kind;
        std::vector<std::string> persons;  // the texts of the Person spans found
    };
    const std::vector<Case> cases = {
        {"故障请拨 0932-660-518（阿坤），阿坤会来", "0932-660-518", Kind::Phone, {"阿坤", "阿坤"}},
        {"电话 13800001111（蒲师傅）", "13800001111", Kind::Phone, {"蒲师傅"}},
        {"电话 13800001111（白天）", "13800001111", Kind::Phone, {}},
        {"电话 13800001111（师傅）", "13800001111", Kind::Phone, {}},
        {"名单发给 Joshua哥 核对", "Joshua", Kind::Person, {"Joshua哥"}},
        {"Joshua和我", "Joshua", Kind::Person, {}},
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        std::vector<std::string> persons;
        for (const auto& [text, kind, start] : aliases_of(t, {span_of(t, c.found, c.kind)}))
            if (kind == Kind::Person) persons.push_back(text);
        EXPECT_EQ(persons, c.persons) << c.text;
    }
}

TEST(AliasesDetect, HandlesOfServiceAgents) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"客服-小禾：亲在的", {"小禾"}},
        {"\"agent\": \"客服-Amy\",", {"Amy"}},
        {"[09:12] 物业客服小芸：已登记", {"小芸"}},
        {"客服-阿Ken：好的", {"阿Ken"}},
        // the service's number, centre or staff, and a handle too long to be one
        {"客服-热线：95500", {}},
        {"客服电话：95500", {}},
        {"客服人员：稍等", {}},
        {"客服小组：稍等", {}},
        {"客服-售后服务中心处理", {}},
    };
    for (const auto& [text, expected] : cases) {
        CharText t(text);
        std::vector<std::string> marked;
        for (const auto& [word, kind, start] : aliases_of(t, {}))
            if (kind == Kind::Person) marked.push_back(word);
        EXPECT_EQ(marked, expected) << text;
    }
}

TEST(AliasesDetect, AfterTheRecogniserANameNeedsToBeFoundAtOneOccurrenceInThree) {
    // 农民 found once as a person (a rule read 农 as a surname) and seen four times: a common word.
    const CharText farmers("农民在路边。农民种地，农民买车，农民卖菜");
    const Span once = span_of(farmers, "农民", Kind::Person);
    EXPECT_EQ(aliases::detect(farmers, {once}, true), std::vector<Span>{});
    EXPECT_EQ(aliases::detect(farmers, {once}, false).size(), 4u);  // rules alone: marked everywhere
    // Found at two occurrences of five, or at one of three: marked everywhere.
    const CharText names("张伟签字。张伟付款，张伟说，张伟走，张伟来");
    const std::vector<Span> twice = {span_of(names, "张伟", Kind::Person), span_of(names, "张伟", Kind::Person, 3)};
    EXPECT_EQ(aliases::detect(names, twice, true).size(), 5u);
    const CharText three("张伟签字。张伟付款，张伟说");
    EXPECT_EQ(aliases::detect(three, {span_of(three, "张伟", Kind::Person)}, true).size(), 3u);
    // A name a rule found after a label is a name wherever it stands.
    const CharText labelled("经办人：何川。何川签字，何川付款，何川说，何川走");
    EXPECT_EQ(aliases::detect(labelled, {span_of(labelled, "何川", Kind::Person)}, true).size(), 5u);
    // Organisations are not counted.
    const CharText orgs("青松科技有限公司成立。青松科技有限公司，青松科技有限公司，青松科技有限公司");
    const Span org = span_of(orgs, "青松科技有限公司", Kind::Org);
    EXPECT_EQ(aliases::detect(orgs, {org}, true), aliases::detect(orgs, {org}, false));
}

// The recogniser's organisations of two or three chars are marked at their other occurrences, as its
// persons are: not where its own hit stands, not where a hit of another kind lies, not where the word
// is a verb, and (the recogniser having read the text) only when found at one occurrence in three.
TEST(AliasesDetect, RecognisedShortOrganisationsAtTheirOtherOccurrences) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, int>> settled;   // recogniser hits: word and occurrence
        std::string person;                                 // a recogniser person at its first occurrence
        std::vector<std::pair<std::string, int>> expected;  // marks: word and occurrence
    };
    const std::vector<Case> cases = {
        {"我在联通上班。联通的客服很差。", {{"联通", 0}}, "", {{"联通", 1}}},
        {"他毕业于清华，清华的校友，清华园", {{"清华", 0}}, "", {{"清华", 1}, {"清华", 2}}},
        {"野中广务说。野中广务来了", {{"野中广", 0}}, "野中", {}},                           // a person there stays one
        {"展出奔驰、宝马。汽车奔驰了两小时。奔驰的新车", {{"奔驰", 0}}, "", {{"奔驰", 2}}},  // a verb
        {"新华社报道。新华社，新华社，新华社", {{"新华社", 0}}, "", {}},                     // found at one of four
        {"鑫源装饰很好。鑫源装饰不错", {{"鑫源装饰", 0}}, "", {{"鑫源装饰", 0}, {"鑫源装饰", 1}}},  // a full name
    };
    for (const Case& c : cases) {
        const CharText t(c.text);
        std::vector<Span> settled;
        for (const auto& [word, nth] : c.settled) {
            Span s = span_of(t, word, Kind::Org, nth);
            s.source = Source::Ner;
            settled.push_back(s);
        }
        if (!c.person.empty()) {
            Span p = span_of(t, c.person, Kind::Person, 1);
            p.source = Source::Ner;
            settled.push_back(p);
        }
        std::vector<Found> expected;
        for (const auto& [word, nth] : c.expected)
            expected.emplace_back(word, Kind::Org, span_of(t, word, Kind::Org, nth).start);
        std::vector<Found> got;
        for (const Span& s : aliases::detect(t, settled, true))
            if (s.kind == Kind::Org) got.emplace_back(t.slice(s.start, s.end), s.kind, s.start);
        EXPECT_EQ(got, expected) << c.text;
    }
}

TEST(AliasesDetect, GivenNameDefinedAsAlias) {
    CharText t("王小明（以下简称“小明”）同意。小明已付款。");
    auto found = aliases_of(t, {span_of(t, "王小明", Kind::Person)});
    // Map order: 小明 before 王小明 (UTF-8 bytes); each word's occurrences in text order.
    EXPECT_EQ(found, (std::vector<Found>{{"小明", Kind::Person, 1},
                                         {"小明", Kind::Person, 9},
                                         {"小明", Kind::Person, 16},
                                         {"王小明", Kind::Person, 0}}));
}

TEST(AliasesDetect, TradeAndFullNamesOfOrganisations) {
    CharText t("北京青松科技有限公司成立。青松的产品，北京青松科技有限公司出品");
    auto found = aliases_of(t, {span_of(t, "北京青松科技有限公司", Kind::Org)});
    EXPECT_EQ(found, (std::vector<Found>{{"北京青松科技有限公司", Kind::Org, 0},
                                         {"北京青松科技有限公司", Kind::Org, 19},
                                         {"青松", Kind::Org, 2},
                                         {"青松", Kind::Org, 13},
                                         {"青松", Kind::Org, 21}}));
}

// A trade name inside a person found (青松 of 林青松) is the person's given name there: marking it would leave
// the surname readable. Where no person was found around it, the trade name is marked.
TEST(AliasesDetect, ATradeNameInsideAPersonsNameIsLeftToThePerson) {
    CharText t("北京青松科技有限公司。联系人：林青松。青松的产品");
    auto found = aliases_of(t, {span_of(t, "北京青松科技有限公司", Kind::Org), span_of(t, "林青松", Kind::Person)});
    std::vector<std::size_t> starts;
    for (const auto& [text, kind, start] : found)
        if (text == "青松") starts.push_back(start);
    EXPECT_EQ(starts, (std::vector<std::size_t>{2, 19}));
}

TEST(AliasesDetect, AsciiAliasOnlyAsAWholeWord) {
    CharText t("Qingsong Ltd (\"QS\") and QS, but not QSX or 1QS.");
    auto found = aliases_of(t, {span_of(t, "Qingsong Ltd", Kind::Org)});
    std::vector<std::size_t> starts;
    for (const auto& [text, kind, start] : found)
        if (text == "QS") starts.push_back(start);
    EXPECT_EQ(starts, (std::vector<std::size_t>{15, 24}));
}

TEST(AliasesDetect, EstateNamesFromAddresses) {
    CharText t("我住阳光花园，阳光花园路口，地址：阳光花园");
    auto found = aliases_of(t, {span_of(t, "阳光花园", Kind::Address, 2)});
    // Earlier mentions too, but not the one before a street char.
    EXPECT_EQ(found, (std::vector<Found>{{"阳光花园", Kind::Address, 2}, {"阳光花园", Kind::Address, 17}}));
    CharText village("光明村有人");  // three characters: too short
    EXPECT_TRUE(aliases_of(village, {span_of(village, "光明村", Kind::Address)}).empty());
}

TEST(AliasesDetect, IgnoresSpansOutsideTheText) {
    CharText t("张伟");
    EXPECT_TRUE(aliases::detect(t, {Span{1, 9, Kind::Person, Source::Rule}, Span{2, 2, Kind::Org, Source::Rule}}, false)
                    .empty());
}

TEST(AliasesEngine, ShortNameGetsTheSamePlaceholderEverywhere) {
    Engine e = Engine::create();
    const std::string text = "北京青松科技有限公司（以下简称\"青松科技\"）与张伟签订合同。青松科技应于三日内付款。";
    auto spans = e.detect_with(text, true);
    ASSERT_TRUE(spans.has_value());
    CharText t(text);
    std::vector<std::string> orgs;
    for (const auto& s : *spans)
        if (s.kind == Kind::Org) orgs.push_back(t.slice(s.start, s.end));
    EXPECT_EQ(orgs, (std::vector<std::string>{"北京青松科技有限公司", "青松科技", "青松科技"}));
}

}  // namespace
