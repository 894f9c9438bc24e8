// Chinese person names: the word lists, push_person and the five name patterns.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "list_checks.h"
#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "quorl/regex.h"
#include "quorl/rules.h"
#include "quorl/utf8.h"
#include "detect/detectors.h"
#include "rules/passes.h"
#include "rules/persons_lists.h"

namespace {

using namespace quorl;

std::size_t char_count(std::string_view s) { return utf8::decode(s).size(); }

// The texts of the spans a pass finds, ordered by position (repeats kept).
std::vector<std::string> found(void (*pass)(const CharText&, rules::Spans&), const std::string& text) {
    return pass_test::run_texts(pass, text, Kind::Person, pass_test::Order::Position);
}

TEST(PersonLists, WordsAreWellFormed) {
    using list_checks::expect_words;
    using list_checks::split;
    const auto surnames = split(rules::persons::SURNAMES);
    expect_words("SURNAMES", surnames, {.min_chars = 1, .max_chars = 2});
    // The compound surnames come first: the first matching alternative wins, and 欧阳 must not be
    // taken as 欧 followed by a given name.
    const auto first_single =
        std::find_if(surnames.begin(), surnames.end(), [](std::string_view s) { return char_count(s) == 1; });
    EXPECT_NE(first_single, surnames.begin());
    for (auto it = first_single; it != surnames.end(); ++it) EXPECT_EQ(char_count(*it), 1u) << *it;
    const std::set<std::string_view> singles(first_single, surnames.end());

    const auto common = split(rules::persons::COMMON_SURNAMES);
    expect_words("COMMON_SURNAMES", common, {.max_chars = 1});
    for (auto c : common) EXPECT_TRUE(singles.contains(c)) << c;

    list_checks::expect_chars("AMBIGUOUS_SURNAMES", rules::AMBIGUOUS_SURNAMES);
    for (char32_t c : rules::AMBIGUOUS_SURNAMES) EXPECT_TRUE(rules::is_surname(c)) << utf8::encode(c);

    // The weak surnames are the surnames without the ambiguous single chars, in the same order.
    std::vector<std::string_view> weak_expected;
    for (auto s : surnames) {
        const auto cs = utf8::decode(s);
        if (!(cs.size() == 1 && chars::in_set(cs[0], rules::AMBIGUOUS_SURNAMES))) weak_expected.push_back(s);
    }
    EXPECT_EQ(split(rules::persons::weak_surnames()), weak_expected);

    expect_words("NAME_STOP_WORDS", split(rules::NAME_STOP_WORDS), {.min_chars = 2, .max_chars = 2});
    expect_words("LABELS", split(rules::persons::LABELS));
    expect_words("ROLES", split(rules::persons::ROLES));
    expect_words("CUES", split(rules::persons::CUES), {.han = false});  // reach, contact, cc一下
    // AFTER_NAME holds one pattern alternative (在…[路街道号]).
    expect_words("AFTER_NAME", split(rules::persons::AFTER_NAME), {.han = false});
    list_checks::expect_chars("VERB_CHARS", rules::VERB_CHARS);
    list_checks::expect_chars("APPOINTMENT_CHARS", rules::persons::APPOINTMENT_CHARS);
    list_checks::expect_chars("FUNCTION_CHARS", rules::persons::FUNCTION_CHARS);
    list_checks::expect_chars("WORDS_AFTER_LAO_XIAO", rules::persons::WORDS_AFTER_LAO_XIAO);
    list_checks::expect_chars("AFTER_ZONG", rules::persons::AFTER_ZONG);
    list_checks::expect_chars("AFTER_GONG", rules::persons::AFTER_GONG);
}

TEST(PersonLists, GivenCharExcludesEveryListedChar) {
    const std::string excluded =
        std::string(rules::persons::GIVEN_CHAR_EXCLUDED_WORDS) + std::string(rules::persons::GIVEN_CHAR_EXCLUDED_ITEMS);
    ASSERT_TRUE(utf8::is_valid(excluded));
    const Regex given = *Regex::compile("^" + rules::persons::given_char() + "$");
    for (char32_t c : utf8::decode(excluded)) EXPECT_FALSE(given.is_match(utf8::encode(c))) << utf8::encode(c);
    for (std::string_view ok : {"明", "伟", "娜"}) EXPECT_TRUE(given.is_match(ok)) << ok;
}

TEST(PersonLists, IsSurnameTakesSingleCharsOnly) {
    EXPECT_TRUE(rules::is_surname(U'王'));
    EXPECT_TRUE(rules::is_surname(U'欧'));   // a single-char surname of its own
    EXPECT_TRUE(rules::is_surname(U'邸'));   // the last entry
    EXPECT_FALSE(rules::is_surname(U'阳'));  // only the second char of 欧阳
    EXPECT_FALSE(rules::is_surname(U'的'));
}

TEST(PushPerson, RejectsCommonWords) {
    struct Case {
        std::string text;
        std::size_t start, end;
        bool pushed;
    };
    const std::vector<Case> cases = {
        {"张三", 0, 2, true},    {"公开信", 0, 3, false},  // starts with a stop word
        {"和平", 0, 2, false},   {"应给予", 0, 3, false},  // ambiguous surname + verb char
        {"和被告", 0, 3, false}, {"于某", 0, 2, true},     // ambiguous surname, but no verb char after it
        {"应", 0, 1, true},                                // one char: the verb test needs two
        {"每周杰", 1, 3, false},                           // 周 glued to 每
        {"成绩报", 0, 3, false}, {"高度", 0, 2, false},    // words of a form's fields and measures
        {"张周杰", 1, 3, true},  {"张三", 1, 1, false},    // empty range
        {"张三", 1, 5, false},                             // past the end
        {"司法所", 0, 3, false}, {"工商局", 0, 3, false},  // an office's name
        {"李文科", 0, 3, true},
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        std::vector<Span> out;
        rules::push_person(t, out, c.start, c.end);
        ASSERT_EQ(out.size(), c.pushed ? 1u : 0u) << c.text;
        if (c.pushed) {
            EXPECT_EQ(out[0], (Span{c.start, c.end, Kind::Person, Source::Rule})) << c.text;
        }
    }
}

TEST(PersonNames, LabelsRolesAndFollowingItems) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"姓名：张三", {"张三"}},
        {"姓名张三丰", {"张三丰"}},  // two given chars when possible
        {"联系人：张三，电话13812345678", {"张三"}},
        {"联系人：公司负责", {}},  // the candidate starts with 公司
        {"患者于某", {}},          // 于 is not a surname after a role word
        {"患者王某", {"王某"}},
        {"转给司马迁", {"司马迁"}},              // compound surnames after a cue word
        {"王小明的电话", {"王小明", "小明"}},    // Q, and T over 小明 inside it
        {"张三在人民路", {"张三"}},              // 在 … 路
        {"请联系欧阳娜娜的手机", {"欧阳娜娜"}},  // P2 and Q: one range once
        // A verb of what the person is asked to do is no part of the name.
        {"请联系张三处理", {"张三"}},
        {"经办人：李明办理", {"李明"}},
        {"联系人：王建国负责", {"王建国"}},
        {"找赵六签字确认", {"赵六"}},
        {"请联系王建国家里", {"王建国"}},  // 国家 is a word, but no verb of a request
        {"长孙明的电话", {"孙明"}},        // Q keeps the last two chars of a three-char group led by 长孙
        {"今天天气很好", {}},
        // The signers of reports, slides and forms.
        {"汇报人：孙浩然 13812345678", {"孙浩然"}},
        {"主讲人 彭雪莹\n制表人：吴敏", {"彭雪莹", "吴敏"}},
        {"审核人员到场后记录人员签到", {}},  // 员 is no surname
        // Court roles, also spread out with spaces as in a judgment's signature block.
        {"审判员：黄然鹏", {"黄然鹏"}},
        {"审　判　长　王建国\n书　记　员　钱多多", {"王建国", "钱多多"}},
        {"被执行人：孙悟明", {"孙悟明"}},
        {"辩护人周大伟，某律师事务所律师", {"周大伟"}},
        {"书记员的职责", {}},
        // A two-char name spaced out to three chars' width at the end of its line.
        {"审判员　　林　静\n书记员　　潘雨晴", {"林　静", "潘雨晴"}},
        {"审　判　长　　王　磊", {"王　磊"}},
        {"审判员林　静说", {"林　静"}},  // padded in running text after the role: the one given char
    };
    for (const auto& c : cases) EXPECT_EQ(found(rules::person_names, c.text), c.expected) << c.text;
}

// Names after the parties of a contract, after a department of one's own organisation, and after a
// label with a change of person. A party or a department is as often followed by a company or a plain
// word, so the name must end its word there.
TEST(PersonNames, PartiesDepartmentsAndChangesOfPerson) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"甲方：王建国", {"王建国"}},
        {"出租方（甲方）：王建国", {"王建国"}},
        {"乙方（签字）：李四\n", {"李四"}},
        {"乙方（签字/盖章）：侯英\n", {"侯英"}},
        {"借款人（乙方）：安磊，女", {"安磊"}},
        {"劳动者（乙方）：吴正伟", {"吴正伟"}},  // the party in brackets after another word
        {"卖方签字：高海阳　　买方签字：殷悦", {"高海阳", "殷悦"}},
        {"甲方：王芳女士", {"王芳"}},
        {"甲方：金山软件", {}},  // the word goes on: a company
        {"乙方：华信科技有限公司", {}},
        {"甲方于每月17日支付", {}},  // no colon: the party is a word of the sentence
        {"普通合伙人：某某投资公司（委派代表：仉文博）", {"仉文博"}},
        {"第三者：龚晓峰  电话：15158190000", {"龚晓峰"}},
        {"第三者责任险：保额100万元", {}},
        {"授权代表：金山软件", {}},
        {"前台：阚小蕾   夜审：翁家明\n", {"阚小蕾", "翁家明"}},
        {"购买方\n  名    称：漆雕宏图\n", {"漆雕宏图"}},  // a buyer's name field spaced to line up its block
        {"财务部黄建", {"黄建"}},
        {"财务部黄建负责报销", {"黄建"}},
        {"自即日起，人力资源部张洋洋（工号：B729）", {"张洋洋"}},
        {"运维部老马处理", {"老马"}},
        {"销售部周一开会", {}},  // a stop word
        {"技术部高级工程师", {}},
        {"全部高达", {}},  // no department ends before it
        {"对接人换成了钱多多", {"钱多多"}},
        {"负责人改为张三。", {"张三"}},
        {"患者周岁47，既往体健", {}},  // an age word, not a name
    };
    for (const auto& c : cases) EXPECT_EQ(found(rules::person_names, c.text), c.expected) << c.text;
}

TEST(PersonNames, TitlesAndFormsOfAddress) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"李先生", {"李先生"}},  // T2, then T's short titles: one range once
        {"欧阳女士", {"欧阳女士"}},
        {"老王说", {"老王"}},
        {"老师说", {}},  // 师 is a surname, but 老师 is a word
        {"小区门口", {}},
        {"我找小王", {"小王"}},    // 小王 at the end of the text
        {"老欧阳说", {"老欧阳"}},  // the whole compound surname
        {"小司马来了", {"小司马"}},
        {"王总", {"王总"}},
        {"王总额", {}},
        {"王董事", {}},
        {"王董事长", {}},  // 王董 wins over 王董事长, then 事 drops it
        {"王工", {"王工"}},
        {"王工作", {}},
        {"时任局长", {}},  // the 任 of 时任 is a verb
        {"任局长", {"任局长"}},
        {"公司董事长", {}},  // 司 glued to 公
        // A surname char at one end of a common word is that word, not a name.
        {"国家主席今天发表讲话", {}},
        {"中国国家主席", {}},
        {"本报温哥华电", {}},
        {"大家主任好", {}},
        {"中国医生", {}},
        {"家主任说", {"家主任"}},  // no word around it: still a name and title
        {"温哥说", {"温哥"}},
        // Each title match extends over the list after it (the pattern finds the later names again).
        {"王总、李总、张总", {"王总", "李总", "张总"}},
        {"王总、李经理", {"王总", "李经理"}},
        {"张局长、李局长、王处长", {"张局长", "李局长", "王处长"}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(rules::person_names, c.text), c.expected) << c.text;
}

// A form of address names a person on its own (the recogniser need not share it): a common surname with
// its titles, 老 or 小 with one, or any surname that is no word's char with a title where a word ends
// before it; inside a word (语文老师, 副校长) or with the verb 任 (任主任) it is none.
TEST(PersonNames, FormsOfAddressNameAPersonOnTheirOwn) {
    struct Case {
        std::string text, name;
        bool named;
    };
    const std::vector<Case> cases = {
        {"交给苏总", "苏总", true},       {"把单师傅叫来", "单师傅", true}, {"找冉老师说", "冉老师", true},
        {"闵医生：好的", "闵医生", true}, {"语文老师说", "文老师", false},  {"任主任说", "任主任", false},
        {"单师傅签字", "单师傅", false},  // the value runs on
        {"养老金的事", "老金", false},
    };
    for (const auto& c : cases) {
        const CharText t(c.text);
        const auto all = utf8::decode(c.text), part = utf8::decode(c.name);
        const auto at =
            static_cast<std::size_t>(std::search(all.begin(), all.end(), part.begin(), part.end()) - all.begin());
        EXPECT_EQ(rules::is_form_of_address(t, at, at + part.size()), c.named) << c.text;
    }
}

// The title patterns are searched only near their title words; a name at the very start or end of
// the text, or titles packed closely together, must come out as they would from a whole-text search.
TEST(PersonNames, WindowsAtTextEdgesAndDenseTitles) {
    EXPECT_EQ(found(rules::person_names, "欧阳先生"), (std::vector<std::string>{"欧阳先生"}));
    EXPECT_EQ(found(rules::person_names, "见王总"), (std::vector<std::string>{"王总"}));
    EXPECT_EQ(found(rules::person_names, "王总李总张总赵总"),
              (std::vector<std::string>{"王总", "李总", "张总", "赵总"}));
    EXPECT_EQ(found(rules::person_names, "老王、老李"), (std::vector<std::string>{"老王", "老李"}));
}

}  // namespace

namespace {

// A title after a whole name whose last char is also a surname: the span covers the whole name, never
// just its last char plus the title, which would leave the rest of the name visible.
TEST(PersonNames, TitleAfterAWholeNameCoversTheName) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"经理王建国先生", {"王建国", "王建国先生"}},  // the name after the post, then with the title
        {"由王建国经理负责", {"王建国经理"}},
        {"王国先生", {"王国先生"}},
        {"这位王先生", {"王先生"}},                  // 位 is no surname
        {"公司李先生来电", {"李先生"}},              // 公 is an ambiguous surname and 公司 a word
        {"和李先生说", {"李先生"}},                  // 和 is an ambiguous surname
        {"王总李总张总", {"王总", "李总", "张总"}},  // 总 belongs to the name before
    };
    for (const auto& c : cases) EXPECT_EQ(found(quorl::rules::person_names, c.text), c.expected) << c.text;
}

}  // namespace

namespace {

struct NameCase {
    std::string text;
    std::vector<std::string> expected;
};

void expect_names(const std::vector<NameCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(found(quorl::rules::person_names, c.text), c.expected) << c.text;
}

// A name after a label is taken whatever its surname: the rare single ones and every compound one, each
// with its whole given name; a surname that is also a common word only where a colon or a TAB makes the
// value a field's; a transliterated name whole, whatever its length.
TEST(PersonNames, AnySurnameAfterALabel) {
    expect_names({
        {"姓名：笪文远", {"笪文远"}},
        {"借款人：冼志明，男", {"冼志明"}},
        {"联系人：逄丽丽 13900000000", {"逄丽丽"}},
        {"申请人：禚海", {"禚海"}},
        {"姓名：鲜于晓光", {"鲜于晓光"}},  // a compound surname takes two given chars
        {"委托人：赫连明\n", {"赫连明"}},
        {"担保人：司空云\n", {"司空云"}},  // a compound surname that is also a word, in a field
        {"家长：区雨桐\n", {"区雨桐"}},    // a single one
        {"姓名\t门小雪\n", {"门小雪"}},
        {"职业：会计    年收入：20万元", {}},  // after a blank the next field's label may stand
        {"受益人：法定", {}},
        {"监护人：母亲", {}},
        // Transliterated names after a label are the whole field's value.
        {"姓名：阿卜杜热西提", {"阿卜杜热西提"}},
        {"联系人：其其格 电话", {"其其格"}},
        {"监护人：买买提·吐尔逊（父亲）", {"买买提·吐尔逊"}},
        {"姓名：塔娜", {"塔娜"}},
        {"姓名：扎西顿珠性别：男", {"扎西顿珠"}},  // the value ends where the next label starts
        // Surnames of the full tables: rare single ones and compound ones, and word-like ones in a field.
        {"姓名：漆晓岚    性别：女", {"漆晓岚"}},
        {"联系人：甯志远，电话", {"甯志远"}},
        {"委托人：乌孙明月\n", {"乌孙明月"}},
        {"姓名：迟海峰\n", {"迟海峰"}},
        {"会议迟到三次", {}},
    });
}

// A surname whose char and the next make a common word (房子, 高兴, 朱红) leads a name all the same where
// the name is a field's whole value after a person label and a colon or a blank; a word that the third
// char closes (车牌号, 安全员) or a phrase without a separator stays none.
TEST(PersonNames, ASurnameThatStartsACommonWordAfterALabel) {
    expect_names({
        {"收货人 房子轩 13825206619", {"房子轩"}},
        {"姓名：高兴华\n", {"高兴华"}},
        {"联系人：朱红亮，电话：0871-65123456", {"朱红亮"}},
        {"联系人：房子", {}},
        {"司机：车牌号", {}},
        {"负责人：安全员", {}},
        {"联系人：房子轩的同事", {}},  // the value runs on
        {"员工花名册（2024年）", {}},
        {"收货人房子轩", {}},
    });
}

// A form of address as a field's value, a name after a department that opens its cell or ends its
// phrase, and a name before 家长: any surname, a common word's char included, where the place says so.
TEST(PersonNames, FormsOfAddressDepartmentsAndParents) {
    expect_names({
        {"班主任：晋老师\n", {"晋老师"}},
        {"联系人：门经理，电话", {"门经理"}},
        {"班主任：晋老师傅们", {}},  // the value runs on
        {"15:05\tJames Walker\t外贸部 应佳怡\t验厂\n", {"应佳怡"}},
        {"如有变动请联系行政部 晋佳慧（分机 8021）。", {"晋佳慧"}},
        {"销售部 安全检查\t", {}},
        {"我们是焦朵朵家长，都来", {"焦朵朵"}},
    });
}

// A label with its number or a note in brackets before the colon, a post after the name, a certificate's
// opening words, and the attendees of minutes.
TEST(PersonNames, NotesNumbersPostsAndAttendees) {
    expect_names({
        {"登记人（社区网格员）：敬文斌    登记日期", {"敬文斌"}},
        {"当事人乙（签名）：信芳芳\n", {"信芳芳"}},
        {"联系人（签字）：王芳\n", {"王芳"}},
        {"申请人（王五）：同意\n", {}},
        {"承租人1：蒲光耀  男\n承租人2：郎月  女\n", {"蒲光耀", "郎月"}},
        {"带教老师：曲丽娜护士长（评语：认真）", {"曲丽娜"}},
        {"兹证明 皇甫俊杰 同志（身份证号：略）", {"皇甫俊杰"}},
        {"参会：覃冬梅、施耐德（外聘安全顾问）、眭晨\n", {"覃冬梅", "施耐德", "眭晨"}},
        {"参会：全体员工\n", {}},
    });
}

// A minority or foreign name written in Chinese chars where a line's speaker or a Latin name's
// bracket stands; a word in brackets after a Latin word is none.
TEST(PersonNames, TransliteratedNamesOfSpeakersAndBrackets) {
    expect_names({
        {"[2025-03-02 10:11] 格桑卓玛：明天到\n", {"格桑卓玛"}},
        {"格桑卓玛：\n好的\n", {"格桑卓玛"}},
        {"甲方：Ms. Catherine Brooks（凯瑟琳），加拿大籍", {"凯瑟琳"}},
        {"Apple（苹果）公司", {}},
        {"买方：Alexei Volkov（俄罗斯籍），护照号码", {}},
        {"哈哈哈哈：\n", {}},
    });
}

// A four-char value led by a single surname before a note in brackets is the name whole, never cut
// after two given chars.
TEST(PersonNames, AFourCharValueBeforeANote) {
    expect_names({
        {"见证人：沙马日火（团结村村委会主任）", {"沙马日", "沙马日火"}},  // resolution keeps the longer
        {"联系人：王建国（经理）", {"王建国"}},
        {"代理人：淳于建明（某某公司）", {"淳于建明"}},
        {"见证人：沙马日火，电话", {"沙马日", "沙马日火"}},  // the field's whole value, which resolution keeps
    });
}

// A label spread out with blanks to the width of a longer one labels as it does written whole.
TEST(PersonNames, SpreadLabels) {
    expect_names({
        {"收 件 人：房子轩", {"房子轩"}},
        {"紧 急 联 系 人：笪文远　　关　系：兄弟", {"笪文远"}},
        {"申　请　人：冼志明", {"冼志明"}},
        {"收\t件人：冼志明", {}},  // a TAB parts two cells
    });
}

// The person labels of each field's forms, with a colon, a blank, a TAB, a number, an English gloss,
// blanks between a two-char label's chars or nothing between label and name.
TEST(PersonNames, TheLabelsOfEveryField) {
    expect_names({
        // contracts and loans
        {"见证人：焦文海", {"焦文海"}},
        {"共有人：程丽", {"程丽"}},
        {"出卖人：严俊峰，身份证号", {"严俊峰"}},
        {"男方（签名）：巫振东      女方（签名）：濮晓岚\n", {"巫振东", "濮晓岚"}},
        {"女方应于三日内搬离\n", {}},
        {"新郎 巫振东  新娘 濮晓岚    新婚之喜\n", {"巫振东", "濮晓岚"}},
        {"维修师傅：鞠永康    工号 GX0101\n", {"鞠永康"}},
        {"师傅：好的，马上到\n蒲师傅：麻烦给个好评\n", {"蒲师傅"}},
        // courts and police
        {"委托诉讼代理人：骆晨，某律师事务所律师", {"骆晨"}},
        {"询问人：伍强、耿文\n", {"伍强", "耿文"}},
        {"交通警察：贺东（警号031123）", {"贺东"}},
        {"乙：童欣，女", {"童欣"}},
        // hospitals, insurance, logistics, banks
        {"护士长：柯敏\n药师：房晓琳", {"柯敏", "房晓琳"}},
        {"被保险人：龚雪\n营销员：庞浩", {"龚雪", "庞浩"}},
        {"收派员：尹涛 工号：100231", {"尹涛"}},
        {"客户经理：廖晴    审批人：祁刚", {"廖晴", "祁刚"}},
        {"经办：鲁彬    复核：狄方", {"鲁彬", "狄方"}},
        // schools and offices
        {"班主任：滕晓玲", {"滕晓玲"}},
        {"报销人：邵宇    部门：市场部", {"邵宇"}},
        {"HR确认：钮文", {"钮文"}},
        {"部门负责人：宗立    HRBP：韦一凡", {"宗立", "韦一凡"}},
        // numbers, glosses and spread labels
        {"联系人2：柴静怡（母亲）", {"柴静怡"}},
        {"姓名 Name：甄明轩  ZHEN Mingxuan", {"甄明轩"}},
        {"姓　　名：管小舟", {"管小舟"}},
        {"曾用名 霍小燕", {"霍小燕", "小燕"}},  // (小燕 is also a familiar form; the longer wins)
        // letters
        {"To: 欧阳晨 <x@example.com>", {"欧阳晨"}},
        {"Dear 孟凡，", {"孟凡"}},
        // shops, firms, mediation, laboratories and the parties named by their letter
        {"经营者：欧阳雪晴，身份证号", {"欧阳雪晴"}},
        {"执行事务合伙人：区志坚。", {"区志坚"}},
        {"调解员：全卫红　　记录人：水清清", {"全卫红", "水清清"}},
        {"检验者：郜敏　　审核者：冷月华", {"郜敏", "冷月华"}},
        {"当事人乙：信芳芳，女", {"信芳芳"}},
        {"直属上级：殳浩（BI负责人）", {"殳浩"}},
        {"厂长：谭铁军\n需方采购：燕子豪（签字）", {"谭铁军", "燕子豪"}},
        {"受托人：曲比拉哈，男", {"曲比拉哈"}},  // a Yi name, whole
        // payments, property, notices, a site's and a community's staff, express labels
        {"付款人：鞠文静\n义务人：耿一鸣\n", {"鞠文静", "耿一鸣"}},
        {"联系人及电话 禚文雯（女） 138 0000", {"禚文雯"}},
        {"走失人：冼桂兰，女，80岁", {"冼桂兰"}},
        {"劳资员：牟建军    安全员：景涛", {"牟建军", "景涛"}},
        {"值班人员卜文涛到场", {"卜文涛"}},
        {"居民代表裘德胜提出", {"裘德胜"}},
        {"收：蔺晓雪 139****1234\n寄：程昊\n", {"蔺晓雪", "程昊"}},
        {"律师：韶文博（执业证号 1234）", {"韶文博"}},
        {"事故车驾驶人为庞福（电话", {"庞福"}},  // a label and the verb that says who it is
        {"申请人为何未到", {}},
        {"实收：100元", {}},
        // field labels are words of a sentence without their separator
        {"经办银行", {}},
        {"会议记录整理完毕", {}},
    });
}

// A name after a post, a kinsman, a neighbour or a department, and the full name in brackets after a
// form of address or a Latin name.
// Any word of a part that ends in 人, 员, 师, 长 or 官 labels a person before a colon, a TAB or wide blanks,
// whether or not the label tables hold it; after a label the field's whole value is the name.
TEST(PersonNames, WordsOfAPartAndAFieldsWholeValue) {
    expect_names({
        // words of parts that no table lists
        {"揽件员：蔺思远  工号 SZ0412", {"蔺思远"}},
        {"被询问人        端木振宇", {"端木振宇"}},
        {"陪同就诊人：鄢晓东、全胜\n", {"鄢晓东", "全胜"}},
        {"送达员：郗明轩、应浩    送达方式：直接送达", {"郗明轩", "应浩"}},  // a word-like name after a name
        {"值守楼栋长：郜红梅", {"郜红梅"}},
        {"复核药师：笪晓菲", {"笪晓菲"}},
        // the whole value: compound surnames of the rarer table, minority names, the staff number before it
        {"原登记所有人：乌兰其其格   身份证号", {"乌兰其其格"}},
        {"受送达人：闾丘文博    送达地址：同上", {"闾丘文博"}},
        {"家长：黄甫文军    电话", {"黄甫文军"}},  // 黄甫 is a compound surname as 皇甫 is
        {"姓名：格桑旺姆      性别：女", {"格桑旺姆"}},
        {"经办柜员：07315562  笪雨晴         复核：钮明", {"笪雨晴", "钮明"}},
        // a two-char name set apart by a blank, as a table aligns it
        {"记录：邹 岚\n", {"邹 岚"}},
        // a post of two chars where a field starts, a desk of a counter
        {"班主任：苗雨欣           校长：郗建明", {"苗雨欣", "郗建明"}},
        {"受理岗：150031  卯红霞       审核：钮立", {"卯红霞", "钮立"}},
        {"学校校长：郗建明", {"郗建明"}},
        // no name: a header row, a word of a part spread over cells, a unit, a word, an organisation
        {"工号\t姓名\t年龄\t部门\n", {}},
        {"发\t件人：冼明", {}},
        {"申请人：本公司", {}},
        {"监护人：法定监护人", {}},
        {"个人：详见附件", {}},
        {"委托人：青松软件科技有限公司", {}},
    });
}

// A name right before the person's sex, in a roster without a header or a notice's first line.
TEST(PersonNames, ANameBeforeTheSex) {
    expect_names({
        {"端木思远\t男\t13712340000\t财务部\n巴雅尔\t男\t13812340000\n", {"端木思远", "巴雅尔"}},
        {"格桑拉姆  女  540102199001011234\n", {"格桑拉姆"}},
        {"卯秀珍，女，72岁，身份证号", {"卯秀珍"}},
        {"当事人乙：邝丽娜，女，43岁", {"邝丽娜"}},
        // no name: a word before the sex, a sex inside a word, a name glued into a phrase
        {"性别\t男\n", {}},
        {"限男女各一名", {}},
        {"全体员工，男，女均可报名", {}},
    });
}

TEST(PersonNames, PostsKinAndBracketsAroundAName) {
    expect_names({
        {"产品总监邝文杰负责", {"邝文杰"}},
        {"对方律师倪晓提出异议", {"倪晓"}},
        {"会计师韩雪到场", {"韩雪"}},  // not 师韩雪 after 会计
        {"我和男朋友阚浩一起来", {"阚浩"}},
        {"邻居宁秀芳说", {"宁秀芳"}},
        {"请假找周老师（周晓慧）", {"周老师", "周晓慧"}},
        {"Name: LI Wen (李雯)", {"李雯"}},
        {"经办人：人力资源部 郄娜", {"郄娜"}},
        {"律师事务所", {}},
        {"会计师事务所", {}},
    });
}

// Names a line's shape gives away: chat speakers, @-mentions, the heads of numbered items and the names
// of a list after a person label.
TEST(PersonNames, SpeakersMentionsItemsAndLists) {
    expect_names({
        {"[2024-05-06 10:12] 单丽：收到\n", {"单丽"}},
        {"09:30 祝文涛：好的\n", {"祝文涛"}},
        {"表哥-柏宇 20:15\n明天见\n", {"柏宇"}},
        {"物业-裘姐 2024/06/03 08:31\n收到\n", {"裘姐"}},
        {"朵朵爸爸（庄立群）：\n我来\n", {"朵朵爸爸", "庄立群"}},
        {"备注：\n无\n", {}},     // a label alone on its line, no speaker
        {"高度：\n1.2米\n", {}},  // a measure's field, no speaker
        {"@靳涛 看一下", {"靳涛"}},
        {"@项目经理-苏哲 在吗", {"苏哲"}},
        {"@大家 好", {}},
        {"1. 褚立新完成了验收。\n2. 邬萍反馈，\n（三）岳峰负责跟进\n", {"褚立新", "邬萍", "岳峰"}},
        {"4. 区子豪家长\n", {"区子豪"}},
        {"1. 严格执行制度\n2. 成本控制\n", {}},
        {"到会委员：殷建（主任）、甘露、符文斌\n", {"殷建", "甘露", "符文斌"}},
        // the sender's flat or group before the speaker's name
        {"[2025-06-08 19:02] 12栋-1501 付海涛：地库有车在充电\n", {"付海涛"}},
        {"[2025-06-08 19:30] 8-2-702 门建国：报名找谁\n", {"门建国"}},
        // a name that is a numbered item's whole text, or a full name before a blank
        {"1. 冉晓彤 +家属\n2. 关毅\n3. 单于卓\n", {"冉晓彤", "关毅", "单于卓"}},
        {"1. 空调 9台\n2. 安全\n", {}},
        // the name that signs a letter after its closing
        {"请回复确认。\n\n祝好！\n\n贝思远\n市场部 | 专员\n", {"贝思远"}},
        {"此致\n敬礼\n鲍晓岚\n", {"鲍晓岚"}},
        {"祝好！\n\n市场部\n", {}},
        // the addressee of a letter, alone on its line with a title
        {"宓心怡同学：\n\n你好！\n", {"宓心怡"}},
        {"尊敬的笪文远先生：\n", {"笪文远"}},
        {"各位同学：\n", {}},
        // a name before its post or kinship in brackets
        {"汲明远（前主管）  微信 jm_sh\n", {"汲明远"}},
        {"紧急联系人 冉秀英（母亲）\n", {"冉秀英"}},
        {"请交给财务（主管）审核\n", {}},
        // a register's kinship in one char and a roll's ethnicity; a word before the bracket is no name
        {"FJ001   温秀珍（妻）13600000217\n", {"温秀珍"}},
        {" 5   韦金华（畲族）  普通船员\n", {"韦金华"}},
        {"家属 阮春花（母）、阮小军（子）\n", {"阮春花", "阮小军"}},
        {"收养人（女）\n报名表（汉族）\n", {}},
        // a list after a label and a form's alignment, parted by 、; a table's header row is none
        {"权利人　　　司马青云、诸葛文慧\n", {"司马青云", "诸葛文慧"}},
        {"申请人签章：欧阳晓岚  栾建华\n", {"欧阳晓岚", "栾建华"}},  // every signer after a signature word
        // the Chinese names among an e-mail's addressees
        {"Cc: Linda Osei; 訾立伟\nTo: 蒯晓, Tom Ray\n", {"訾立伟", "蒯晓"}},
        {"To: Sales Team; Support\n", {}},
        // a chat's speaker with a note in brackets
        {"祁磊（9栋） 09:30\n好的\n", {"祁磊"}},
        {"骑手\t手机\t片区\t班次\t备注\n", {}},
    });
}

// A worker named after the job word before the name (小工冉某, 保安骆某); the job word is no name.
TEST(PersonNames, JobWordsBeforeAName) {
    expect_names({
        {"让保安骆一鸣开一下门", {"骆一鸣"}},
        {"小工屈强的身份证发你了", {"屈强"}},
        {"前台：门晓雨\n", {"门晓雨"}},  // a word-like surname after the job word and a colon
        {"7043\t普工\t30\t220\n", {}},
        {"保洁员工资另计", {}},
    });
}

// Names whose line tells: a name beside its Latin name (the Latin name vouches for a name that starts
// like a word), a minority name after the words that say who a person was, the buyer of an invoice who
// is a private person, an opinion's signature, a party's representative, a person heading a numbered
// line that a count of people or what befell the person follows.
TEST(PersonNames, NamesTheirLinesVouchFor) {
    expect_names({
        {"Name: ZHOU Yiwen (周一文)\n", {"周一文"}},
        {"Contact: Gao Xinghua（高兴华）", {"高兴华"}},
        {"Apple Pie (苹果派)", {}},
        {"Lily妈妈（Grace Chen）：收到", {"Grace Chen"}},  // a Latin full name after a kinsman
        {"周老师（APAC）", {"周老师"}},                    // no Latin name in the brackets: the form of address alone
        {"经查为巴特尔，系该店常客", {"巴特尔"}},
        {"后经核实为阿依古丽）因事离开", {"阿依古丽"}},
        {"经查为本店员工", {}},
        {"我们是家长，我叫阿依努尔，手机", {"阿依努尔"}},
        {"购买方\n名称：籍晓慧\n纳税人识别号：\n", {"籍晓慧"}},
        {"购买方名称：伍嘉欣\n", {"伍嘉欣"}},
        {"名称：金银花\n", {}},  // no buyer's block: a product
        {"购买方\n名称：佛山市美家电器有限公司\n", {}},
        {"主管领导意见：同意。 贺立群\n", {"贺立群"}},
        {"审批意见：情况属实，同意。  庞晓东 2025-03-02\n", {"庞晓东"}},
        {"处理意见：同意。 已归档\n", {}},
        {"甲方代表：俞一凡    乙方代表：莫小北\n", {"俞一凡", "莫小北"}},
        // the person told after a party's or a firm's role and 是
        {"合同写的乙方代表是 滕晓胜，说是老板", {"滕晓胜"}},
        {"项目负责人是韦建华，电话另告", {"韦建华"}},
        {"联系人是否在职请核实", {}},
        {"3. 宓雪 2位\n4. 空调 9台\n", {"宓雪"}},
        {"2. 禹晓东遗失学生证一本\n", {"禹晓东"}},
        // a resident after the floor and a blank, a blank after the name
        {"8栋（二楼 濮素芬 家电动车在楼道充电）", {"濮素芬"}},
        {"12楼 报告厅 开会\n5栋 全部 停水\n", {}},
        // three names or more after a colon, every item a name
        {"请还没交回执的同学尽快交：蒲宇航、阿迪力·吾斯曼、桑梓萌。", {"蒲宇航", "阿迪力·吾斯曼", "桑梓萌"}},
        {"材料：身份证、户口本、结婚证。\n城市：张家港、常熟、昆山。\n", {}},
        // a surname glued to the word before it, and a title whose surname char is the end of a word
        {"好的谢谢师傅\n", {}},
        {"遗失中华人民共和国护照", {}},
        {"2025年新任班组长培训", {}},
        // a transliterated name whose last char is a surname, before a polite title: whole
        {"顾客扎西多吉先生在店里用餐", {"扎西多吉"}},
    });
}

// The speakers of a chat copied without its time stamps: where two names or more speak on two lines each,
// every speaker whose display name reads as a name is a person, one who speaks once too; lines of a form
// (label, colon, value) are no chat.
TEST(PersonNames, SpeakersOfAChatWithoutTimeStamps) {
    expect_names({
        {"物业小管家：周六停水\n蔺志强：几点恢复？\n亓官明月：收到\n蔺志强：好\n亓官明月：谢谢\n訾永福：我明早到\n",
         {"蔺志强", "亓官明月", "蔺志强", "亓官明月", "訾永福"}},
        {"包装：纸箱\n包装：木箱\n备注：易碎\n", {}},
        {"单位：财务部\n单位：人事部\n方式：现场\n方式：线上\n", {}},
        {"蔺志强：几点恢复？\n蔺志强：好\n", {}},  // one speaker: no chat to read
        // parents named by their children speak once each: two of them make the lines a chat's
        {"邝雨桐妈妈：收到\n司徒嘉乐爸爸：好的\n古丽娜尔的奶奶：明天到\n", {"邝雨桐", "司徒嘉乐", "古丽娜尔"}},
        {"家长须知：按时接送\n学生家长：签字\n", {}},
        {"通知已发\n邝雨桐妈妈：收到\n", {"邝雨桐"}},  // one such speaker alone
        {"Joy（邝雨桐妈）：老师好\n", {"邝雨桐"}},     // a nickname with the part in brackets
    });
}

// A chat's speakers by a nickname: where two speakers or more take turns, each who speaks twice is a
// handle, whatever it says; the writer's own turns, parts and labels are none, and a form's repeated
// fields take no turns. A nickname's field gives its value whatever it says.
TEST(PersonNames, NicknamesOfAChatAndTheirFields) {
    expect_names({
        {"河畔老猫：还在吗？\n我：在的，九成新\n河畔老猫：最低多少，今天能拍\n我：八百吧，包邮\n河畔老猫：行。\n",
         {"河畔老猫", "河畔老猫", "河畔老猫"}},
        {"[20:01] 爱吃辣的兔：到了吗？\n[20:02] 司机：马上到，等一下\n[20:05] 爱吃辣的兔：好的，门口等你\n"
         "[20:06] 司机：看到你了\n",
         {"爱吃辣的兔", "爱吃辣的兔"}},
        {"坐席：您好，请问有什么可以帮您？\n客户：卡丢了，要挂失\n坐席：好的，请报一下卡号\n客户：稍等，我找一下\n",
         {}},
        {"名称：某某公司，地址在城南\n税号：9144，开户在城北\n名称：另一家公司，在城东\n税号：9133，开户在城西\n", {}},
        {"包装：纸箱\n包装：木箱\n备注：易碎\n", {}},
        {"河畔老猫：还在吗？\n\n今天天气不错。\n\n\n我：在的\n", {}},  // one turn each: no chat
        {"乘客昵称：爱吃辣的兔    乘客手机：139****0000\n微信昵称: Lily_07\n昵称：无\n", {"爱吃辣的兔", "Lily_07"}},
    });
}

// A handle whatever it says: the cells of a tab-separated table's nickname or live-stream host column up
// to the first line without a TAB, and the quoted value of an export's nickname key; an empty field's mark
// and a key that only holds "nick" inside a longer word are none.
TEST(PersonNames, HandlesInColumnsAndKeys) {
    expect_names({
        {"单号\t买家昵称\n1\t爱喝汽水🥤\n2\tabc_99\n", {"爱喝汽水🥤", "abc_99"}},
        {"场次\t主播\t商品\n1\t橘子汽水\t纸巾\n", {"橘子汽水"}},
        {"单号\t网名\n1\t无\n2\t—\n3\t0612\n", {}},
        {"单号\t昵称\n1\t爱吃辣的兔\n\n备注\n2\t退款中\n", {"爱吃辣的兔"}},  // the table ends at the blank line
        {"resp={\"uid\":1,\"nick\":\"晚睡的鱼\",\"nickName\":\"Momo_3\"}\n", {"晚睡的鱼", "Momo_3"}},
        {"nick_name='豆豆麻麻0612'\n", {"豆豆麻麻0612"}},
        {"{\"product_nickname\":\"爆款\",\"nick_source\":\"wechat\",\"nick\":\"\"}\n", {}},
    });
}

// Every item of a list beside a name found there is a person when it reads as a name, whole: a list holds
// one kind of thing. The last item may run on into its sentence; two items alone need one that can be
// nothing but a name.
TEST(PersonNames, ListsBesideAFoundName) {
    expect_names({
        {"护士宓晓丽、满春燕两位护士细心护理", {"宓晓丽", "满春燕"}},
        {"护士宓晓丽、满春燕等", {"宓晓丽", "满春燕"}},  // the list at the text's end
        {"缺席：阚立新、欧阳春晖\n", {"阚立新", "欧阳春晖"}},
        {"学习进步奖：拓跋诗涵、呼和巴日、卓玛\n", {"拓跋诗涵", "呼和巴日", "卓玛"}},
        {"优秀班干部：赫连一鸣、阿不都热依木·吐尔逊\n", {"赫连一鸣", "阿不都热依木·吐尔逊"}},
        {"组员：阿拉坦仓、斯琴图雅\n", {"阿拉坦仓", "斯琴图雅"}},
        // a role or an honour that names a group of people heads a list of names
        {"入党积极分子：禚海洋、郄志勇\n发展对象：王芳、李强\n", {"禚海洋", "郄志勇", "王芳", "李强"}},
        {"教育对象：明天、后天\n服务对象：周边居民\n", {}},
        {"钟建业介绍了入党积极分子汪宇航、覃一凡的培养考察情况", {"汪宇航", "覃一凡"}},
        {"组员：萨仁高娃、其木格、哈斯朝鲁\n", {"萨仁高娃", "其木格", "哈斯朝鲁"}},
        {"请联系王芳、财务部", {"王芳"}},
        {"地点：方庄、高碑店\n", {}},
    });
}

// A full name right before a title, found by the surname tables (a rare and a compound one too), whole,
// with its title where the title pass sees it too; a title that is a field's label or part of a longer word, and a word
// that starts with a surname char, give none; 班 ending 值班 and 谢 thanking are no surnames.
TEST(PersonNames, NamesBeforeTheirTitles) {
    expect_names({
        {"康复科的柴文博主任制定了计划", {"柴文博"}},
        {"行政部 庞卉主管那边", {"庞卉"}},
        {"主刀的邝伟明医生连夜手术", {"邝伟明", "邝伟明医生"}},
        {"数学 檀国梁老师，英语", {"檀国梁", "檀国梁老师"}},
        {"欧阳春明医生查房", {"欧阳春明", "欧阳春明医生"}},
        {"病房的管床医生：刘", {}},
        {"第五组组长", {}},
        {"立信会计师事务所", {}},
        {"厂里的车间主任", {}},
        {"的水电工师傅", {}},
        {"值班经理：滑建平", {"滑建平"}},
        {"岑小英发言：汪宇航同志工作积极", {"汪宇航"}},
        {"全体同志：\n", {}},
        {"谢老师好", {"谢老师"}},
        {"谢师傅好，明早到", {}},
        {"服务员方圆态度很好", {"方圆"}},
    });
}

// Whether a rule's name is one its line's shape gives away, which the recogniser need not share: a
// signature is known by its closing a few lines above, a chat's speaker by the speakers around it.
TEST(PersonNames, NamedByItsLineReadsTheClosingAbove) {
    struct Case {
        std::string text, name;
        bool named;
    };
    const std::vector<Case> cases = {
        {"请回复确认。\n\n祝好！\n\n蓝天鸿\n人力资源部 | 招聘专员\n", "蓝天鸿", true},
        {"祝好！\n\n一\n二\n三\n蓝天鸿\n", "蓝天鸿", false},  // too far below the closing
        {"宓心怡同学：\n你好\n", "宓心怡", true},
        {"他说蓝天鸿来了\n", "蓝天鸿", false},
        // a chat's speaker without a time stamp, known by the other speakers around its line
        {"蔺志强：几点？\n亓官明月：收到\n蔺志强：好\n亓官明月：谢谢\n訾永福：我明早到\n", "訾永福", true},
        {"包装：纸箱\n訾永福：我明早到\n", "訾永福", false},
        // a sender before the address
        {"From: 温可馨 <kexin@example.com>\n", "温可馨", true},
    };
    for (const auto& c : cases) {
        const CharText t(c.text);
        const auto all = utf8::decode(c.text), part = utf8::decode(c.name);
        const auto at =
            static_cast<std::size_t>(std::search(all.begin(), all.end(), part.begin(), part.end()) - all.begin());
        EXPECT_EQ(rules::named_by_its_line(t, at, at + part.size()), c.named) << c.text;
    }
}

}  // namespace

// The forms that point at one person where a name stands: a surname and a village, work or kinship title at
// the head of a chat message or a list entry, a child's name with its parent's word, a nickname heading a
// sign-up list's numbered entry, a surname and a sibling's rank, a given name and 姐 beside the full name,
// a married woman's form and the forms of a funeral notice. Plain titles and kin words stay.
TEST(PersonNames, FormsInANamesPlace) {
    expect_names({
        // speakers of a chat: a colon, a time stamp, a stamp in brackets before them
        {"郜支书：周五开会\n邰老师：收到\n蒉阿姨：好\n", {"郜支书", "邰老师", "蒉阿姨"}},
        {"[2025-03-02 08:15] 芮太：我家不去\n", {"芮太"}},
        {"佟工 21:40\n图纸发了\n", {"佟工"}},
        {"3. 卓老板 两箱\n", {"卓老板"}},
        {"郜支书 周五开会\n", {}},  // an unnumbered line's head with text after a blank is no entry
        {"礼簿\n郜支书  贰佰元\n邰阿姨  ¥200\n奕辰妈妈 2盒\n", {"郜支书", "邰阿姨", "奕辰妈妈"}},
        {"班主任：通知\n各位老师：好\n木工：两人\n海哥：到\n", {}},
        {"经理说老师们都到了\n", {}},
        // a sibling's rank after the surname, wherever it stands; not after a common word
        {"明天和蔺老三一起去，蔺老幺不来\n", {"蔺老三", "蔺老幺"}},
        {"我家老三今年上学\n", {}},
        {"蔺家老二：我来\n", {"蔺家老二"}},
        // a given name with 姐, 哥 or 姨 where the full name is in the text
        {"本周由向丹值班。\n丹姐：收到\n", {"向丹", "丹姐"}},  // the full name it points at too
        {"请找芮晓丽。\n我和晓丽姐说了\n", {"芮晓丽", "晓丽姐"}},
        {"丹姐：收到\n", {}},  // no full name to point at
        {"向丹值班。\n大姐：好\n表哥说\n", {}},
        // a surname and one char that make a word are no full name a form points at
        {"越南的货到了，南哥说明天卸\n他是一哥，水一样清\n", {}},
        {"梅姐：好\n姐姐：好\n", {"梅姐"}},  // 梅 and a title at a speaker's head; 姐姐 points at nobody
        // a married woman's form, a funeral notice's and a memorial tablet's
        {"佘张氏  贰佰元\n", {"佘张氏"}},
        {"先父阎公讳德厚，于三日病逝\n", {"阎公讳德厚"}},
        {"故显考巩公讳长林之灵位\n", {"巩公讳长林"}},
        {"先父巩长林生前为人忠厚\n", {"巩长林"}},
        {"先母讳秀英，享年八十\n", {"秀英"}},
        {"姓氏笔画排序\n", {}},
        // a child's name and its parent's word at the head of a numbered entry or a speaker's line
        {"1. 奕辰妈妈 已交\n2. 梓萱爸爸\n3. 孩子妈妈 未交\n", {"奕辰妈妈", "梓萱爸爸"}},
        {"朵朵爸爸：我来\n", {"朵朵爸爸"}},
        {"宝宝爸爸：我来\n", {}},
        {"@郜支书 @奕辰妈妈 收到\n", {"郜支书", "奕辰妈妈"}},
        {"@大家 好\n", {}},
        // a nickname heading a numbered entry of a sign-up list, the emoji left out
        {"草莓团购接龙\n1. 燕子 两盒\n5. 叶子🍃 三盒\n6. 2盒\n", {"燕子", "叶子"}},
        {"采购清单\n1. 空调 9台\n2. 桌椅 5套\n", {}},  // no sign-up list: the entries are goods
    });
}

// A rule's hit of one of those forms names a person on its own, so that resolution keeps it where the
// recogniser saw nobody.
TEST(PersonNames, FormsInANamesPlaceNameAPersonOnTheirOwn) {
    struct Case {
        std::string text, name;
        bool named;
    };
    const std::vector<Case> cases = {
        {"郜支书：周五开会\n", "郜支书", true},
        {"1. 奕辰妈妈 已交\n", "奕辰妈妈", true},
        {"佘张氏  贰佰元\n", "佘张氏", true},
        {"先父阎公讳德厚，于三日病逝\n", "阎公讳德厚", true},
        {"本周由向丹值班。\n丹姐：收到\n", "丹姐", true},
        {"本周由向丹值班。\n丹姐：收到\n", "向丹", true},
        {"明天向丹麦出发\n", "向丹", false},
        {"郜支书说周五开会\n", "郜支书", false},  // running text, no head of a message
        {"丹姐：收到\n", "丹姐", false},
    };
    for (const auto& c : cases) {
        const CharText t(c.text);
        const auto all = utf8::decode(c.text), part = utf8::decode(c.name);
        const auto at =
            static_cast<std::size_t>(std::search(all.begin(), all.end(), part.begin(), part.end()) - all.begin());
        EXPECT_EQ(rules::is_form_of_address(t, at, at + part.size()), c.named) << c.name << " in " << c.text;
    }
}

// A field's whole value after a person's label and its colon: the label may carry its number, in digits or
// a Chinese numeral, and the value is no sentence, so 向 and 同 stand in the given name there.
TEST(PersonNames, FieldValuesAfterNumberedLabels) {
    expect_names({
        {"审批人：郁向东\n", {"郁向东"}},
        {"有限合伙人一：谯雅琴，身份证号码：3205\n", {"谯雅琴"}},
        {"普通合伙人2：冼同舟\n", {"冼同舟"}},
        {"负责人：同意\n", {}},
        // a cue whose next word is a cue again: the name after the second
        {"乙方负责联系房东黎锦荣于3月20日前修复\n", {"黎锦荣"}},
        {"系本园中二班幼儿欧阳沐辰的父亲\n", {"欧阳沐辰"}},
        {"幼儿园门口\n", {}},
        {"职务：车间主任\n", {}},
    });
}

// A name before a kinsman's word in brackets, or after one, with the whole household's words.
TEST(PersonNames, NamesBesideTheirKinship) {
    expect_names({
        {"家属：冷丽萍（女儿）  13885107342\n      冷俊（外孙）    18198365027\n", {"冷丽萍", "冷俊"}},
        {"她外甥女宓晓岚明天到\n", {"宓晓岚"}},
        {"外孙\t本人\t配偶\n", {}},
    });
}

// A name as the value of a person's key in an export: JSON, key=value, YAML, XML and vCard lines, the
// key in any case, the value quoted or not, closed up or padded; no other key, and no value that reads
// as no name.
TEST(PersonNames, NamesAsTheValuesOfKeys) {
    expect_names({
        {"{\"id\": 7, \"name\": \"戚雨桐\", \"mobile\": \"13700001111\"}", {"戚雨桐"}},
        {"{\"contactName\":\"邝  岚\",\"tel\":\"0571-1234\"}", {"邝  岚"}},
        {"[row 3]\nname=闻人 思远\ngender=F\n", {"闻人 思远"}},
        {"receiver_name: '隗晓'\n", {"隗晓"}},
        {"<Name>郦振宇</Name>\n", {"郦振宇"}},
        {"FN:郦振宇\nTEL:13700001111\n", {"郦振宇"}},
        {"\"姓名\": \"郦振宇\",\n", {"郦振宇"}},
        {"name: 阿依努尔·吐尔逊\n", {"阿依努尔·吐尔逊"}},
        // a person's part as the key
        {"  title: 分析师\n  manager: 蔺  锋\n", {"蔺  锋"}},
        {"<Surveyor>邬浩然</Surveyor>\n", {"邬浩然"}},
        // no key of a person, or the key inside a longer word
        {"\"shop_name\": \"郦记面馆\", \"username\": \"郦振宇\"\n", {}},
        {"hostname=郦振宇\n", {}},
        // a value that is no name: a plan, a word, too long to be one
        {"\"name\": \"高级套餐\", \"name\": \"王府井百货大楼东区\"\n", {}},
        // only a tag's name ends at '>'
        {"name>郦振宇\n", {}},
    });
}

// A name padded with blanks in running text after a person's word: one given char where the sentence runs
// on, two where the word ends after them, a name spread char by char whole; a padded name standing apart
// as a cell or a field's value without such a word; no padded word elsewhere, and two names spread in a row
// stay two.
TEST(PersonNames, PaddedNamesInRunningText) {
    expect_names({
        {"家属柯  岚陪护，电话另附。\n", {"柯  岚"}},
        {"乘客本人晏  琪确认已收到。\n", {"晏  琪"}},
        {"住户庞 帆表示马上停止。\n", {"庞 帆"}},
        {"本人冼  悦遗失学生证一本。\n", {"冼  悦"}},
        {"该车归长孙费 航所有。\n", {"费 航"}},
        {"对方律师欧阳 子谦到场。\n", {"欧阳 子谦"}},
        {"委托人 倪  晓丹 13800001111\n", {"倪  晓丹"}},
        {"母：殷 秀 兰　职业：家管\n", {"殷 秀 兰"}},
        {"组员：伍 敏 沙 杰\n", {"伍 敏", "沙 杰"}},
        {"与儿子 邵  东 共同生活\n", {"邵  东"}},
        {"第一章 总则\n本 办法自发布之日起施行。\n", {}},
        {"会议由 万 元 主持\n", {}},
        {"感谢师兄隋  然的帮助\n", {"隋  然"}},
        {"后厨洗碗工钮  英健康证已过期\n", {"钮  英"}},
        {"帮我家晁  伟也拿两盒\n", {"晁  伟"}},
        // standing apart as a field's value or a cell of its own, with no person's word before it
        {"坐席：KF0213 蒯  越  约定还款\n", {"蒯  越"}},
        {"兽医 闻  昱，执业证号另附\n", {"闻  昱"}},
        {"\\author{诸  葛  岚}\n", {"诸  葛  岚"}},
        {"父母诸葛明、伍  丽，以及同学\n", {"伍  丽"}},
        {"[09:15] 鞠 小 龙: 马上到\n", {"鞠 小 龙"}},
        {"客户名称：令狐  斌      电话：13800001111\n", {"令狐  斌"}},
        // spaced words and headers standing apart are no names; neither is a pair spaced once
        {"姓  名  性  别\n金  额  合  计\n", {}},
        {"第 一 章 总 则\n户 籍 证 明\n", {}},
        {"        公 证 书\n过 敏 史：青霉素\n学  历：高  中（含中专）\n", {}},
        {"议程 万 元\n", {}},
        // opening its line, a padded name is one where a signature's bar, a dash or a post after it closes
        // the name line; a spaced word or a label there is none, nor a name that a plain word follows
        {"Regards\n宓  蕾 | 采购经理\n", {"宓  蕾"}},
        {"  阙  宏伟 厂长\n  13800001111\n", {"阙  宏伟"}},
        {"谷  岚 —— 已调往分公司\n", {"谷  岚"}},
        {"合  计 | 300\n备  注 —— 无\n", {}},
        {"桑  晴 说明\n", {}},
    });
}

// A name that the wrap of a narrow form or an OCR'd page cuts at its line's end is taken whole, over the
// break, where its last given chars stand alone at the next line's start; never the next field's label,
// the person's sex, a word that would make the name too long, nor a name that is whole already.
TEST(PersonNames, NamesCutByTheWrapOfTheirLine) {
    expect_names({
        {"姓名：殷 秀\n兰   性别：女\n", {"殷 秀\n兰"}},
        {"医师：车 昌\n盛 （签章）\n", {"车 昌\n盛"}},
        {"患者家属：龙建\r\n勇 电话 13800001111\n", {"龙建\r\n勇"}},
        {"姓名：欧阳明\n辉，住址另附\n", {"欧阳明\n辉"}},
        {"姓名：殷秀兰\n男   汉族\n", {"殷秀兰"}},
        {"姓名：殷秀\n性别：女\n", {"殷秀"}},
        {"联系人：龙建\n电话 13800001111\n", {"龙建"}},
        {"联系人：龙建\n备 注：无\n", {"龙建"}},
        {"参会人员：王建振、郭晗琳、何新\n一、会议内容\n", {"王建振", "郭晗琳", "何新"}},
        {"经办人：龙建\n审核人：车昌盛\n", {"龙建", "车昌盛"}},
        {"姓名：龙建国\n勇 电话\n", {"龙建国"}},
    });
}

// A name spread char by char whose first part has two chars, as rosters write a clan name and its given
// chars, is one name whatever part a pass found alone: never the last two chars without the clan name, and
// so never a short name learned from them. A label or a post before a spread name stays out of it, and so
// does a third spread char after a two-char name.
TEST(PersonNames, SpreadNamesWithATwoCharFirstPart) {
    expect_names({
        {"户号     户主              家庭成员                     人数\n"
         "JD-01  阿鲁 石 者        阿鲁石者 本人 13800001111\n"
         "JD-02  沙马日体          沙马日体 本人 13800002222\n",
         {"阿鲁 石 者", "阿鲁石者", "沙马日体"}},
        {"由其弟 阿鲁 石 者 代缴\n由其妹 阿鲁 石 呷 女\n", {"阿鲁 石 者", "阿鲁 石 呷"}},
        {"组员：伍 敏 沙 杰\n", {"伍 敏", "沙 杰"}},
    });
}

namespace {

// The words of a ward's handover, a form's parents, a committee's head, a wedding's attendants, a newborn
// and a child by its rank, before the name they name; the same words in plain phrases name nobody.
TEST(PersonNames, HandoversParentsAttendantsAndRanks) {
    expect_names({
        {"交班：温  雪　接班：单思远　在院 12　危重 2\n", {"温  雪", "单思远"}},
        {"父：赖志明　职业：司机\n母：农秀芬\n", {"赖志明", "农秀芬"}},
        {"村民委员会主任：农光耀　联系电话：13800001111\n", {"农光耀"}},
        {"婚礼联络人：伴娘施雨（13800001111）\n", {"施雨"}},
        {"新生儿冼嘉乐，出生体重3.2kg\n", {"冼嘉乐"}},
        {"次子邓浩然，现居杭州\n", {"邓浩然"}},
        {"交班时间：08:00\n父母双方协商一致\n请主任：明天开会\n", {}},
    });
}

}  // namespace
