// Span resolution after claiming: department names and room numbers, merges, boundary repairs of
// organisations and addresses, address tails and the final organisation filter.
//
// Most cases go through resolve() with a text and its candidates and compare the resulting hits as
// "Kind text" strings; where a later step would hide what one step did, the step is run on its own.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolve_steps.h"
#include "quorl/char_text.h"
#include "quorl/resolve.h"

namespace {

using namespace quorl;
namespace steps = quorl::resolve_steps;

constexpr Kind P = Kind::Person, A = Kind::Address, O = Kind::Org, N = Kind::Number;
constexpr Source Rule = Source::Rule, Ner = Source::Ner, Dict = Source::Dict, User = Source::User,
                 Unsure = Source::Unsure;

// A candidate given by the text it covers (its nth occurrence in the text).
struct Cand {
    const char* part;
    Kind kind;
    Source source = Rule;
    int nth = 0;
};

struct Text {
    std::string utf8;
    CharText ct;
    explicit Text(std::string s) : utf8(std::move(s)), ct(utf8) {}
    Span at(const Cand& c) const {
        const auto p = utf8::decode(c.part);
        auto it = ct.chars.begin();
        for (int i = 0;; ++i) {
            it = std::search(it, ct.chars.end(), p.begin(), p.end());
            if (it == ct.chars.end()) {
                ADD_FAILURE() << "no " << c.part << " in " << utf8;
                return Span{};
            }
            if (i == c.nth) break;
            ++it;
        }
        const auto start = static_cast<std::size_t>(it - ct.chars.begin());
        return Span{start, start + p.size(), c.kind, c.source};
    }
    std::vector<Span> spans(const std::vector<Cand>& cands) const {
        std::vector<Span> out;
        for (const Cand& c : cands) out.push_back(at(c));
        return out;
    }
    // "Kind text" of every span, in list order.
    std::vector<std::string> show(const std::vector<Span>& spans) const {
        std::vector<std::string> out;
        for (const Span& s : spans) out.push_back(std::string(kind_name(s.kind)) + " " + ct.slice(s.start, s.end));
        return out;
    }
};

struct Case {
    const char* text;
    std::vector<Cand> cands;
    std::vector<std::string> expected;
};

void expect_resolved(const Case& c) {
    const Text t(c.text);
    EXPECT_EQ(t.show(resolve(t.spans(c.cands), t.ct)), c.expected) << c.text;
}

// --- Department names after an organisation ---

TEST(ResolveDepartments, OrganisationTakesInTheDepartmentAfterIt) {
    const Cand org{"华东建设有限公司", O};
    const Case cases[] = {
        {"华东建设有限公司人事处负责招聘", {org}, {"Org 华东建设有限公司人事处"}},
        // 处理 is no department ending; nor is anything holding 的.
        {"华东建设有限公司人事处理此事", {org}, {"Org 华东建设有限公司"}},
        {"华东建设有限公司的办公室", {org}, {"Org 华东建设有限公司"}},
        // The shortest department name counts: 医务科, not 医务科室.
        {"华东建设有限公司医务科室", {org}, {"Org 华东建设有限公司医务科"}},
        // At the end of the text there is no following char to form an exception with.
        {"华东建设有限公司人事处", {org}, {"Org 华东建设有限公司人事处"}},
        {"华东建设有限公司东院区", {org}, {"Org 华东建设有限公司东院区"}},
        // A meeting room is a place of the organisation, no department of it.
        {"签约地点：华东建设有限公司会议室。", {org}, {"Org 华东建设有限公司"}},
        {"华东建设有限公司第一会议室", {org}, {"Org 华东建设有限公司"}},
        // More than 8 chars before the ending: no department name.
        {"华东建设有限公司一二三四五六七八九处", {org}, {"Org 华东建设有限公司"}},
        // Chars already claimed by another span stop the extension.
        {"华东建设有限公司人事处负责", {org, {"人事处", Kind::Position}}, {"Org 华东建设有限公司", "Position 人事处"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveDepartments, OnlyDetectorOrganisationsAreExtended) {
    const Source sources[] = {Rule, Dict, Ner, User, Unsure};
    const char* expected[] = {"华东建设有限公司人事处", "华东建设有限公司人事处", "华东建设有限公司人事处",
                              "华东建设有限公司", "华东建设有限公司"};
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        const Text t("华东建设有限公司人事处负责");
        const auto out = resolve({t.at({"华东建设有限公司", O, sources[i]})}, t.ct);
        ASSERT_EQ(out.size(), 1u) << source_name(sources[i]);
        EXPECT_EQ(t.ct.slice(out[0].start, out[0].end), expected[i]) << source_name(sources[i]);
        EXPECT_EQ(out[0].source, sources[i]);
    }
}

// --- Room numbers after an address ---

// The room-number step alone: the address tails later take in more (a long digit run, 1203A).
TEST(ResolveRoomNumbers, AddressTakesInARoomNumber) {
    struct RoomCase {
        const char* text;
        const char* grown;  // the address after the step
    };
    const RoomCase cases[] = {
        {"文三路 1203室，", "文三路 1203室"},
        {"文三路  1203", "文三路  1203"},
        {"文三路12号", "文三路12号"},
        {"文三路   1203", "文三路"},   // three spaces
        {"文三路1203元", "文三路"},    // a quantity
        {"文三路12345678", "文三路"},  // too many digits
        {"文三路3号", "文三路"},       // too few digits
        {"文三路1203A", "文三路"},     // a code
        {"文三路12号楼", "文三路"},    // a unit after the 号
        {"文三路 ", "文三路"},
        {"文三路", "文三路"},
    };
    for (const auto& c : cases) {
        const Text t(c.text);
        auto claims = steps::claim_chars({t.at({"文三路", A})}, t.ct);
        steps::extend_over_room_numbers(claims, t.ct);
        EXPECT_EQ(t.show(claims.claimed), std::vector<std::string>{std::string("Address ") + c.grown}) << c.text;
    }
}

TEST(ResolveRoomNumbers, ClaimedCharsStopTheRoomNumber) {
    // A hit on the digits, or on a space before them, keeps the address as it is.
    const Text t("文三路 1203室");
    for (const Cand& other : {Cand{"1203", Kind::Money}, Cand{" 1203", Kind::Money}}) {
        std::vector<Span> sorted = t.spans({other, {"文三路", A}});
        auto claims = steps::claim_chars(sorted, t.ct);
        steps::extend_over_room_numbers(claims, t.ct);
        EXPECT_EQ(t.show(claims.claimed)[1], "Address 文三路") << other.part;
    }
}

TEST(ResolveRoomNumbers, ThroughResolve) {
    const Case cases[] = {
        {"住在文三路 1203室，电话", {{"文三路", A}}, {"Address 文三路 1203室"}},
        {"住在文三路1203元", {{"文三路", A}}, {"Address 文三路"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

// --- Merging touching organisations and addresses ---

TEST(ResolveMerges, TouchingOrganisationsAndAddresses) {
    const Case cases[] = {
        {"华东建设有限公司杭州分公司",
         {{"华东建设有限公司", O}, {"杭州分公司", O}},
         {"Org 华东建设有限公司杭州分公司"}},
        {"华东建设有限公司和杭州分公司",
         {{"华东建设有限公司", O}, {"杭州分公司", O}},
         {"Org 华东建设有限公司", "Org 杭州分公司"}},
        // The merged span keeps the first one's source.
        {"文三路阳光小区", {{"文三路", A, Ner}, {"阳光小区", A}}, {"Address 文三路阳光小区"}},
        {"文三路 阳光小区", {{"文三路", A}, {"阳光小区", A}}, {"Address 文三路 阳光小区"}},
        {"文三路\u3000阳光小区", {{"文三路", A}, {"阳光小区", A}}, {"Address 文三路\u3000阳光小区"}},
        {"文三路  阳光小区", {{"文三路", A}, {"阳光小区", A}}, {"Address 文三路", "Address 阳光小区"}},
        {"文三路，阳光小区", {{"文三路", A}, {"阳光小区", A}}, {"Address 文三路", "Address 阳光小区"}},
        {"文三路旁阳光小区", {{"文三路", A}, {"阳光小区", A}}, {"Address 文三路", "Address 阳光小区"}},
        {"文三路阳光小区西溪花园",
         {{"文三路", A}, {"阳光小区", A}, {"西溪花园", A}},
         {"Address 文三路阳光小区西溪花园"}},
        // An address and an organisation that touch stay apart.
        {"阳光小区华东建设有限公司",
         {{"阳光小区", A}, {"华东建设有限公司", O}},
         {"Address 阳光小区", "Org 华东建设有限公司"}},
    };
    for (const Case& c : cases) expect_resolved(c);

    const Text t("文三路阳光小区");
    EXPECT_EQ(resolve(t.spans({{"文三路", A, Ner}, {"阳光小区", A}}), t.ct).at(0).source, Ner);
}

// --- Boundary repairs ---

TEST(ResolveRepairs, RoadNumberAndCutAfterBodyWord) {
    const Case cases[] = {
        // A road and house number inside an organisation make it an address (which then takes in a
        // vague area word), unless the user's own rule found it.
        {"位于中山路12号华东商贸公司一带", {{"中山路12号华东商贸公司", O}}, {"Address 中山路12号华东商贸公司一带"}},
        {"位于中山路12号华东商贸公司一带", {{"中山路12号华东商贸公司", O, User}}, {"Org 中山路12号华东商贸公司"}},
        // One or two chars after the first body word, before more CJK text, are cut off.
        {"华东建设有限公司总经理", {{"华东建设有限公司总", O}}, {"Org 华东建设有限公司"}},
        {"华东建设有限公司总部门", {{"华东建设有限公司总部", O}}, {"Org 华东建设有限公司"}},
        {"华东建设有限公司总2号", {{"华东建设有限公司总", O}}, {"Org 华东建设有限公司总"}},
        {"华东建设有限公司总，", {{"华东建设有限公司总", O}}, {"Org 华东建设有限公司总"}},
        {"华东建设有限公司总", {{"华东建设有限公司总", O}}, {"Org 华东建设有限公司总"}},
        {"华东建设有限公司总经理办", {{"华东建设有限公司总经理", O}}, {"Org 华东建设有限公司总经理"}},
        {"华东建设有限公司总", {{"华东建设有限公司总", O, User}}, {"Org 华东建设有限公司总"}},
        // A name ending with a body word is never cut; nor when the first listed body word (委员会)
        // has a long rest, however short the rest after a later one (公司).
        {"华东建设公司分局局长", {{"华东建设公司分局", O}}, {"Org 华东建设公司分局"}},
        {"华东监督委员会下属建设公司总经理",
         {{"华东监督委员会下属建设公司总", O}},
         {"Org 华东监督委员会下属建设公司总"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveRepairs, CommunityAfterStreetOffice) {
    const Cand office{"西湖区文新街道办事处", O};
    const Case cases[] = {
        {"西湖区文新街道办事处幸福社区居委会，", {office}, {"Org 西湖区文新街道办事处幸福社区居委会"}},
        {"三墩镇人民政府石塘村村委会", {{"三墩镇人民政府", O, User}}, {"Org 三墩镇人民政府石塘村村委会"}},
        // A hard span on the community blocks; a soft one is swallowed and goes.
        {"西湖区文新街道办事处幸福社区居委会，",
         {office, {"幸福", Kind::Brand}},
         {"Org 西湖区文新街道办事处", "Brand 幸福"}},
        {"西湖区文新街道办事处幸福社区居委会，", {office, {"幸福社区", A}}, {"Org 西湖区文新街道办事处幸福社区居委会"}},
        {"西湖区文新街道办事处幸福社区居委会，", {office, {"幸福", N}}, {"Org 西湖区文新街道办事处幸福社区居委会"}},
        // A soft span that sticks out beyond the grown organisation stays, overlapping it.
        {"西湖区文新街道办事处幸福社区居委会主任",
         {office, {"委会主任", Kind::Person}},
         {"Org 西湖区文新街道办事处幸福社区居委会", "Person 委会主任"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveRepairs, VagueAreaAfterAddress) {
    const Case cases[] = {
        {"文三路路段发生", {{"文三路", A}}, {"Address 文三路路段"}},
        {"文三路临街门面出租", {{"文三路", A}}, {"Address 文三路临街门面"}},
        {"文三路一带", {{"文三路", A}}, {"Address 文三路一带"}},
        {"文三路一带", {{"文三路", A}, {"一带", Kind::Date}}, {"Address 文三路", "Date 一带"}},
        {"文三路附近", {{"文三路", A}}, {"Address 文三路"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveRepairs, TribunalBackToItsCourt) {
    const Case cases[] = {
        {"某某法院城西派出法庭", {{"派出法庭", O}}, {"Org 城西派出法庭"}},
        {"某某法院城西派出法庭", {{"某某法院", O}, {"派出法庭", O}}, {"Org 某某法院", "Org 城西派出法庭"}},
        {"某某法院老城西派出法庭", {{"派出法庭", O}}, {"Org 老城西派出法庭"}},
        // 院 four chars back is too far; a linking char or another span stops the walk.
        {"某某法院新老城西派出法庭", {{"派出法庭", O}}, {"Org 派出法庭"}},
        {"某某法院和西派出法庭", {{"派出法庭", O}}, {"Org 派出法庭"}},
        {"某某法院城西派出法庭", {{"派出法庭", O}, {"城西", Kind::Region}}, {"Region 城西", "Org 派出法庭"}},
        {"城西派出法庭", {{"派出法庭", O}}, {"Org 派出法庭"}},
        // Blocked by an address that has just grown over the chars (一带) before the tribunal.
        {"阳光大院一带派出法庭", {{"阳光大院", A}, {"派出法庭", O}}, {"Address 阳光大院一带", "Org 派出法庭"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveRepairs, NameAfterLabelAndColon) {
    const Cand org{"建设有限公司", O};
    const Case cases[] = {
        {"供应商名称：华东建设有限公司", {org}, {"Org 华东建设有限公司"}},
        {"中标人:华东建设有限公司", {org}, {"Org 华东建设有限公司"}},
        // A person on the moved-over chars blocks; an address there is swallowed.
        {"供应商名称：华东建设有限公司", {org, {"华东", P}}, {"Person 华东", "Org 建设有限公司"}},
        {"供应商名称：华东建设有限公司", {org, {"华东", A, Ner}}, {"Org 华东建设有限公司"}},
        // No label, or a label that does not end right before the colon.
        {"联系人：华东建设有限公司", {org}, {"Org 建设有限公司"}},
        {"名称甲乙：华东建设有限公司", {org}, {"Org 建设有限公司"}},
        {"名称：华东建设有限公司", {org}, {"Org 华东建设有限公司"}},
        {"称：华东建设有限公司", {org}, {"Org 建设有限公司"}},  // the colon too close to the start
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveRepairs, CityAndProvinceBeforeAName) {
    const Cand org{"华东建设有限公司", O};
    const Case cases[] = {
        {"，杭州市华东建设有限公司", {org}, {"Org 杭州市华东建设有限公司"}},
        {"杭州市华东建设有限公司", {org}, {"Org 杭州市华东建设有限公司"}},
        {"浙江省杭州市华东建设有限公司", {org}, {"Org 浙江省杭州市华东建设有限公司"}},
        {"（浙江省杭州市华东建设有限公司", {org}, {"Org 浙江省杭州市华东建设有限公司"}},
        {"在杭州市华东建设有限公司", {org}, {"Org 杭州市华东建设有限公司"}},
        {"美丽杭州市华东建设有限公司", {org}, {"Org 华东建设有限公司"}},
        {"，石家庄市华东建设有限公司", {org}, {"Org 石家庄市华东建设有限公司"}},
        {"，乌鲁木齐市华东建设有限公司", {org}, {"Org 华东建设有限公司"}},  // at most 4 chars
        {"，温州华东建设有限公司", {org}, {"Org 华东建设有限公司"}},        // 2 chars: no k = 3 prefix
        {"，苏温州华东建设有限公司", {org}, {"Org 苏温州华东建设有限公司"}},
        {"西湖区杭州市华东建设有限公司", {org}, {"Org 杭州市华东建设有限公司"}},
        // A province before the city is taken only when it starts a phrase.
        {"美浙江省杭州市华东建设有限公司", {org}, {"Org 杭州市华东建设有限公司"}},
        // The name's own first three chars hold 市: never extended.
        {"浙江省杭州市华东建设有限公司", {{"杭州市华东建设有限公司", O}}, {"Org 杭州市华东建设有限公司"}},
        // Another span on the prefix blocks.
        {"，杭州市华东建设有限公司", {org, {"杭州", Kind::Region}}, {"Region 杭州", "Org 华东建设有限公司"}},
        // Addresses too, also one that a road number made out of an organisation.
        {"，杭州市阳光小区", {{"阳光小区", A}}, {"Address 杭州市阳光小区"}},
        {"，杭州市文三路8号华东商贸公司", {{"文三路8号华东商贸公司", O}}, {"Address 杭州市文三路8号华东商贸公司"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

// A name cut at a division word, inside a place that holds a char sentences use (从, 和, 来), takes
// its divisions back; a division word in running text (他从镇上…) takes nothing.
TEST(ResolveRepairs, DivisionsBeforeANameCutAtADivisionWord) {
    const Case cases[] = {
        {"致：韶关市翁源县龙从镇永兴五金厂", {{"镇永兴五金厂", O}}, {"Org 韶关市翁源县龙从镇永兴五金厂"}},
        {"地址：韶关市翁源县龙从镇工业大道9号", {{"镇工业大道9号", A}}, {"Address 韶关市翁源县龙从镇工业大道9号"}},
        {"他刚从镇永兴五金厂回来", {{"镇永兴五金厂", O}}, {"Org 镇永兴五金厂"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

// A meeting room after a place or body is where people meet: the span ends before it.
TEST(ResolveRepairs, RoomWordsStayOutside) {
    const Case cases[] = {
        {"地点：东湖街道便民服务中心三楼会议室",
         {{"东湖街道便民服务中心三楼会议室", A}},
         {"Address 东湖街道便民服务中心三楼"}},
        {"在滨江区人民法院第二询问室", {{"滨江区人民法院第二询问室", O}}, {"Org 滨江区人民法院"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

// The clean-up of swallowed spans, on a list as the repairs leave it.
TEST(ResolveRepairs, SwallowedSoftSpansGo) {
    const Text t("甲乙丙丁戊己庚辛壬癸子丑");
    std::vector<Span> spans = {
        {0, 8, Kind::Region, Rule},  // no repair applies to a region
        {2, 4, N, Rule},             // inside a longer span: goes
        {2, 4, Kind::Date, Rule},    // hard: stays
        {0, 8, P, Rule},             // same bounds as the region: both stay
        {6, 10, P, Ner},             // sticks out: stays
        {10, 12, N, Rule},           // two soft spans with the same bounds stay
        {10, 12, Kind::Region, Rule},
        {10, 11, P, Rule},  // inside those: goes
        {0, 1, N, Rule},    // shares the start of a longer span: goes
    };
    steps::boundary_fixes(spans, t.ct);
    EXPECT_EQ(spans, (std::vector<Span>{{0, 8, Kind::Region, Rule},
                                        {0, 8, P, Rule},
                                        {2, 4, Kind::Date, Rule},
                                        {6, 10, P, Ner},
                                        {10, 12, N, Rule},
                                        {10, 12, Kind::Region, Rule}}));
}

// --- Address tails ---

TEST(ResolveTails, AddressTakesInBuildingUnitAndRoom) {
    const Cand addr{"文三路", A};
    const Case cases[] = {
        {"住在文三路3号楼2单元1201室", {addr}, {"Address 文三路3号楼2单元1201室"}},
        {"住在文三路3号楼，", {addr}, {"Address 文三路3号楼"}},
        {"住在文三路B座", {addr}, {"Address 文三路B座"}},
        {"住在文三路3-401室", {addr}, {"Address 文三路3-401室"}},
        // A number with a unit (元, 年) after it is a quantity; a unit ending makes it a room.
        {"住在文三路12345元", {addr}, {"Address 文三路"}},
        {"住在文三路12号元", {addr}, {"Address 文三路12号"}},
        {"住在文三路2019年", {addr}, {"Address 文三路"}},
        // A building name before its number: none with 的, and a named one may end at a clause break.
        {"住在文三路阳光花园3栋", {addr}, {"Address 文三路阳光花园3栋"}},
        {"住在文三路阳光的花园3栋", {addr}, {"Address 文三路"}},
        {"住在文三路7，", {addr}, {"Address 文三路"}},
        {"住在文三路阳光花园7，", {addr}, {"Address 文三路阳光花园7"}},
        // A building name may start with 和 (和信大厦); 和 between two numbers is a conjunction.
        {"住在文三路和信大厦5楼", {addr}, {"Address 文三路和信大厦5楼"}},
        {"住在文三路和2号", {addr}, {"Address 文三路"}},
        {"住在文三路和上海路2号", {addr}, {"Address 文三路"}},
        {"住在文三路和悦园6栋1803", {addr}, {"Address 文三路和悦园6栋1803"}},  // an estate
        // A number set apart by a blank after the unit is the next value, not part of the tail.
        {"住在文三路东湖工坊12C 0571-88012345",
         {addr, {"0571-88012345", Kind::Landline}},
         {"Address 文三路东湖工坊12C", "Landline 0571-88012345"}},
        // 和 inside a building's name (颐和国际) is a char of the name, not a conjunction.
        {"住在文三路颐和国际A座2103室", {addr}, {"Address 文三路颐和国际A座2103室"}},
        {"住在文三路，颐和国际A座", {addr}, {"Address 文三路"}},
        // A floor in Chinese numerals, and no floor without one.
        {"住在文三路五楼", {addr}, {"Address 文三路五楼"}},
        {"住在文三路大楼", {addr}, {"Address 文三路"}},
        // A digit right after the part the window could take: refused.
        {"住在文三路阳光花园123456789012345678901234567890", {addr}, {"Address 文三路"}},
        // Parts at the end of the text.
        {"住在文三路 88号", {addr}, {"Address 文三路 88号"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

// What names the unit after its number: a shop's block letter before its number, a works building or a
// store after it, a flat's letter after its floor; a letter that starts a word stays out.
TEST(ResolveTails, UnitLettersAndBuildingsAfterTheNumber) {
    const Cand addr{"文三路", A};
    const Case cases[] = {
        {"住在文三路商业街B-17号", {addr}, {"Address 文三路商业街B-17号"}},
        {"住在文三路579号7号厂房，", {addr}, {"Address 文三路579号7号厂房"}},
        {"住在文三路8号仓库", {addr}, {"Address 文三路8号仓库"}},
        {"住在文三路8号车间主任", {addr}, {"Address 文三路8号车间"}},
        {"住在文三路22楼D 邮编", {addr}, {"Address 文三路22楼D"}},
        {"住在文三路8號12樓D室", {addr}, {"Address 文三路8號12樓D室"}},
        {"住在文三路22楼Dior专柜", {addr}, {"Address 文三路22楼"}},
        {"住在文三路22楼D2", {addr}, {"Address 文三路22楼D2"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveTails, ATailWrappedOverALineBreakIsTakenWhole) {
    const Cand addr{"文三路18号", A};
    const Case cases[] = {
        // A page's text or a table cell wraps the building's name or its rooms onto the next line.
        {"住所：文三路18号海岸\n大厦东座2501室\n电话", {addr}, {"Address 文三路18号海岸\n大厦东座2501室"}},
        {"住所：文三路18号海岸大厦\n东座2501室", {addr}, {"Address 文三路18号海岸大厦\n东座2501室"}},
        {"住所：文三路18号\r\n  3号楼502室", {addr}, {"Address 文三路18号\r\n  3号楼502室"}},
        {"住所：文三路18号东部软件园\n1 号楼 502 室\n", {addr}, {"Address 文三路18号东部软件园\n1 号楼 502 室"}},
        // A blank line ends the address; so do a label, a date, a numbered item or a bare number.
        {"住所：文三路18号\n\n3号楼业主", {addr}, {"Address 文三路18号"}},
        {"住所：文三路18号\n电话：2501室", {addr}, {"Address 文三路18号"}},
        {"住所：文三路18号\n2024年3月1日", {addr}, {"Address 文三路18号"}},
        {"住所：文三路18号\n2. 上海路3号", {addr}, {"Address 文三路18号"}},
        {"住所：文三路18号\n2\t张三", {addr}, {"Address 文三路18号"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveTails, AnEnglishAddressTakesItsPlacePartsToTheLinesEnd) {
    const Case cases[] = {
        // District, city, postcode, unit and country after the street, each after a comma.
        {"Room 1506, 15/F, Tower B, 15 Keyuan Road, Nanshan District, Shenzhen 518057, China\nTel: 1",
         {{"Room 1506, 15/F, Tower B, 15 Keyuan Road", A}},
         {"Address Room 1506, 15/F, Tower B, 15 Keyuan Road, Nanshan District, Shenzhen 518057, China"}},
        {"Address: 21 Tampines Street 92, #04-11 Tampines Industrial Park, Singapore 528871",
         {{"21 Tampines Street 92", A}},
         {"Address 21 Tampines Street 92, #04-11 Tampines Industrial Park, Singapore 528871"}},
        // Prose, a label or Chinese after the comma ends the address; so does a hard span in a piece.
        {"I live at 12 Mill Lane, and I work in Leeds.", {{"12 Mill Lane", A}}, {"Address 12 Mill Lane"}},
        {"12 Mill Lane, Tel: 0113 496 0000", {{"12 Mill Lane", A}}, {"Address 12 Mill Lane"}},
        {"文三路12号, 电话", {{"文三路12号", A}}, {"Address 文三路12号"}},
        {"12 Mill Lane, 13812345678",
         {{"12 Mill Lane", A}, {"13812345678", Kind::Phone}},
         {"Address 12 Mill Lane", "Phone 13812345678"}},
        // The unit parts before the street, each with its comma, are the address's too.
        {"Add: No. 8, Lane 1288, Huashan Road, Shanghai 200052",
         {{"Lane 1288, Huashan Road", A}},
         {"Address No. 8, Lane 1288, Huashan Road, Shanghai 200052"}},
        {"Tel 5, 12 Mill Lane", {{"12 Mill Lane", A}}, {"Address 12 Mill Lane"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveTails, OtherSpansInTheTail) {
    const Cand addr{"文三路", A};
    const Case cases[] = {
        // Soft spans inside the grown address go; a hard one blocks the tail.
        {"住在文三路3号楼2单元1201室", {addr, {"1201", N}}, {"Address 文三路3号楼2单元1201室"}},
        {"住在文三路3号楼2单元1201室", {addr, {"2单元", P}}, {"Address 文三路3号楼2单元1201室"}},
        {"住在文三路 13812345678", {addr}, {"Address 文三路 13812345678"}},
        {"住在文三路 13812345678", {addr, {"13812345678", Kind::Phone}}, {"Address 文三路", "Phone 13812345678"}},
        // A span that begins inside the tail and ends after it begins at the new end.
        {"住在文三路1201室华东建设有限公司",
         {addr, {"室华东建设有限公司", O}},
         {"Address 文三路1201室", "Org 华东建设有限公司"}},
        // An organisation that claimed the middle of an address parts it in two; the tail of the first
        // part runs into the second, and the two are one address again, room number and all.
        {"住址：中山东路39号勒泰中心写字楼A座2301号房",
         {{"中山东路39号勒泰中心写字楼A座2301号房", A}, {"勒泰中心", O}},
         {"Address 中山东路39号勒泰中心写字楼A座2301号房"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveTails, ABuildingPartTakesTheEstatesNameBeforeIt) {
    const Case cases[] = {
        // An estate word ends the name, also one blank before the part; the name goes back to a stop char.
        {"她住翠湖天地三期B2栋2604", {{"B2栋2604", A}}, {"Address 翠湖天地三期B2栋2604"}},
        {"地址：金地格林小城二期 15-2-1102", {{"15-2-1102", A}}, {"Address 金地格林小城二期 15-2-1102"}},
        // A name of no estate word where another hit ends: that hit goes into the address.
        {"我家在龙湖春江天玺3栋1单元902", {{"3栋1单元902", A}, {"天玺", P, Ner}}, {"Address 龙湖春江天玺3栋1单元902"}},
        // No estate word and no hit, a name of one char, a hard hit on the name, a part that is no
        // building: the address stays as found.
        {"明天上午3栋2单元停水", {{"3栋2单元", A}}, {"Address 3栋2单元"}},
        {"在园3栋2单元", {{"3栋2单元", A}}, {"Address 3栋2单元"}},
        {"订单DD2025花园3栋2单元",
         {{"3栋2单元", A}, {"DD2025花园", Kind::OtherId}},
         {"OtherId DD2025花园", "Address 3栋2单元"}},
        {"住翠湖花园1201室", {{"1201室", A}}, {"Address 1201室"}},
        // A block or phase named by a letter or a number before the building is the address's, and the
        // estate's name before it too; a hit on it keeps it out.
        {"送货到：B区6栋2单元1101室", {{"6栋2单元1101室", A}}, {"Address B区6栋2单元1101室"}},
        {"住翠屏湾花园城B区6栋3-2-301", {{"6栋3-2-301", A}}, {"Address 翠屏湾花园城B区6栋3-2-301"}},
        {"编号AB区6栋", {{"6栋", A}, {"AB区", Kind::OtherId}}, {"OtherId AB区", "Address 6栋"}},
    };
    for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveTails, StepOnAList) {
    const Text t("甲文三路3号楼，丁5栋戊");
    // Hard spans on the tails block both addresses; nothing else changes.
    std::vector<Span> spans = {
        {1, 4, A, Rule},             // 文三路
        {1, 2, N, Rule},             // inside the address, which does not grow: stays
        {4, 5, Kind::Date, Rule},    // on the tail 3号楼
        {8, 9, A, Rule},             // 丁
        {9, 11, Kind::Brand, Rule},  // on the tail 5栋
    };
    steps::address_tails(spans, t.ct);
    EXPECT_EQ(t.show(spans),
              (std::vector<std::string>{"Address 文三路", "Number 文", "Date 3", "Address 丁", "Brand 5栋"}));

    // Without them both grow: the swallowed number goes, a person that begins in the first tail and
    // ends past it begins at the new end, the next address is still visited after the removal, and
    // the region after the second tail is cut the same way.
    spans = {{1, 4, A, Rule}, {1, 2, N, Rule}, {5, 8, P, Ner}, {8, 9, A, Rule}, {10, 12, Kind::Region, Rule}};
    steps::address_tails(spans, t.ct);
    EXPECT_EQ(t.show(spans),
              (std::vector<std::string>{"Address 文三路3号楼", "Person ，", "Address 丁5栋", "Region 戊"}));

    // An address that begins in the tail and ends past it is the same address read from a later start:
    // the two become one, so that no part of it stands on its own. A hard span that begins in it and
    // ends past the whole begins at its end.
    const Text u("文三路3号楼乙丙丁");
    spans = {{0, 3, A, Rule}, {5, 8, A, Ner}, {7, 9, Kind::Brand, Rule}};
    steps::address_tails(spans, u.ct);
    EXPECT_EQ(u.show(spans), (std::vector<std::string>{"Address 文三路3号楼乙丙", "Brand 丁"}));
}

// --- Final organisation filter ---

TEST(ResolveOrgFilter, PublicBodiesCollegesAndPlatforms) {
    struct FilterCase {
        const char* text;
        std::vector<Cand> cands;
        std::vector<std::string> kept;
    };
    const FilterCase cases[] = {
        {"经国务院批准", {{"国务院", O}}, {}},
        {"经国务院办公厅批准", {{"国务院办公厅", O}}, {"Org 国务院办公厅"}},
        {"经证监会批准", {{"证监会", O}}, {}},
        {"浙江省人民政府发文", {{"浙江省人民政府", O}}, {}},
        {"广东省教育厅发文", {{"广东省教育厅", O}}, {}},
        {"计算机科学与技术学院的老师", {{"计算机科学与技术学院", O}}, {}},
        {"浙计算机学院的老师", {{"浙计算机学院", O}}, {}},
        {"浙江大学计算机学院的老师", {{"浙江大学计算机学院", O}}, {"Org 浙江大学计算机学院"}},
        // A platform stays only where it is someone's employer.
        {"用百度搜索一下", {{"百度", O}}, {}},
        {"在deepseek上问", {{"deepseek", O}}, {}},
        {"他入职百度三年", {{"百度", O}}, {"Org 百度"}},
        {"他在百度工作", {{"百度", O}}, {"Org 百度"}},
        {"百度的张三说", {{"百度", O}, {"张三", P}}, {"Org 百度", "Person 张三"}},
        {"百度的张三说", {{"百度", O}}, {}},
        // A platform with the name of its service after it is the service, not a party.
        {"晚上点了美团外卖", {{"美团外卖", O}}, {}},
        {"可乘滴滴出行前往", {{"滴滴出行", O}}, {}},
        {"他入职美团外卖三年", {{"美团外卖", O}}, {"Org 美团外卖"}},
        {"美团点评有限公司", {{"美团点评有限公司", O}}, {"Org 美团点评有限公司"}},
        // Other kinds with such a text stay.
        {"国务院", {{"国务院", Kind::Project}}, {"Project 国务院"}},
        {"用百度", {{"百度", Kind::Brand}}, {"Brand 百度"}},
    };
    for (const auto& c : cases) {
        const Text t(c.text);
        std::vector<Span> spans = t.spans(c.cands);
        steps::final_org_filter(spans, t.ct);
        EXPECT_EQ(t.show(spans), c.kept) << c.text;
    }
}

// Things the recogniser reads as bodies: kinds of vehicles, and stations named by their city or read
// without their 站; a body named so stays, and so does what the user's own rule finds.
TEST(ResolveOrgFilter, VehiclesAndStationsAreNoBodies) {
    const Case cases[] = {
        {"车型：新能源小型轿车", {{"新能源小型轿车", O, Ner}}, {}},
        {"机动车交通事故", {{"机动车", O, Ner}}, {}},
        {"车型：新能源小型轿车", {{"新能源小", O, Ner}}, {}},  // the vehicle word runs on past the span
        {"被告青松物流有限公司机动车交通事故", {{"青松物流有限公司", O, Ner}}, {"Org 青松物流有限公司"}},
        {"07F号,武汉站14:26开", {{"武汉站", O, Ner}}, {}},
        {"纺织城站 兄妹同乘", {{"纺织城", O, Ner}}, {}},
        {"流浪动物救助站领养", {{"流浪动物救助站", O, Ner}}, {"Org 流浪动物救助站"}},
        {"武汉客车制造有限公司", {{"武汉客车制造有限公司", O, Ner}}, {"Org 武汉客车制造有限公司"}},
        {"武汉站", {{"武汉站", O, User}}, {"Org 武汉站"}},
    };
    for (const auto& c : cases) {
        const Text t(c.text);
        std::vector<Span> spans = t.spans(c.cands);
        steps::final_org_filter(spans, t.ct);
        EXPECT_EQ(t.show(spans), c.expected) << c.text;
    }
}

TEST(ResolveOrgFilter, ThroughResolve) {
    const Case cases[] = {
        {"他入职百度三年，后来用百度", {{"百度", O, Dict, 0}, {"百度", O, Dict, 1}}, {"Org 百度"}},
        {"国务院和华东建设有限公司", {{"国务院", O, Dict}, {"华东建设有限公司", O}}, {"Org 华东建设有限公司"}},
    };
    for (const Case& c : cases) expect_resolved(c);
    const Text t("他入职百度三年，后来用百度");
    EXPECT_EQ(resolve(t.spans({{"百度", O, Dict, 0}, {"百度", O, Dict, 1}}), t.ct).at(0).start, 3u);
}

// --- Safety ---

const char* const BUSY_TEXTS[] = {
    "住在文三路 1203室，杭州市华东建设有限公司人事处理3号楼2单元五楼",
    "供应商名称：某某法院城西派出法庭一带，浙江省杭州市阳光小区12号楼",
    "西湖区文新街道办事处幸福社区居委会\u3000阳光花园12，百度的张三 88号B座",
    "处室股号楼",
    "",
};

// A small deterministic generator of candidate lists: spans of every kind at any position.
struct RandomSpans {
    std::uint32_t seed = 12345;
    std::uint32_t next(std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return bound == 0 ? 0u : (seed >> 8) % bound;
    }
    std::vector<Span> make(std::size_t text_size, bool allow_empty) {
        static constexpr Kind KINDS[] = {P, A, A, O, O, N, Kind::Region, Kind::Phone, Kind::Date};
        static constexpr Source SOURCES[] = {Rule, Dict, Ner, User, Unsure};
        const auto n = static_cast<std::uint32_t>(text_size);
        std::vector<Span> out;
        const std::uint32_t count = 1 + next(14);
        for (std::uint32_t k = 0; k < count; ++k) {
            std::size_t a = next(n + 1), b = next(n + 1);
            if (a > b) std::swap(a, b);
            if (a == b && !allow_empty) continue;
            out.push_back(Span{a, b, KINDS[next(std::size(KINDS))], SOURCES[next(std::size(SOURCES))]});
        }
        return out;
    }
};

// Candidates of every kind at every position of texts full of the chars the steps look for: the
// result always lies inside the text, has no empty span and is in order of start.
TEST(ResolveSafety, AnyCandidatesStayInsideTheText) {
    RandomSpans random;
    for (const char* text : BUSY_TEXTS) {
        const Text t(text);
        for (int round = 0; round < 300; ++round) {
            const auto out = resolve(random.make(t.ct.size(), true), t.ct);
            for (std::size_t i = 0; i < out.size(); ++i) {
                ASSERT_LT(out[i].start, out[i].end) << text;
                ASSERT_LE(out[i].end, t.ct.size()) << text;
                if (i > 0) {
                    ASSERT_LE(out[i - 1].start, out[i].start) << text;
                }
            }
        }
    }
}

// The repairs and tails look only at the spans near each extension; the results must be those of
// looking at the whole list every time.
TEST(ResolveSafety, NearbyLookupsMatchWholeListScans) {
    RandomSpans random;
    for (const char* text : BUSY_TEXTS) {
        const Text t(text);
        for (int round = 0; round < 300; ++round) {
            // Lists as the merges leave them.
            std::vector<Span> c = random.make(t.ct.size(), false);
            steps::trim_white_space(c, t.ct);
            steps::keep_plausible(c, t.ct);
            steps::sort_by_priority(c);
            auto claims = steps::claim_chars(c, t.ct);
            steps::extend_over_departments(claims, t.ct);
            steps::extend_over_room_numbers(claims, t.ct);
            std::vector<Span> merged = steps::merge_touching(steps::order_by_start(claims.claimed), t.ct);

            std::vector<Span> near = merged, whole = merged;
            steps::boundary_fixes(near, t.ct);
            steps::boundary_fixes_scanning(whole, t.ct);
            ASSERT_EQ(near, whole) << text;
            steps::address_tails(near, t.ct);
            steps::address_tails_scanning(whole, t.ct);
            ASSERT_EQ(near, whole) << text;

            // Any list of non-empty spans, overlapping and out of order.
            std::vector<Span> any = random.make(t.ct.size(), false), any_whole = any;
            steps::address_tails(any, t.ct);
            steps::address_tails_scanning(any_whole, t.ct);
            ASSERT_EQ(any, any_whole) << text;
        }
    }
}

}  // namespace
