// Span resolution: boundary edits, priority, claiming, and safety against stale spans.
#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolve_steps.h"
#include "quorl/char_text.h"
#include "quorl/resolve.h"

namespace quorl {
// Readable spans in assertion messages.
void PrintTo(const Span& s, std::ostream* os) {
    *os << '[' << s.start << ',' << s.end << ' ' << kind_name(s.kind) << ' ' << source_name(s.source) << ']';
}
}  // namespace quorl

namespace {

using namespace quorl;
namespace steps = quorl::resolve_steps;

constexpr Kind P = Kind::Person, A = Kind::Address, O = Kind::Org;
constexpr Source Rule = Source::Rule, Ner = Source::Ner, Dict = Source::Dict, User = Source::User,
                 Unsure = Source::Unsure;

// A text under test with its CharText and a helper to find char positions of a part of it.
struct Text {
    std::string utf8;
    CharText ct;
    explicit Text(std::string s) : utf8(std::move(s)), ct(utf8) {}
    // The span over the n-th occurrence of `part`.
    Span at(const char* part, Kind kind, Source source, int nth = 0) const {
        auto p = utf8::decode(part);
        auto it = ct.chars.begin();
        for (int i = 0;; ++i) {
            it = std::search(it, ct.chars.end(), p.begin(), p.end());
            EXPECT_NE(it, ct.chars.end()) << part;
            if (i == nth) break;
            ++it;
        }
        auto start = static_cast<std::size_t>(it - ct.chars.begin());
        return Span{start, start + p.size(), kind, source};
    }
    std::string of(const Span& s) const { return ct.slice(s.start, s.end); }
};

std::vector<Span> claim(const Text& t, std::vector<Span> spans) {
    steps::sort_by_priority(spans);
    return steps::claim_chars(spans, t.ct).claimed;
}

TEST(Resolve, EmptyListAndEmptyText) {
    Text t("张三的电话");
    EXPECT_TRUE(resolve({}, t.ct).empty());
    Text empty("");
    EXPECT_TRUE(resolve({Span{0, 0, P, Rule}}, empty.ct).empty());
}

TEST(Resolve, HigherRankWinsTheSameChars) {
    Text t("电话13812345678");
    const Span phone = t.at("13812345678", Kind::Phone, Rule);
    const Span number = t.at("13812345678", Kind::Number, Rule);
    EXPECT_EQ(resolve({number, phone}, t.ct), std::vector<Span>{phone});
    EXPECT_EQ(resolve({phone, number}, t.ct), std::vector<Span>{phone});

    // Same bounds and rank, different kinds: the earlier one stays, the later has no free run.
    Text d("2024年3月");
    const Span money = d.at("2024年3月", Kind::Money, Rule), date = d.at("2024年3月", Kind::Date, Rule);
    EXPECT_EQ(resolve({money, date}, d.ct), std::vector<Span>{money});
    EXPECT_EQ(resolve({date, money}, d.ct), std::vector<Span>{date});

    // An Unsure organisation ranks above a recogniser one: the Unsure span is claimed first and the
    // recogniser span only widens it.
    Text o("联系杭州阿里巴巴科技");
    const Span unsure = o.at("阿里巴巴", O, Unsure), ner = o.at("杭州阿里巴巴科技", O, Ner);
    EXPECT_EQ(resolve({ner, unsure}, o.ct), (std::vector<Span>{{2, 10, O, Unsure}}));
    EXPECT_GT(steps::priority_rank(unsure), steps::priority_rank(ner));
}

// A rule's whole organisation or address stands against the recogniser's pieces of it: a place, a
// char and the rest of a registered name, a person read in the middle of a care home's name, a piece
// that runs in from the words before it or out past its end.
TEST(Resolve, ARulesWholeOrganisationOrAddressOutranksTheRecognisersPieces) {
    struct Piece {
        const char* part;
        Kind kind;
        Source source;
    };
    struct Case {
        const char* text;
        const char* whole;
        Kind kind;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"甲方：东莞市禾丰泰明贸易有限公司。",
         "东莞市禾丰泰明贸易有限公司",
         O,
         {{"东莞市", A, Ner}, {"禾", O, Ner}, {"丰泰明贸易有限公司", O, Ner}}},
        {"甲方：东莞市禾丰泰明贸易有限公司。",
         "东莞市禾丰泰明贸易有限公司",
         O,
         {{"东莞市", A, Ner}, {"禾", P, Ner}, {"丰泰明贸易有限公司", O, Ner}}},
        {"老人入住雁塔区松龄康宁养老院。", "雁塔区松龄康宁养老院", O, {{"雁塔区", A, Ner}, {"康宁", P, Ner}}},
        {"老人入住雁塔区松龄康宁养老院三年。",
         "雁塔区松龄康宁养老院",
         O,
         {{"入住雁塔区", A, Ner}, {"养老院三年", A, Ner}}},
        {"寄往雁塔区松龄路康宁苑8号。", "雁塔区松龄路康宁苑8号", A, {{"康宁", P, Ner}, {"松龄路康", O, Ner}}},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        const Span whole = t.at(c.whole, c.kind, Rule);
        std::vector<Span> spans;
        for (const Piece& p : c.pieces) spans.push_back(t.at(p.part, p.kind, p.source));
        spans.push_back(whole);
        EXPECT_EQ(resolve(spans, t.ct), std::vector<Span>{whole}) << c.text;
    }
}

// A value whose label or column header names its kind (社保卡号, 医保卡号, 执业证号) comes out as that
// kind where the digit runs read the same chars as a card or an identity number; a longer hit still
// wins, and two kinds read from the shape keep their order.
TEST(Resolve, TheLabelsKindWinsAValueOfEqualRankAndLength) {
    struct Case {
        const char* text;
        const char* value;
        Kind shape, labelled;
    };
    const Case cases[] = {
        {"社保卡号：330106199001011234", "330106199001011234", Kind::IdNumber, Kind::SocialCard},
        {"医保卡号：6222020200112233", "6222020200112233", Kind::BankCard, Kind::SocialCard},
        {"执业证号11101201910123456", "11101201910123456", Kind::BankCard, Kind::LawyerLicense},
        {"纳税人识别号：91310000123456789X", "91310000123456789X", Kind::CreditCode, Kind::TaxId},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        const Span shape = t.at(c.value, c.shape, Rule), labelled = t.at(c.value, c.labelled, Rule);
        EXPECT_EQ(resolve({shape, labelled}, t.ct), std::vector<Span>{labelled}) << c.text;
        EXPECT_EQ(resolve({labelled, shape}, t.ct), std::vector<Span>{labelled}) << c.text;
    }
    Text longer("社保卡号：3301061990010112345");
    const Span card = longer.at("3301061990010112345", Kind::BankCard, Rule);
    const Span part = longer.at("330106199001011234", Kind::SocialCard, Rule);
    EXPECT_EQ(resolve({part, card}, longer.ct), std::vector<Span>{card});
}

// A card or phone number read by its shape inside a longer identifier of letters and digits read after its
// label gives way to it: the identifier is masked whole, its letters with its digits. Where the identifier
// crosses a line or holds no letter, or the number is as long as it, the number's rank still wins.
TEST(Resolve, ANumberInsideAnIdentifierReadWholeGivesWay) {
    struct Case {
        const char* text;
        const char* id;
        Kind id_kind;
        const char* number;
        Kind number_kind;
        bool id_wins;
    };
    const Case cases[] = {
        {"常旅客卡号：MU 662 904 117 08", "MU 662 904 117 08", Kind::OtherId, "662 904 117 08", Kind::BankCard, true},
        {"会员号：VIP 6222 0202 0011 2233", "VIP 6222 0202 0011 2233", Kind::OtherId, "6222 0202 0011 2233",
         Kind::BankCard, true},
        {"微信：wx13800001111", "wx13800001111", Kind::WeChat, "13800001111", Kind::Phone, true},
        {"13800001111\nH0582", "13800001111\nH0582", Kind::OtherId, "13800001111", Kind::Phone, false},
        {"户号：6222 0202 0011 2233", "6222 0202 0011 2233", Kind::Account, "6222 0202 0011 2233", Kind::BankCard,
         false},
        {"编号：62220202001122331", "62220202001122331", Kind::OtherId, "6222020200112233", Kind::BankCard, false},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        const Span id = t.at(c.id, c.id_kind, Rule), number = t.at(c.number, c.number_kind, Rule);
        const std::vector<Span> got = resolve({number, id}, t.ct);
        ASSERT_FALSE(got.empty()) << c.text;
        EXPECT_EQ(got.front().kind, c.id_wins ? c.id_kind : c.number_kind) << c.text;
        if (c.id_wins) {
            EXPECT_EQ(got, std::vector<Span>{id}) << c.text;
        }
    }
}

// A value of a table column headed as an address stands as the header says, also when it holds only
// administrative names; the same words elsewhere do not.
TEST(Resolve, AddressColumnValuesStand) {
    Text t(
        "姓名\t住址\t籍贯\n张三\t广州市天河区\t广州市天河区\n李四\t深圳市南山区科技园\t浙江省杭州市\n他去了浙江省杭州市");
    std::vector<Span> in = {
        t.at("广州市天河区", A, Rule, 0), t.at("广州市天河区", A, Rule, 1), t.at("深圳市南山区科技园", A, Ner, 0),
        t.at("浙江省杭州市", A, Rule, 0), t.at("浙江省杭州市", A, Rule, 1),
    };
    std::vector<std::string> kept;
    for (const Span& s : resolve(in, t.ct)) kept.push_back(t.of(s) + "@" + std::to_string(s.start));
    EXPECT_EQ(kept, (std::vector<std::string>{"广州市天河区@12", "深圳市南山区科技园@29"}));
}

TEST(Resolve, PriorityRanks) {
    struct RankCase {
        Kind kind;
        Source source;
        int rank;
    };
    const RankCase cases[] = {
        {Kind::Phone, Rule, 5},
        {Kind::BizRegNo, User, 5},
        {Kind::Landline, Rule, 4},
        {Kind::Custom, User, 4},
        {Kind::Money, Rule, 3},
        {Kind::Domain, Rule, 3},
        {O, Rule, 3},
        {O, Dict, 3},
        {O, User, 3},
        {O, Unsure, 3},
        {A, Ner, 2},
        {A, Unsure, 2},
        {P, Rule, 2},
        {P, Ner, 1},
        {P, Dict, 1},
        {P, User, 1},
        {O, Ner, 1},
        {Kind::Number, Rule, 0},
        {Kind::Region, Dict, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steps::priority_rank(Span{0, 1, c.kind, c.source}), c.rank)
            << kind_name(c.kind) << "/" << source_name(c.source);
}

TEST(Resolve, SameKindOwnerGrows) {
    Text t("甲乙丙丁戊己庚辛");
    // Identical candidates: one span.
    EXPECT_EQ(claim(t, {{0, 4, O, Rule}, {0, 4, O, Dict}}), (std::vector<Span>{{0, 4, O, Rule}}));
    // Overlapping organisations of one rank: the longer is claimed, the shorter widens it.
    EXPECT_EQ(claim(t,
                    {
                        {2, 5, O, Rule},
                        {0, 4, O, Dict},
                    }),
              (std::vector<Span>{{0, 5, O, Dict}}));
    EXPECT_EQ(claim(t, {{0, 3, O, Dict}, {1, 7, O, Rule}}), (std::vector<Span>{{0, 7, O, Rule}}));
    // Two owners: no growing, the free run decides.
    EXPECT_EQ(claim(t, {{0, 4, O, Rule}, {4, 8, O, Rule}, {3, 5, O, Dict}}),
              (std::vector<Span>{{0, 4, O, Rule}, {4, 8, O, Rule}}));
    // An owner of another kind: no growing either.
    EXPECT_EQ(claim(t, {{0, 4, O, Rule}, {2, 8, A, Rule}}), (std::vector<Span>{{0, 4, O, Rule}, {4, 8, A, Rule}}));
}

TEST(Resolve, FreeRunMustBeTwoCharsAndHalf) {
    Text t("甲乙丙丁戊己庚辛");
    struct RunCase {
        Span claimed;    // a higher-ranked span claimed first
        Span candidate;  // a recogniser person
        std::vector<Span> expected;
    };
    const Span m02{0, 2, Kind::Money, Rule}, m13{1, 3, Kind::Money, Rule};
    const RunCase cases[] = {
        // Free runs of 1 char on each side of a claimed middle: dropped.
        {m13, {0, 4, P, Ner}, {m13}},
        // Length 5 with 3 free chars at the end: kept as those 3.
        {m02, {0, 5, P, Ner}, {m02, {2, 5, P, Ner}}},
        // Length 6 with 3 free (exactly half): kept.
        {{0, 3, Kind::Money, Rule}, {0, 6, P, Ner}, {{0, 3, Kind::Money, Rule}, {3, 6, P, Ner}}},
        // Length 5 with 2 free: 2·2 < 5, dropped.
        {{0, 3, Kind::Money, Rule}, {0, 5, P, Ner}, {{0, 3, Kind::Money, Rule}}},
    };
    for (const auto& c : cases) EXPECT_EQ(claim(t, {c.candidate, c.claimed}), c.expected) << c.candidate.end;
}

TEST(Resolve, AddressKeepsPlaceLikePieces) {
    struct PieceCase {
        const char* text;
        const char* address;
        const char* claimed;  // claimed first by a Date (rank 3)
        std::vector<std::string> kept;
    };
    const PieceCase cases[] = {
        // Both sides of a claimed middle are places of their own.
        {"文三路2024年阳光小区", "文三路2024年阳光小区", "2024年", {"文三路", "阳光小区"}},
        // A short piece without a place word goes; a large one stays.
        {"东边2024年阳光小区", "东边2024年阳光小区", "2024年", {"阳光小区"}},
        {"2024年新村西边", "2024年新村西边", "2024年", {"新村西边"}},
        // A bracketed piece needs two digits even when it is half the candidate.
        {"（东门岗）2024年", "（东门岗）2024年", "2024年", {}},
        {"（12栋）2024年", "（12栋）2024年", "2024年", {"（12栋）"}},
        {"(1栋号)2024年", "(1栋号)2024年", "2024年", {}},
        // A marked piece is no place lead: "会议" in a short piece.
        {"会议路口2024年3月5日", "会议路口2024年3月5日", "2024年3月5日", {}},
        {"中山路口2024年3月5日", "中山路口2024年3月5日", "2024年3月5日", {"中山路口"}},
    };
    for (const auto& c : cases) {
        Text t(c.text);
        auto out = claim(t, {t.at(c.address, A, Rule), t.at(c.claimed, Kind::Date, Rule)});
        std::vector<std::string> kept;
        for (const Span& s : out)
            if (s.kind == A) kept.push_back(t.of(s));
        EXPECT_EQ(kept, c.kept) << c.text;
    }
    // An Unsure address is judged by its longest free run like any other kind.
    Text t("文三路2024年阳光小区");
    auto out = claim(t, {t.at("文三路2024年阳光小区", A, Unsure), t.at("2024年", Kind::Date, Rule)});
    EXPECT_EQ(out.size(), 1u);
}

TEST(Resolve, RecogniserSpansCutAtTabs) {
    Text t("甲乙\t丙丁\t\t戊");
    std::vector<Span> spans = {{0, 8, P, Ner}, {0, 8, P, Rule}, {0, 3, O, Ner}, {2, 5, O, Ner}};
    steps::cut_recogniser_spans_at_tabs(spans, t.ct);
    EXPECT_EQ(spans, (std::vector<Span>{
                         {0, 2, P, Ner},   // cut in place
                         {0, 8, P, Rule},  // other sources keep their tabs
                         {0, 2, O, Ner},   // ends in a tab: loses it, no piece
                         {2, 2, O, Ner},   // starts with a tab: empty, gone at the filter
                         {3, 5, P, Ner},   // the pieces, appended in order
                         {7, 8, P, Ner},
                         {3, 5, O, Ner},
                     }));
    // Through the whole resolution the pieces become hits of their own.
    Text names("张三丰\t李四光");
    EXPECT_EQ(resolve({{0, 7, P, Ner}}, names.ct), (std::vector<Span>{{0, 3, P, Ner}, {4, 7, P, Ner}}));

    // Ideographic spaces and runs of spaces part the fields of a form line like tabs; one space does not.
    struct Case {
        std::string text;
        Span span;
        std::vector<Span> expected;
    };
    const std::vector<Case> cases = {
        {"甲方：陈思\u3000\u3000乙方", {3, 8, P, Ner}, {{3, 5, P, Ner}}},  // the piece 乙 is one char: dropped
        {"陈思  贺璐明", {0, 7, P, Ner}, {{0, 2, P, Ner}, {4, 7, P, Ner}}},
        {"John Smith", {0, 10, P, Ner}, {{0, 10, P, Ner}}},
        // the blanks that pad a name in a grid's column stay inside it; the gap to the next cell parts
        {"王  芳", {0, 4, P, Ner}, {{0, 4, P, Ner}}},
        {"欧阳  明辉", {0, 6, P, Ner}, {{0, 6, P, Ner}}},
        {"一组    丁  宁       苏慧", {6, 19, P, Ner}, {{6, 10, P, Ner}, {17, 19, P, Ner}}},
    };
    for (const auto& c : cases) {
        Text form(c.text);
        EXPECT_EQ(resolve({c.span}, form.ct), c.expected) << c.text;
    }
}

TEST(Resolve, GaoAfterLitigantWord) {
    struct GaoCase {
        const char* text;
        const char* org;
        int shift;
    };
    const GaoCase cases[] = {
        {"被告某某科技有限公司", "告某某科技有限公司", 1},
        {"原告某某公司", "告某某公司", 1},
        {"上告某某公司", "告某某公司", 0},        // other char before 告
        {"被告某某", "告某某", 0},                // under 4 chars
        {"告某某科技公司", "告某某科技公司", 0},  // at the start of the text
    };
    for (const auto& c : cases) {
        Text t(c.text);
        Span org = t.at(c.org, O, Rule);
        std::vector<Span> spans{org, t.at(c.org, P, Rule)};
        steps::skip_litigant_gao(spans, t.ct);
        EXPECT_EQ(spans[0].start, org.start + static_cast<std::size_t>(c.shift)) << c.text;
        EXPECT_EQ(spans[1].start, org.start) << "only organisations move";
    }
}

TEST(Resolve, WhiteSpaceTrimmed) {
    Text t(" \t张三\u3000\u00a0 ");
    std::vector<Span> spans = {{0, 7, P, Rule}, {0, 2, O, Ner}, {4, 7, A, User}};
    steps::trim_white_space(spans, t.ct);
    EXPECT_EQ(spans, (std::vector<Span>{{2, 4, P, Rule}, {2, 2, O, Ner}, {7, 7, A, User}}));
    EXPECT_EQ(resolve({{0, 7, P, Rule}}, t.ct), (std::vector<Span>{{2, 4, P, Rule}}));
}

TEST(Resolve, OrgStartsAfterRulePerson) {
    Text t("张三丰（北京）科技有限公司");
    const Span person = t.at("张三丰", P, Rule);
    const Span org = t.at("丰（北京）科技有限公司", O, Dict);
    struct OrgCase {
        std::vector<Span> spans;
        std::size_t expected_start;
    };
    const OrgCase cases[] = {
        {{person, org}, 4},                                          // after the person and its '（'
        {{org, person}, 4},                                          // persons are collected first
        {{person, {org.start, org.end, O, User}}, org.start},        // user hits stay
        {{person, {person.start, org.end, O, Rule}}, person.start},  // starts with the person
        {{person, {2, 3, O, Rule}}, 2},                              // ends inside the person
        {{{0, 3, P, Ner}, org}, org.start},                          // recogniser persons do not count
        // The first rule person in list order that the organisation starts inside decides.
        {{person, {1, 5, P, Rule}, org}, 4},
        {{{1, 5, P, Rule}, person, org}, 5},
        // A person reaching the organisation's end is passed over for the next one; copies of a
        // person change nothing.
        {{{1, 13, P, Rule}, person, person, org}, 4},
        {{person, person, {1, 5, P, Rule}, person, org}, 4},
    };
    for (const auto& c : cases) {
        std::vector<Span> spans = c.spans;
        steps::start_org_after_rule_person(spans, t.ct);
        auto it = std::ranges::find(spans, O, &Span::kind);
        EXPECT_EQ(it->start, c.expected_start);
    }
}

TEST(Resolve, TitleDroppedOffARecognisedName) {
    struct Case {
        const char* text;
        const char* rule;   // the rule's person
        const char* ner;    // the recogniser's person inside it
        const char* after;  // the rule's person after the step
    };
    const Case cases[] = {
        {"纪念张君秋先生逝世一周年", "张君秋先生", "张君秋", "张君秋"},
        {"陈智梁教授提出", "陈智梁教授", "陈智梁", "陈智梁"},
        {"找到老张三说话", "老张三", "张三", "张三"},  // 老 or 小 before the name, with or without a title
        {"小张三主任来了", "小张三主任", "张三", "张三"},
        {"王大娘看到孩子", "王大娘", "王", "王大娘"},  // a surname alone would be dropped as too short
        {"找到老李说话", "老李", "李", "老李"},
        {"克雷蒂安总理强调", "安总", "克雷蒂安", "克雷蒂安"},        // the rule read the name's end as a surname
        {"克雷蒂安说", "蒂安", "克雷蒂安", "蒂安"},                  // no title: nothing to drop
        {"中场队员奥尔特加起脚", "奥尔特加", "奥尔特", "奥尔特加"},  // what is left is no title
        {"他对王先生说", "王先生", "对王", "王先生"},                // two chars from before the rule's surname
        {"我们李主任说", "们李主任", "李", "们李主任"},              // 们 is neither 老 nor 小
    };
    for (const auto& c : cases) {
        Text t(c.text);
        std::vector<Span> spans = {t.at(c.rule, P, Rule), t.at(c.ner, P, Ner)};
        steps::drop_titles_off_recognised_names(spans, t.ct);
        EXPECT_EQ(t.of(spans[0]), c.after) << c.text;
        EXPECT_EQ(t.of(spans[1]), c.ner) << c.text;  // the recogniser's span is not changed
    }
    // Without a recogniser's person, or for a recogniser's own span, nothing changes.
    Text t("纪念张君秋先生逝世");
    std::vector<Span> spans = {t.at("张君秋先生", P, Rule), t.at("张君秋先生", P, Ner), t.at("张君秋", A, Ner)};
    const auto before = spans;
    steps::drop_titles_off_recognised_names(spans, t.ct);
    EXPECT_EQ(spans, before);
}

TEST(Resolve, RecognisedPartOfAMinorityNameWidensToTheName) {
    struct Case {
        const char* text;
        const char* span;  // the recogniser's span
        Kind kind;
        Source source;
        const char* after;  // the span after the step
    };
    const Case cases[] = {
        {"联系人：吉克木果  电话", "吉克", P, Ner, "吉克木果"},  // Yi: clan name, the field ends after
        {"户主 阿西拉体；", "阿西拉", P, Ner, "阿西拉体"},
        {"{\"name\":\"次仁多吉\"}", "仁多", P, Ner, "次仁多吉"},  // Tibetan: two parts, cut in the middle
        {"扎西卓玛说过", "扎西", P, Ner, "扎西卓玛"},             // a Tibetan name needs no end of field
        {"吉克木果说过", "吉克", P, Ner, "吉克"},                 // a Yi name followed by Han chars has no known end
        {"吉克本人 ", "吉克", P, Ner, "吉克"},                    // a word after a name is no given name
        {"王海涛，", "王海", P, Ner, "王海"},                     // no clan name
        {"找 沙马 12", "沙马", P, Ner, "沙马"},                   // fewer than two Han chars follow
        {"联系人：吉克木果  电话", "吉克", P, Rule, "吉克"},      // the rules' own spans are left alone
        {"联系人：吉克木果  电话", "吉克", O, Ner, "吉克"},
    };
    for (const auto& c : cases) {
        Text t(c.text);
        std::vector<Span> spans = {t.at(c.span, c.kind, c.source)};
        steps::widen_recognised_minority_names(spans, t.ct);
        EXPECT_EQ(t.of(spans[0]), c.after) << c.text;
    }
    // Through the whole resolution the name is masked whole and the recogniser's fragments inside it go.
    Text t("代缴人：吉克木果  电话");
    const std::vector<Span> out = resolve({t.at("吉克", P, Ner), t.at("木", O, Ner), t.at("果", A, Ner)}, t.ct);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(t.of(out[0]), "吉克木果");
}

TEST(Resolve, PlausibilityDecides) {
    Text t("家庭住址：浙江省杭州市，工作在浙江省杭州市的阳光小区，三家公司、贵公司");
    std::vector<Span> in = {
        t.at("浙江省杭州市", A, Rule, 0), t.at("浙江省杭州市", A, Rule, 1), t.at("阳光小区", A, Rule),
        t.at("三家公司", O, Rule),        t.at("贵公司", O, Rule),
    };
    std::vector<std::string> kept;
    for (const Span& s : resolve(in, t.ct)) kept.push_back(t.of(s));
    EXPECT_EQ(kept, (std::vector<std::string>{"浙江省杭州市", "阳光小区"}));
    EXPECT_EQ(resolve(in, t.ct).front(), in.front());
}

TEST(Resolve, ResultInOrderOfStart) {
    Text t("张三13812345678李四");
    std::vector<Span> in = {t.at("李四", P, Rule), t.at("13812345678", Kind::Phone, Rule), t.at("张三", P, Rule)};
    auto out = resolve(in, t.ct);
    EXPECT_EQ(out, (std::vector<Span>{in[2], in[1], in[0]}));
}

// A stale list (from a page that changed its text) must never make resolution read outside the text.
TEST(Resolve, StaleSpansAreSkipped) {
    Text t("张三的电话");
    constexpr std::size_t MAX = std::numeric_limits<std::size_t>::max();
    const Span good{0, 2, P, Rule};
    const std::vector<Span> bad = {
        {3, 9, Kind::Phone, Rule}, {0, 6, O, Ner},          {4, 2, A, Rule},  {2, 2, P, Rule},
        {9, 12, P, Ner},           {MAX - 1, MAX, O, Rule}, {5, MAX, A, Ner}, {MAX, 0, O, Rule},
    };
    for (const Span& b : bad) {
        EXPECT_EQ(resolve({b, good}, t.ct), std::vector<Span>{good}) << b.start << ".." << b.end;
        EXPECT_EQ(resolve({good, b}, t.ct), std::vector<Span>{good}) << b.start << ".." << b.end;
    }
}

}  // namespace
