// The detection pipeline, the user's patterns and whitelist, with a scripted recogniser.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "core/narrow.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/mask.h"

namespace {

using namespace quorl;

// A recogniser that answers from a script: per call, the hits and the uncertain hits to give (both in
// positions of the text it is handed), or an error.
class ScriptedNer : public ner::Ner {
public:
    std::function<Result<std::vector<Span>>(const CharText&, std::vector<Span>& unsure)> script;
    std::vector<std::string> seen;  // the texts it was called on

    Result<std::vector<Span>> detect(const CharText& text) override {
        seen.emplace_back(text.text);
        std::vector<Span> uncertain;
        auto r = script(text, uncertain);
        if (threshold) unsure.insert(unsure.end(), uncertain.begin(), uncertain.end());
        return r;
    }
};

// Finds `word` in the text handed to the recogniser and returns its char range.
Span find_in(const CharText& t, std::string_view word, Kind kind, Source source = Source::Ner) {
    auto b = t.text.find(word);
    if (b == std::string_view::npos) return {0, 0, kind, source};
    return {t.ch(b), t.ch(b + word.size()), kind, source};
}

std::string texts(const std::string& text, const std::vector<Span>& spans) {
    CharText t(text);
    std::string out;
    for (const auto& s : spans) {
        out += std::string(kind_name(s.kind)) + ":" + std::string(source_name(s.source)) + ":" +
               t.slice(s.start, s.end) + ";";
    }
    return out;
}

TEST(Engine, EmptyTextAndFreshDefaults) {
    Engine e = Engine::create();
    auto r = e.detect_with("", true);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(e.disabled, std::vector<Kind>{Kind::Region});
    EXPECT_TRUE(e.orgs_enabled && e.gazetteer_enabled);
    EXPECT_FALSE(e.unsure_threshold.has_value());
}

// A text over the document text cap is refused before detection.
TEST(Engine, TextsOverTheDocumentTextCapAreRefused) {
    Engine e = Engine::create();
    std::string text(quorl::files::kMaxDocumentText + 1, ' ');
    auto refused = e.detect_with(text, true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().full(), "这段文字超过 64 MiB，太长了，无法识别。请把文字分成几段再识别。");
    EXPECT_EQ(refused.error().code(), quorl::Error::Code::TooLarge);
}

TEST(Engine, UserRulesTakeGroupOneInsideTheMatch) {
    struct Case {
        std::string pattern;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"工号：(\\d{4})", "他的工号：4521。", "Custom:User:4521;"},
        {"工号\\d{4}", "工号4521", "Custom:User:工号4521;"},
        {"工号(x)?\\d{4}", "工号4521", "Custom:User:工号4521;"},  // group 1 did not take part
        {"\\bAB\\d{3}", "号AB123 AB456", "Custom:User:AB456;"},   // the search sees the real neighbours
    };
    for (const auto& c : cases) {
        Engine e = Engine::create();
        ASSERT_TRUE(e.set_custom_rules({{c.pattern, Kind::Custom}}).empty()) << c.pattern;
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r);
        EXPECT_EQ(texts(c.text, *r), c.expected) << c.pattern;
    }
}

// What the user's own rule finds stands whatever kind it is given, except a person, an address or an
// organisation that is none by the tests of its kind: a label word in a name, a bare province and
// city, a generic organisation word (the shape test alone is spared: 三家公司 stays).
TEST(Engine, UserRulesAreJudgedOnlyAsPersonsPlacesAndOrganisations) {
    struct Case {
        std::string pattern;
        Kind kind;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"[a-z]{4}", Kind::Money, "abcd", "Money:User:abcd;"},
        {"[a-z]{4}", Kind::Number, "abcd", "Number:User:abcd;"},
        {"[a-z]{4}", Kind::Custom, "abcd", "Custom:User:abcd;"},
        {"[a-z]{4}", Kind::Address, "abcd", ""},  // no place word
        {"浙江省杭州市", Kind::Address, "浙江省杭州市", ""},
        {"[a-z]{4}号", Kind::Address, "abcd号", "Address:User:abcd号;"},
        {"联系电话张三", Kind::Person, "联系电话张三", ""},
        {"张三", Kind::Person, "张三", "Person:User:张三;"},
        {"公司", Kind::Org, "公司", ""},
        {"三家公司", Kind::Org, "三家公司", "Org:User:三家公司;"},
    };
    for (const auto& c : cases) {
        Engine e = Engine::create();
        ASSERT_TRUE(e.set_custom_rules({{c.pattern, c.kind}}).empty()) << c.pattern;
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r);
        EXPECT_EQ(texts(c.text, *r), c.expected) << c.pattern << " as " << kind_name(c.kind);
    }
    // Masked in the partial style as an amount of four characters is.
    Engine e = Engine::create();
    ASSERT_TRUE(e.set_custom_rules({{"[a-z]{4}", Kind::Money}}).empty());
    mask::Mapping m;
    m.style = mask::Style::Partial;
    EXPECT_EQ(mask::mask("abcd", e.detect_with("abcd", true).value(), m), "****");
}

// Full-width digits, letters and ＠ are found as their ASCII twins would be, over the chars as written.
TEST(Engine, FullWidthFormsAreReadAsTheirAsciiTwins) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"手机：１３８１２３４５６７８", "Phone:Rule:１３８１２３４５６７８;"},
        {"邮箱：ｚｈａｎｇ＠ｅｘａｍｐｌｅ．ｃｏｍ", "Email:Rule:ｚｈａｎｇ＠ｅｘａｍｐｌｅ．ｃｏｍ;"},
        {"身份证号：１１０１０１１９９００３０７７５７８", "IdNumber:Rule:１１０１０１１９９００３０７７５７８;"},
        {"手机：13812345678", "Phone:Rule:13812345678;"},  // ASCII as ever, found once
    };
    for (const Case& c : cases) {
        Engine e = Engine::create();
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r);
        EXPECT_EQ(texts(c.text, *r), c.expected) << c.text;
    }
}

// Traditional characters, as Hong Kong, Macau and Taiwan papers write them, are read as their simplified
// twins: the hit covers the characters as written. Simplified text that holds characters both scripts
// share (著名, 乾坤, the surname 於) is read as it is.
TEST(Engine, TraditionalCharactersAreReadAsTheirSimplifiedTwins) {
    struct Case {
        std::string text;
        std::vector<std::string> found;   // texts that must be among the hits, whole
        std::vector<std::string> absent;  // texts no hit may cover
    };
    const Case cases[] = {
        {"地址：臺北市大安區復興南路一段220號5樓", {"臺北市大安區復興南路一段220號5樓"}, {}},
        {"住址：香港九龍旺角彌敦道612號8樓B室", {"香港九龍旺角彌敦道612號8樓B室"}, {}},
        // A block counted (第2座), a region of Hong Kong leading without 香港, and blanks a form leaves
        // between the block, the floor and the flat, closed up and read folded.
        {"物業：香港新界元朗青山公路33號錦繡花園第2座18樓F室", {"香港新界元朗青山公路33號錦繡花園第2座18樓F室"}, {}},
        {"地址：九龍觀塘協和街88號明輝大廈第5座 21樓 C室", {"九龍觀塘協和街88號明輝大廈第5座 21樓 C室"}, {}},
        {"聯絡人：陳志明  電話：0912-345-678", {"陳志明"}, {}},
        {"身份證號碼：110101199003077578", {"110101199003077578"}, {}},
        {"香港身份證號碼：K417326(0)", {"K417326(0)"}, {}},
        {"身分證字號：A123456789", {"A123456789"}, {}},
        {"著名作家於丹在乾坤大厦讲座", {}, {"著名", "乾坤"}},
    };
    for (const Case& c : cases) {
        Engine e = Engine::create();
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r);
        const std::string got = texts(c.text, *r);
        for (const std::string& f : c.found)
            EXPECT_NE(got.find(":" + f + ";"), std::string::npos) << c.text << " -> " << got;
        for (const std::string& a : c.absent) EXPECT_EQ(got.find(a), std::string::npos) << c.text << " -> " << got;
    }
    // The table's first and last characters and their neighbours, which it does not hold.
    const std::pair<char32_t, char32_t> forms[] = {
        {U'區', U'区'},         {U'於', U'於'},         {U'a', U'a'},
        {U'\u380F', U'\u37C6'}, {U'\u380E', U'\u380E'}, {U'\u3810', U'\u3810'},
        {U'\u9F9C', U'\u9F9F'}, {U'\u9F9B', U'\u9F9B'}, {U'\u9F9D', U'\u9F9D'},
    };
    for (const auto& [c, simplified] : forms) EXPECT_EQ(simplified_of(c), simplified) << static_cast<std::uint32_t>(c);
}

TEST(Engine, DisabledKindsSpareOnlyTheUsersOwnHits) {
    std::string text = "项目代号青松计划，联系13812345678。";
    Engine e = Engine::create();
    e.disabled = {Kind::Phone, Kind::Project};
    e.dict.add("青松计划", Kind::Project);
    ASSERT_TRUE(e.set_custom_rules({{"联系(\\d{11})", Kind::Phone}}).empty());
    auto r = e.detect_with(text, true);
    ASSERT_TRUE(r);
    // Both user hits survive although their kinds are disabled; the rule detector's phone does not
    // appear separately (it covered the same digits).
    EXPECT_EQ(texts(text, *r), "Project:User:青松计划;Phone:User:13812345678;");

    Engine plain = Engine::create();
    plain.disabled = {Kind::Phone};
    auto r2 = plain.detect_with(text, true);
    ASSERT_TRUE(r2);
    EXPECT_EQ(texts(text, *r2), "");
}

TEST(Engine, WhitelistRemovesContainedHitsOnly) {
    std::string text = "客服电话13812345678，备用13900001111。";
    Engine e = Engine::create();
    ASSERT_TRUE(e.set_whitelist({"  客服电话13812345678 ", "", "   ", "备用139"}));
    EXPECT_EQ(e.whitelist.words(), (std::vector<std::string>{"客服电话13812345678", "备用139"}));
    auto r = e.detect_with(text, true);
    ASSERT_TRUE(r);
    // The first phone lies inside a whitelist word; the second only overlaps one.
    EXPECT_EQ(texts(text, *r), "Phone:Rule:13900001111;");

    // A user hit inside a whitelist word stays; letter case matters.
    Engine u = Engine::create();
    ASSERT_TRUE(u.set_whitelist({"Code ABC"}));
    ASSERT_TRUE(u.set_custom_rules({{"ABC", Kind::Custom}}).empty());
    auto r3 = u.detect_with("Code ABC, code abc", true);
    ASSERT_TRUE(r3);
    EXPECT_EQ(texts("Code ABC, code abc", *r3), "Custom:User:ABC;");

    Engine blank = Engine::create();
    ASSERT_TRUE(blank.set_whitelist({"", "  \t"}));
    EXPECT_TRUE(blank.whitelist.empty());
    EXPECT_TRUE(blank.whitelist.occurrences(CharText("  \t")).empty());
}

TEST(Engine, RecogniserHitsUncertainHitsAndDisabledKinds) {
    // No rule detector finds these people or places: only the recogniser speaks for them.
    std::string text = "今天阿明和阿芳去了海边，电话13812345678。";
    auto ner = std::make_unique<ScriptedNer>();
    ner->script = [](const CharText& t, std::vector<Span>& unsure) -> Result<std::vector<Span>> {
        unsure.push_back(find_in(t, "阿芳", Kind::Person));  // free text: becomes Unsure
        unsure.push_back(find_in(t, "天阿", Kind::Person));  // overlaps a settled hit: dropped
        unsure.push_back(find_in(t, "海边", Kind::Region));  // disabled kind: never returned
        return std::vector<Span>{find_in(t, "阿明", Kind::Person), find_in(t, "海边", Kind::Region)};
    };
    auto* raw = ner.get();
    Engine e = Engine::create(std::move(ner));
    e.unsure_threshold = 0.1f;
    auto r = e.detect_with(text, true);
    ASSERT_TRUE(r);
    // Uncertain hits are appended, then the list is ordered by start again.
    EXPECT_EQ(texts(text, *r), "Person:Ner:阿明;Person:Unsure:阿芳;Phone:Rule:13812345678;");
    EXPECT_EQ(raw->threshold, std::optional<float>(0.1f));
    EXPECT_TRUE(raw->unsure.empty());

    // Without a threshold there are no uncertain hits at all.
    e.unsure_threshold.reset();
    auto r2 = e.detect_with(text, true);
    ASSERT_TRUE(r2);
    EXPECT_EQ(texts(text, *r2), "Person:Ner:阿明;Phone:Rule:13812345678;");
}

TEST(Engine, RulePersonsStandWhereTheRecogniserSeesAPersonToo) {
    const std::string text = "任主任说，张伟的电话是13812345678，王总来了。";
    // Rules alone: three persons.
    Engine rules_only = Engine::create();
    auto r0 = rules_only.detect_with(text, true);
    ASSERT_TRUE(r0);
    EXPECT_EQ(texts(text, *r0), "Person:Rule:任主任;Person:Rule:张伟;Phone:Rule:13812345678;Person:Rule:王总;");

    // The recogniser sees 张伟 and the surname of 王总: 任主任 (appointed director) is no name.
    auto ner = std::make_unique<ScriptedNer>();
    ner->script = [](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
        return std::vector<Span>{find_in(t, "张伟", Kind::Person), find_in(t, "王", Kind::Person)};
    };
    Engine e = Engine::create(std::move(ner));
    auto r = e.detect_with(text, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(texts(text, *r), "Person:Rule:张伟;Phone:Rule:13812345678;Person:Rule:王总;");

    // Where the recogniser sees nothing, some rule persons still stand.
    auto quiet = std::make_unique<ScriptedNer>();
    quiet->script = [](const CharText&, std::vector<Span>&) -> Result<std::vector<Span>> {
        return std::vector<Span>{};
    };
    Engine labelled = Engine::create(std::move(quiet));
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        // A name right after a label.
        {"联系人：张三，手机 13812345678。", "Person:Rule:张三;Phone:Rule:13812345678;"},
        // A whole cell of a tab-separated table under its name column, compound surnames included.
        // The staff numbers under 工号 are taken as well.
        {"工号\t姓名\t部门\n1002\t王芳\t财务部\n1003\t司马光明\t研发部\n",
         "OtherId:Rule:1002;Person:Rule:王芳;OtherId:Rule:1003;Person:Rule:司马光明;"},
        // Cells parted by ASCII commas or '|' (with spaces around) count as well.
        {"序号,姓名,性别,紧急联系人\n1,上官婉儿,女,上官明\n", "Person:Rule:上官婉儿;Person:Rule:上官明;"},
        {"| 序号 | 姓名 | 部门 |\n| 1 | 王芳 | 财务部 |\n", "Person:Rule:王芳;"},
        // So do the columns of a table aligned with spaces (text taken from a PDF).
        {"序号    姓名      部门\n1       司马光明  研发部\n2       上官婉儿  行政部\n",
         "Person:Rule:司马光明;Person:Rule:上官婉儿;"},
        // A common surname with a title where a word ends after it (交给苏总, 李经理来); 任 before a title
        // and a title that runs on into a word (王总经理) need the recogniser. 老 or 小 with a common
        // surname that no word runs into (和老周; not 养老金的).
        {"报表交给苏总，明天李经理来。任主任说。王总经理到了。通知小孙和老周。养老金的事。",
         "Person:Rule:苏总;Person:Rule:李经理;Person:Rule:小孙;Person:Rule:老周;"},
        // A name after a party of a contract, a department of one's own or a label's change of person.
        {"甲方：王建国\n出租方（甲方）：李建华\n对接人换成了钱多多。财务部黄建负责。",
         "Person:Rule:王建国;Person:Rule:李建华;Person:Rule:钱多多;Person:Rule:黄建;"},
        // A name the shape of its line gives away: a chat's speaker, the head of a numbered item.
        {"[2024-05-06 10:12] 俞倩：收到\n1. 钭立群完成了验收。\n",
         "Date:Rule:2024-05-06 10:12;Person:Rule:俞倩;Person:Rule:钭立群;"},
        // A name after a field label with its colon, after a label with its number.
        {"经办：贲瑞\n联系人1：公孙国强\n", "Person:Rule:贲瑞;Person:Rule:公孙国强;"},
        // The same written in traditional characters: a kinsman before the name, a numbered item.
        {"兒子 何樂軒\n1. 鄭志偉完成了驗收。\n", "Person:Rule:何樂軒;Person:Rule:鄭志偉;"},
        // A name before its own number, a padded one before a note in brackets.
        {"報名：追風 靳宇航 13981025517\n翻譯：邬  刚（英語）\n",
         "Person:Rule:靳宇航;Phone:Rule:13981025517;Person:Rule:邬  刚;"},
    };
    for (const Case& c : cases) {
        auto found = labelled.detect_with(c.text, true);
        ASSERT_TRUE(found) << c.text;
        EXPECT_EQ(texts(c.text, *found), c.expected) << c.text;
    }

    // A person in Latin letters is the rules' own business.
    auto silent = std::make_unique<ScriptedNer>();
    silent->script = [](const CharText&, std::vector<Span>&) -> Result<std::vector<Span>> {
        return std::vector<Span>{};
    };
    Engine en = Engine::create(std::move(silent));
    const std::string english = "Contact: Mr. John Smith, phone 13812345678";
    auto r2 = en.detect_with(english, true);
    ASSERT_TRUE(r2);
    auto r3 = rules_only.detect_with(english, true);
    ASSERT_TRUE(r3);
    EXPECT_EQ(texts(english, *r2), texts(english, *r3));
}

TEST(Engine, RuleOrganisationStartsAfterARecognisedPersonInsideIt) {
    struct Case {
        std::string text, person;
        bool recogniser_org;  // the recogniser also sees an organisation over the person
        std::string expected;
    };
    const std::vector<Case> cases = {
        // What stays of the organisation after the person is its suffix word alone: no name.
        {"南昌市交警支队杨子进支队长说", "杨子进", false, "Person:Ner:杨子进;"},
        {"国务院台湾事务办公室主任陈云林和海峡两岸关系协会", "陈云林", false,
         "Address:Rule:台湾事务办公室;Person:Rule:陈云林;Org:Rule:和海峡两岸关系协会;"},  // 主任陈云林
        // The recogniser reads the person as part of an organisation: the rule's organisation stays.
        {"南昌市交警支队杨子进支队长说", "杨子进", true, "Org:Rule:南昌市交警支队杨子进支队;"},
        // A person at the organisation's start is its name-giver, not a swallowed name.
        {"宋庆龄基金会", "宋庆龄", false, "Org:Rule:宋庆龄基金会;"},
        // Chars inside one shop's name read as a name, after neither a body nor a title: the name stays whole.
        {"北京和睦家康复诊所 处方笺", "家康", false, "Org:Rule:北京和睦家康复诊所;"},
    };
    for (const auto& c : cases) {
        auto ner = std::make_unique<ScriptedNer>();
        ner->script = [&](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
            std::vector<Span> out{find_in(t, c.person, Kind::Person)};
            if (c.recogniser_org) out.push_back(find_in(t, "南昌市交警支队杨子进支队", Kind::Org));
            return out;
        };
        Engine e = Engine::create(std::move(ner));
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r);
        EXPECT_EQ(texts(c.text, *r), c.expected) << c.text;
    }
}

TEST(Engine, RecognisedPersonsTakeTheNameFoundAtOtherPlaces) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::size_t, std::string>> persons;  // (occurrence of the word, word)
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Found whole twice, cut short once: the short one is completed.
        {"记者见到周振应。周振应老汉说好。周振应又说。",
         {{0, "周振应"}, {1, "周振"}, {2, "周振应"}},
         "Person:Ner:周振应;Person:Ner:周振应;Person:Ner:周振应;"},
        // The short form is found as often as the long one: each place keeps what it was given.
        {"记者见到周振应。周振说好。周振又说。",
         {{0, "周振应"}, {1, "周振"}, {2, "周振"}},
         "Person:Ner:周振应;Person:Ner:周振;Person:Ner:周振;"},
        // What is no letter at a recognised person's edges goes.
        {"健力宝队的李铁。北京队的张三", {{0, "李铁。"}, {0, "张三"}}, "Person:Ner:李铁;Person:Ner:张三;"},
        // A name read on into the conjunction before the next party ends before it; a name ending in
        // such a char before anything else keeps it.
        {"此前甲乙两人汤晨与被告人争执", {{0, "汤晨与"}}, "Person:Ner:汤晨;"},
        {"此前甲乙两人张和与李四争执", {{0, "张和"}}, "Person:Ner:张和;"},
        {"此前甲乙两人汤晨与路人争执", {{0, "汤晨与"}}, "Person:Ner:汤晨与;"},
        // A name cut one char short of the end of the line it stands alone on takes that char; with more
        // on its line it keeps what it was given.
        {"校友名录\n上官明哲\n现居杭州\n", {{0, "上官明"}}, "Person:Ner:上官明哲;"},
        {"校友名录\n  宁子墨 \n现居杭州\n", {{0, "宁子"}}, "Person:Ner:宁子墨;"},
        {"校友名录\n上官明哲等人\n", {{0, "上官明"}}, "Person:Ner:上官明;"},
    };
    for (const auto& c : cases) {
        auto ner = std::make_unique<ScriptedNer>();
        ner->script = [&](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
            std::vector<Span> out;
            for (const auto& [nth, word] : c.persons) {
                std::size_t b = t.text.find(word);
                for (std::size_t k = 0; k < nth && b != std::string_view::npos; ++k) b = t.text.find(word, b + 1);
                if (b != std::string_view::npos)
                    out.push_back({t.ch(b), t.ch(b + word.size()), Kind::Person, Source::Ner});
            }
            return out;
        };
        Engine e = Engine::create(std::move(ner));
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r);
        EXPECT_EQ(texts(c.text, *r), c.expected) << c.text;
    }
}

// A recognised name that leaves out the surname before it (a surname that is also a word, or the first
// char of a compound one) takes it where a word ends before the surname; never a char of a sentence
// before it, nor before a name that starts with a common surname of its own.
TEST(Engine, RecognisedPersonsTakeTheSurnameBeforeThem) {
    struct Case {
        std::string text, person, expected;
    };
    const std::vector<Case> cases = {
        {"本店服务员应晓梅当即报警", "晓梅", "Person:Ner:应晓梅;"},
        {"顾客敖登格日乐女士用餐", "登格日乐", "Person:Rule:敖登格日乐;"},  // the rules read it so too
        {"顾客长孙嘉懿来电", "孙嘉懿", "Person:Ner:长孙嘉懿;"},
        {"巡查：蒲光耀\n", "光耀", "Person:Ner:蒲光耀;"},
        {"他和晓梅一起去", "晓梅", "Person:Ner:晓梅;"},       // 和 of a sentence
        {"院长孙嘉懿讲话", "孙嘉懿", "Person:Rule:孙嘉懿;"},  // 院长, not 长孙
        {"员工向李明道歉", "李明", "Person:Ner:李明;"},       // a whole name already
        // a padded name read from its given name on: the lone surname before the padding, also in quotes
        {"  郝 明远  已到\n", "明远", "Person:Ner:郝 明远;"},
        {"{\"memo\": \"奚 梦瑶\", \"id\": 7}", "梦瑶", "Person:Ner:奚 梦瑶;"},
        {"已交王 明远", "明远", "Person:Ner:明远;"},  // the char before the blank ends no lone surname
    };
    for (const auto& c : cases) {
        auto ner = std::make_unique<ScriptedNer>();
        ner->script = [&](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
            std::vector<Span> out;
            if (const std::size_t b = t.text.find(c.person); b != std::string_view::npos)
                out.push_back({t.ch(b), t.ch(b + c.person.size()), Kind::Person, Source::Ner});
            return out;
        };
        Engine e = Engine::create(std::move(ner));
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r);
        EXPECT_EQ(texts(c.text, *r), c.expected) << c.text;
    }
}

// The value of a product field is a make or model, not a name, whatever the recogniser says.
TEST(Engine, RecognisedPersonsInProductFieldsAreDropped) {
    auto ner = std::make_unique<ScriptedNer>();
    ner->script = [](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
        std::vector<Span> out;
        for (std::size_t b = t.text.find("本田雅阁"); b != std::string_view::npos; b = t.text.find("本田雅阁", b + 1))
            out.push_back({t.ch(b), t.ch(b + std::string_view("本田雅阁").size()), Kind::Person, Source::Ner});
        return out;
    };
    Engine e = Engine::create(std::move(ner));
    const std::pair<std::string, std::string> cases[] = {
        {"品牌型号：本田雅阁\n车型: 本田雅阁", ""},
        {"联系人：本田雅阁", "Person:Ner:本田雅阁;"},
        {"品牌本田雅阁", "Person:Ner:本田雅阁;"},  // no field without its colon
    };
    for (const auto& [text, expected] : cases) {
        auto r = e.detect_with(text, true);
        ASSERT_TRUE(r) << r.error().full();
        EXPECT_EQ(texts(text, *r), expected) << text;
    }
}

TEST(Engine, ARecognisedPersonsGovernmentIsThePerson) {
    struct Case {
        std::string text;
        bool recogniser_org;  // the recogniser itself reads an organisation there
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"由于瓦杰帕伊政府宣扬威胁论", false, "Person:Ner:瓦杰帕伊;"},
        {"由于瓦杰帕伊政府宣扬威胁论", true, "Org:Rule:瓦杰帕伊政府;"},
    };
    for (const auto& c : cases) {
        auto ner = std::make_unique<ScriptedNer>();
        ner->script = [&](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
            std::vector<Span> out{find_in(t, "瓦杰帕伊", Kind::Person)};
            if (c.recogniser_org) out.push_back(find_in(t, "瓦杰帕伊政府", Kind::Org));
            return out;
        };
        Engine e = Engine::create(std::move(ner));
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r);
        EXPECT_EQ(texts(c.text, *r), c.expected) << c.recogniser_org;
    }
}

TEST(Engine, UncertainHitsThatLookLikeNoNameStayOut) {
    const std::string text = "报纸刊登了音乐家“谭盾”和阿芳的照片，电视网也播了，和平来了。";
    auto ner = std::make_unique<ScriptedNer>();
    ner->script = [](const CharText& t, std::vector<Span>& unsure) -> Result<std::vector<Span>> {
        unsure.push_back(find_in(t, "刊登", Kind::Person));    // no surname: an ordinary word
        unsure.push_back(find_in(t, "“谭盾", Kind::Person));   // a surname first; the quote mark goes
        unsure.push_back(find_in(t, "阿芳", Kind::Person));    // 阿 before a given name
        unsure.push_back(find_in(t, "，和平", Kind::Person));  // 和 is a common word char
        unsure.push_back(find_in(t, "播", Kind::Org));         // one char is no hit
        return std::vector<Span>{};
    };
    Engine e = Engine::create(std::move(ner));
    e.unsure_threshold = 0.1f;
    auto r = e.detect_with(text, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(texts(text, *r), "Person:Unsure:谭盾;Person:Unsure:阿芳;");
}

// The recogniser's hits lose punctuation at their edges: a person keeps only letters there, other
// kinds letters and digits; what is left is judged like any hit (本院 alone is no organisation).
TEST(Engine, RecognisedHitsLosePunctuationAtTheirEdges) {
    const std::string text = "本院予以支持。本院认为，李铁。住北京市朝阳区建国路88号。";
    auto ner = std::make_unique<ScriptedNer>();
    ner->script = [](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
        return std::vector<Span>{find_in(t, "。本院", Kind::Org), find_in(t, "李铁。", Kind::Person),
                                 find_in(t, "北京市朝阳区建国路88号。", Kind::Address)};
    };
    Engine e = Engine::create(std::move(ner));
    auto r = e.detect_with(text, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(texts(text, *r), "Person:Ner:李铁;Address:Rule:北京市朝阳区建国路88号;");
}

// A recogniser hit that ends with a field label's word is the label; no organisation, certain or
// uncertain, holds a demonstrative at its edge or is a meeting room; no hit cuts a Latin word ("Shi"
// of "Ship to").
TEST(Engine, RecognisedLabelsAndDemonstrativesAreNoHits) {
    const std::string text =
        "开户行\t招商银行\t银行卡号\t见附件\n苏州那家公司的对接人换成了王磊，这家公司也来了\nShip to Bob\n在5楼大会议室\n"
        "不动产单元号\t见附件";
    auto ner = std::make_unique<ScriptedNer>();
    ner->script = [](const CharText& t, std::vector<Span>& unsure) -> Result<std::vector<Span>> {
        unsure.push_back(find_in(t, "苏州那家", Kind::Org));
        unsure.push_back(find_in(t, "这家公司", Kind::Org));
        return std::vector<Span>{find_in(t, "银行卡号", Kind::Org),  find_in(t, "苏州那", Kind::Org),
                                 find_in(t, "王磊", Kind::Person),   find_in(t, "Shi", Kind::Person),
                                 find_in(t, "p to", Kind::Person),   find_in(t, "楼大会议室", Kind::Org),
                                 find_in(t, "单元号", Kind::Address)};
    };
    Engine e = Engine::create(std::move(ner));
    e.unsure_threshold = 0.1f;
    auto r = e.detect_with(text, true);
    ASSERT_TRUE(r) << r.error().full();
    // (the rules find 王磊 as well, after the label and its change of person)
    EXPECT_EQ(texts(text, *r), "Org:Rule:招商银行;Person:Rule:王磊;");
}

// A department of one's own that the recogniser cuts inside its first word (人力[资源部]) or reads
// with the verb before it ([联系人力资源部]) is no organisation; an organisation read with the verb
// before it starts after the verb, and one read with a description of the firm before its name after
// the description, which is no organisation of its own either.
TEST(Engine, RecognisedDepartmentsAndDescriptionsAreNoOrganisations) {
    const std::string firm = "装修由维修公司上海鑫源装饰工程有限公司负责，保洁由保洁公司华信物业管理有限公司负责。";
    auto reader = std::make_unique<ScriptedNer>();
    reader->script = [](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
        return std::vector<Span>{find_in(t, "维修公司", Kind::Org), find_in(t, "上海鑫源装饰工程有限公司", Kind::Org),
                                 find_in(t, "保洁公司华信物业管理有限公司", Kind::Org)};
    };
    Engine described = Engine::create(std::move(reader));
    auto d = described.detect_with(firm, true);
    ASSERT_TRUE(d) << d.error().full();
    EXPECT_EQ(texts(firm, *d), "Org:Rule:上海鑫源装饰工程有限公司;Org:Rule:华信物业管理有限公司;");

    const std::string text = "张三\t人力资源部\n联系人\t人力资源部\n请联系人力资源部处理。请联系鑫源装饰。";
    auto ner = std::make_unique<ScriptedNer>();
    ner->script = [](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
        auto nth = [&](std::string_view word, int n) {
            std::size_t at = t.text.find(word);
            for (int i = 0; i < n; ++i) at = t.text.find(word, at + 1);
            return Span{t.ch(at), t.ch(at + word.size()), Kind::Org, Source::Ner};
        };
        return std::vector<Span>{nth("资源部", 0), nth("力资源部", 1), find_in(t, "联系人力资源部", Kind::Org),
                                 find_in(t, "联系鑫源装饰", Kind::Org)};
    };
    Engine e = Engine::create(std::move(ner));
    auto r = e.detect_with(text, true);
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_EQ(texts(text, *r), "Org:Dict:鑫源装饰;");
}

// A recogniser person that holds a space between Chinese chars is parted there ("记者 马伟 通讯员"); a
// name spaced out char by char is still found whole on the compacted copy.
TEST(Engine, RecognisedPersonsArePartedAtSpacesBetweenChineseChars) {
    struct Case {
        std::string text, person, expected;
    };
    const std::vector<Case> cases = {
        {"本报讯（记者 马伟 通讯员 赵娜宁）", "马伟 通", "Person:Ner:马伟;Person:Rule:赵娜宁;"},
        {"本报讯（记者 马伟 通讯员 赵娜宁）", "赵娜宁", "Person:Rule:赵娜宁;"},
        {"张 三 的 电 话 是 1 3 8 1 2 3 4 5 6 7 8", "张 三", "Person:Rule:张 三;Phone:Rule:1 3 8 1 2 3 4 5 6 7 8;"},
    };
    for (const auto& c : cases) {
        auto ner = std::make_unique<ScriptedNer>();
        ner->script = [person = c.person](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
            return std::vector<Span>{find_in(t, person, Kind::Person)};
        };
        Engine e = Engine::create(std::move(ner));
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(texts(c.text, *r), c.expected) << c.text;
    }
}

TEST(Engine, RecogniserErrorsFailTheDetection) {
    auto ner = std::make_unique<ScriptedNer>();
    int calls = 0;
    ner->script = [&](const CharText&, std::vector<Span>&) -> Result<std::vector<Span>> {
        if (++calls == 2) return fail("模型运行失败");
        return std::vector<Span>{};
    };
    Engine e = Engine::create(std::move(ner));
    // The second call is the window around the closed-up blanks of the compacted copy.
    auto r = e.detect_with("张 三 的 电 话 号 码 是 多 少", true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "模型运行失败");
    EXPECT_EQ(calls, 2);
}

// A detection whose stop is requested ends with code Cancelled: asked before it starts, nothing runs;
// asked while the recogniser reads the text, the windows of the compacted copy are never read.
TEST(Engine, AStoppedDetectionEndsCancelled) {
    auto ner = std::make_unique<ScriptedNer>();
    std::stop_source source;
    ner->script = [&](const CharText&, std::vector<Span>&) -> Result<std::vector<Span>> {
        source.request_stop();
        return std::vector<Span>{};
    };
    auto* raw = ner.get();
    Engine e = Engine::create(std::move(ner));
    const std::string spaced = "张 三 的 电 话 号 码 是 多 少";

    std::stop_source before;
    before.request_stop();
    auto r = e.detect_with(spaced, true, before.get_token());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), Error::Code::Cancelled);
    EXPECT_TRUE(raw->seen.empty());

    r = e.detect_with(spaced, true, source.get_token());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), Error::Code::Cancelled);
    EXPECT_EQ(raw->seen, std::vector<std::string>{spaced});

    // The next detection, not stopped, runs whole.
    r = e.detect_with(spaced, true);
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_EQ(raw->seen.size(), 3u);
}

TEST(Engine, CompactedHitsLandOnTheOriginalCharacters) {
    std::string spaced = "张 三 的 电 话 是 1 3 8 1 2 3 4 5 6 7 8";
    Engine e = Engine::create();
    auto r = e.detect_with(spaced, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(texts(spaced, *r), "Person:Rule:张 三;Phone:Rule:1 3 8 1 2 3 4 5 6 7 8;");

    std::string wrapped = "本人联系电话138 1234\n5678，请回电。";
    auto w = e.detect_with(wrapped, true);
    ASSERT_TRUE(w);
    EXPECT_EQ(texts(wrapped, *w), "Phone:Rule:138 1234\n5678;");

    // Without compaction the wrapped number is not joined.
    auto n = e.detect_with(wrapped, false);
    ASSERT_TRUE(n);
    EXPECT_EQ(texts(wrapped, *n).find("138 1234\n5678"), std::string::npos);
}

// An address as a PDF text layer gives it: blanks between ideographs and digits (the line before the
// wrap has several), wrapped inside the city name, the room number set apart from its unit. Found
// whole, and so masked whole.
TEST(Engine, AnAddressOfAPdfTextLayerIsFoundWhole) {
    const std::string text =
        "承租方（乙方）：周晓梅，身份证号 440305198807152348，手机 18676543210，住址广东省深圳\n"
        "市南山区科技园南路 18 号海岸大厦 2501 室。";
    Engine e = Engine::create();
    auto r = e.detect_with(text, true);
    ASSERT_TRUE(r);
    EXPECT_NE(texts(text, *r).find("Address:Rule:广东省深圳\n市南山区科技园南路 18 号海岸大厦 2501 室;"),
              std::string::npos)
        << texts(text, *r);
    mask::Mapping mapping;
    const std::string masked = mask::mask(text, *r, mapping);
    EXPECT_TRUE(masked.ends_with("住址[地址1]。")) << masked;
    for (const char* part : {"深圳", "南路", "海岸大厦", "2501", "室"})
        EXPECT_EQ(masked.find(part), std::string::npos) << part << ": " << masked;
}

// A room number wrapped alone onto the next line of a row of columns (a PDF's form) stays with the
// address whose building or entrance ends the line; a number after a street's house number, a short
// number, or digits that go on with more text are no room.
TEST(Engine, ARoomWrappedAloneStaysWithItsAddress) {
    const std::string row = "联系人：房晓\t电话：13912345678\t住址：";
    struct Case {
        std::string text;
        std::string address;  // the address hit
    };
    const std::vector<Case> cases = {
        {row + "青岛市崂山区香港东路195号9号楼1单元\n2302\n备注：无", "青岛市崂山区香港东路195号9号楼1单元\n2302"},
        {row + "杭州市西湖区文三路90号3栋\n1502\n", "杭州市西湖区文三路90号3栋\n1502"},
        {row + "杭州市西湖区文三路90号\n1502\n", "杭州市西湖区文三路90号"},
        {row + "杭州市西湖区文三路90号3栋\n15\n", "杭州市西湖区文三路90号3栋"},
        {row + "杭州市西湖区文三路90号3栋\n1502 人参加\n", "杭州市西湖区文三路90号3栋"},
    };
    Engine e = Engine::create();
    for (const auto& c : cases) {
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r) << c.text;
        const std::string got = texts(c.text, *r);
        EXPECT_NE(got.find("Address:Rule:" + c.address + ";"), std::string::npos) << got;
    }
}

// A number that ends its line is not joined with the next line's digits: no hit reaches over the
// break, and masking every hit keeps the break and the house or table number after it.
TEST(Engine, NumbersAtALineEndStayOffTheNextLine) {
    struct Case {
        std::string text, tail;
    };
    const std::vector<Case> cases = {
        {"电话13812345678\n2号楼", "\n2号楼"},
        {"退款-￥300\n3", "\n3"},
    };
    for (const auto& c : cases) {
        Engine e = Engine::create();
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(texts(c.text, *r).find('\n'), std::string::npos) << texts(c.text, *r);
        mask::Mapping mapping;
        EXPECT_TRUE(mask::mask(c.text, *r, mapping).ends_with(c.tail)) << mask::mask(c.text, *r, mapping);
    }
    Engine e = Engine::create();
    auto phone = e.detect_with("电话13812345678\n2号楼", true);
    ASSERT_TRUE(phone);
    EXPECT_EQ(texts("电话13812345678\n2号楼", *phone), "Phone:Rule:13812345678;");
}

// Compaction joins a line with a next line that starts with a letter or a Chinese char. A hit found on
// the joined copy keeps a wrapped continuation (an address's digits or place word after the break) but
// never runs on into the next line's label, sentence or first word, and no hit ends on a line break.
TEST(Engine, HitsOfJoinedLinesStopWhereTheValueEnds) {
    struct Case {
        std::string text;
        Kind kind;
        std::vector<std::string> hits;
    };
    const std::vector<Case> cases = {
        {"住址：北京市海淀区望京街307号龙湖花园2403室\n承租方（乙方）：周明",
         Kind::Address,
         {"北京市海淀区望京街307号龙湖花园2403室"}},
        {"住址：云南省昆明市五华区桥东街道九村1组63号\n根据《中华人民共和国民法典》及有关法律法规的规定，甲乙双方",
         Kind::Address,
         {"云南省昆明市五华区桥东街道九村1组63号"}},
        {"住址：北京市海淀区望京街307号龙湖\n花园2403室", Kind::Address, {"北京市海淀区望京街307号龙湖\n花园2403室"}},
        {"联系地址：广州市天河区天河北路233号中信广场\n5201室，电话020-12345678",
         Kind::Address,
         {"广州市天河区天河北路233号中信广场\n5201室"}},
        {"Email: w.clark@example.com\nSubject: Re: Agreement", Kind::Email, {"w.clark@example.com"}},
        {"2018-08-17\t15,200.00\n2\t周波泽", Kind::Number, {"15,200.00"}},
        {"本人联系电话138 1234\n5678，请回电。", Kind::Phone, {"138 1234\n5678"}},
        {"本判决为终审判决。\n审判员　郝海\n二〇二三年七月十八日", Kind::Person, {"郝海"}},
        {"签订日期：2024-09-29\n北京市朝阳区人民法院\n民事判决书", Kind::Org, {"北京市朝阳区人民法院"}},
        {"关于印发《加强安全生产工作的意见》的通知\n人社部发〔2025〕200号\n各区人民政府：",
         Kind::DocNo,
         {"人社部发〔2025〕200号"}},
        {"关于印发《加强安全生产工作的意见》的通知\n人社部发〔2025〕200号\n各区人民政府：", Kind::Org, {}},
        {"参会人员：王建振、郭晗琳、何新\n一、会议内容", Kind::Person, {"王建振", "郭晗琳", "何新"}},
        // A name ending a short line (a signature, a list) does not take in the next line's first char,
        // nor a name found on the next line; one wrapped in a line of running text still joins.
        {"本判决为终审判决。\n书记员　范逸\n采购合同", Kind::Person, {"范逸"}},
        {"参会人员：何新晨、李明\n何新晨提出了新的方案。", Kind::Person, {"何新晨", "李明", "何新晨"}},
        {"经双方友好协商一致，本合同由甲方委托代理人王小\n明于今日签署。", Kind::Person, {"王小\n明"}},
        // A field's value ends at its line, a long one too: the next line's sentence is no part of the name.
        {"班主任：殳丽萍老师    副班主任：居然\n本学期期中考试成绩中，以下同学进步明显",
         Kind::Person,
         {"殳丽萍", "居然"}},
        {"签订日期：2022-11-30\n个人简历", Kind::Number, {}},
        {"Best regards,\nElizabeth Brown\nSilverline Logistics Co., Ltd.\nTel: +852 2176 1234",
         Kind::Org,
         {"Silverline Logistics Co., Ltd."}},
        // A column of departments pasted from a sheet is no name wrapped over its lines.
        {"部门\n人力资源部\n客户服务部\n财务部", Kind::Org, {}},
        {"部门\n华信科技有限公司", Kind::Org, {"华信科技有限公司"}},
        // A line of Latin letters (a heading, a title) before a Chinese one, or a name the first pass
        // found whole on the next line: no name wrapped.
        {"寄件人 Shipper\n公司 Company：宁波甬扬进出口贸易有限公司", Kind::Org, {"宁波甬扬进出口贸易有限公司"}},
        {"Mr. Daniel Whitfield\nProcurement Manager\nArdent Tooling Ltd.", Kind::Org, {"Ardent Tooling Ltd."}},
        {"期望城市：深圳市\n\n济南汇智新能源有限公司", Kind::Org, {"济南汇智新能源有限公司"}},
        // A city alone before the break is the name's own, unless the name starts with a city of its own.
        {"工作单位：遵义市\n黔北春晖酒店有限公司\n住址：", Kind::Org, {"遵义市\n黔北春晖酒店有限公司"}},
        {"期望城市：深圳市\n济南汇智新能源有限公司", Kind::Org, {"济南汇智新能源有限公司"}},
        {"客服主管 | 华东区\n恒泰物流有限公司", Kind::Org, {"恒泰物流有限公司"}},  // no field's value
    };
    Engine e = Engine::create();
    for (const auto& c : cases) {
        auto r = e.detect_with(c.text, true);
        ASSERT_TRUE(r) << c.text;
        std::vector<std::string> hits;
        const CharText t(c.text);
        for (const Span& s : *r)
            if (s.kind == c.kind) hits.push_back(t.slice(s.start, s.end));
        EXPECT_EQ(hits, c.hits) << c.text;
    }
}

// A recogniser hit of the joined copy ends at the break when the next line starts with a label.
TEST(Engine, JoinedRecogniserHitsStopBeforeTheNextLinesLabel) {
    auto ner = std::make_unique<ScriptedNer>();
    ner->script = [](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
        return std::vector<Span>{find_in(t, "青禾阳光车", Kind::Org), find_in(t, "上海华东贸易", Kind::Org)};
    };
    Engine e = Engine::create(std::move(ner));
    const std::string text = "品牌型号：青禾阳光\n车辆识别代号（VIN）：——\n供应商为上海华东\n贸易的分公司";
    auto r = e.detect_with(text, true);
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_EQ(texts(text, *r), "Org:Dict:青禾阳光;Org:Ner:上海华东\n贸易;");
}

TEST(Engine, RecogniserWindowsAroundCompactionOnly) {
    auto ner = std::make_unique<ScriptedNer>();
    ner->script = [](const CharText& t, std::vector<Span>&) -> Result<std::vector<Span>> {
        return std::vector<Span>{find_in(t, "玄黄", Kind::Person)};
    };
    auto* raw = ner.get();
    Engine e = Engine::create(std::move(ner));
    std::string text = std::string(100, 'x') + "天 地 玄 黄 宇 宙" + std::string(100, 'y');
    auto r = e.detect_with(text, true);
    ASSERT_TRUE(r);
    ASSERT_EQ(raw->seen.size(), 2u);
    EXPECT_EQ(raw->seen[0], text);
    // One merged window: from 60 chars before the first closed-up blank (before 地, copy position
    // 101) to 60 chars after the last (before 宙, copy position 105).
    EXPECT_EQ(CharText(raw->seen[1]).size(), 60u + 4 + 60u);
    // The window's hit maps back over the blank it closed up.
    EXPECT_EQ(texts(text, *r), "Person:Ner:玄 黄;");
}

TEST(UserPatterns, CheckPatternMessages) {
    struct Case {
        std::string pattern;
        std::string message;  // "" = accepted
    };
    const std::vector<Case> cases = {
        {"", "这条规则能匹配空内容，请写得具体一些"},
        {"a?", "这条规则能匹配空内容，请写得具体一些"},
        {"(abc", "写法有误：左括号「(」没有配对的右括号「)」，请补上或删掉；要匹配括号本身请写成 \\("},
        {"(?=x)y",
         "写法有误：不支持前后查找 (?=…)、(?<=…) 这类写法：把前后的文字直接写进规则，再用括号圈出要替换的部分，比如 合同号[:：](\\S+)"},
        {".+", "这条规则太宽泛，会把大段普通文字也替换掉"},
        {"(.+)", "这条规则太宽泛，会把大段普通文字也替换掉"},  // breadth of the whole match
        {"\\S+", ""},                                          // first match: exactly 14 chars
        {"\\d+", ""},
    };
    for (const auto& c : cases) {
        auto r = check_pattern(c.pattern);
        EXPECT_EQ(r ? std::string() : r.error(), c.message) << c.pattern;
    }
}

// A pattern that does not compile is explained in Chinese, with how to write it instead; the regular
// expression library's English never reaches the user.
TEST(UserPatterns, CompileErrorsAreExplainedInChinese) {
    struct Case {
        std::string pattern;
        std::string advice;  // after "写法有误："
    };
    const std::vector<Case> cases = {
        {"合同号)", "右括号「)」前面没有配对的左括号「(」；要匹配括号本身请写成 \\)"},
        {"[0-9", "方括号「[」没有配对的「]」；要匹配方括号本身请写成 \\["},
        {"[9-0]", "方括号里的范围要从小写到大，比如 [0-9]、[a-z]"},
        {"GH-\\d{6", "次数的花括号没写完，应写成 {6} 或 {2,6} 这样"},
        {"GH-\\d{6,2}", "花括号里的次数要从小写到大，比如 {2,6}"},
        {"GH-\\d{99999}", "花括号里的次数太大，请写小一些，比如 {2,20}"},
        {"*号", "「*」「+」「?」或 {n} 前面缺少要重复的内容；要匹配这些符号本身请在前面加反斜杠，比如 \\+"},
        {"(编号)\\1", "不支持 \\1 这样的反向引用，请直接写出要匹配的内容"},
        {"\\p{Hanzi}+", "\\p{…} 里的名称不认识，汉字请写 \\p{Han}"},
        {"\\q",
         "反斜杠后面的写法不认识。常用的有 \\d（数字）、\\s（空白）、\\w（字母或数字）；要匹配符号本身请在它前面加反斜杠"},
        {"号码\\", "末尾的反斜杠「\\」后面少了字符；要匹配反斜杠本身请写成 \\\\"},
        {"(?z)abc", "(?…) 里的选项不认识，可以用的有 i（不分大小写）、m、s、x"},
        {"(?:(?:\\w{50}){400}){50}", "这条规则展开后太大（次数写得太多），请写得简单一些"},
    };
    for (const auto& c : cases) {
        auto r = check_pattern(c.pattern);
        ASSERT_FALSE(r) << c.pattern;
        EXPECT_EQ(r.error(), "写法有误：" + c.advice) << c.pattern;
    }
}

TEST(UserPatterns, TestPatternAndRuleInstallation) {
    std::string sample;
    for (int i = 0; i < 60; ++i) sample += "编号" + std::to_string(1000 + i) + "，";
    auto listed = test_pattern("编号(\\d+)", sample);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 50u);
    EXPECT_EQ(listed->front(), "1000");
    EXPECT_EQ(test_pattern("", "x").error(), "这条规则能匹配空内容，请写得具体一些");

    Engine e = Engine::create();
    auto rejected = e.set_custom_rules({{"\\d{6}", Kind::OtherId},
                                        {"(bad", Kind::Custom},
                                        {"   ", Kind::Custom},
                                        {"", Kind::Custom},
                                        {"[A-Z]{3}", Kind::Custom}});
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].index, 1u);
    EXPECT_EQ(e.custom_rules.size(), 2u);
    EXPECT_TRUE(e.set_custom_rules({}).empty());
    EXPECT_TRUE(e.custom_rules.empty());
}

TEST(UserPatterns, APatternThatGivesUpOnTheSampleIsReported) {
    // Catastrophic backtracking hits the match limit: the search would silently miss hits, so trying
    // the pattern on a sample says so instead of listing nothing.
    std::string sample(40, 'a');
    sample += 'b';
    EXPECT_EQ(test_pattern("(a+)+$", sample).error(), "这条规则的写法让匹配计算量过大，请写得简单一些");
    EXPECT_TRUE(check_pattern("(a+)+$").has_value());  // the fixed breadth sample holds no run of a's
    auto ordinary = test_pattern("a+b", sample);
    ASSERT_TRUE(ordinary);
    EXPECT_EQ(*ordinary, std::vector<std::string>{sample});
}

TEST(UserPatterns, MigrateDisabledSwitchesRegionOffOnce) {
    std::vector<Kind> disabled{Kind::Date}, known{Kind::Date, Kind::Person};
    EXPECT_TRUE(migrate_disabled(disabled, known));
    EXPECT_EQ(disabled, (std::vector<Kind>{Kind::Date, Kind::Region}));
    EXPECT_EQ(known.back(), Kind::Region);
    EXPECT_FALSE(migrate_disabled(disabled, known));
    // A user who switched Region back on keeps it on.
    disabled = {};
    EXPECT_FALSE(migrate_disabled(disabled, known));
    EXPECT_TRUE(disabled.empty());
}

// Engines on several threads at once (a batch's workers) find exactly what one engine finds alone:
// the detectors share only what they build once and keep their working state per thread.
TEST(Engine, EnginesOnSeveralThreadsFindWhatOneFindsAlone) {
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i) texts.push_back(bench::generate_corpus(12'000, 500 + i));
    std::vector<std::vector<Span>> alone;
    {
        Engine engine = Engine::create();
        for (const auto& t : texts) alone.push_back(engine.detect_with(t, true).value());
    }
    std::vector<std::vector<Span>> together(texts.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t w = 0; w < 4; ++w)
            threads.emplace_back([&, w] {
                Engine engine = Engine::create();
                for (std::size_t i = w; i < texts.size(); i += 4)
                    together[i] = engine.detect_with(texts[i], true).value();
            });
    }
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(together[i], alone[i]) << "text " << i;
}

}  // namespace
