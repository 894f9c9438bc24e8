// Chinese addresses: full addresses, estates, court branches, village groups, labelled addresses,
// communities, and the place-prefix test.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "list_checks.h"
#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "quorl/rules.h"
#include "quorl/utf8.h"
#include "rules/addresses_lists.h"
#include "rules/passes.h"

namespace {

using namespace quorl;

using Pass = void (*)(const CharText&, rules::Spans&);

// The distinct texts of the spans a pass finds, ordered by position; every span must have `kind`.
std::vector<std::string> found(Pass pass, const std::string& text, Kind kind = Kind::Address) {
    return pass_test::run_texts(pass, text, kind, pass_test::Order::Position, /*distinct=*/true);
}

struct Case {
    std::string text;
    std::vector<std::string> expected;
};

void check(Pass pass, const std::vector<Case>& cases, Kind kind = Kind::Address) {
    for (const auto& c : cases) EXPECT_EQ(found(pass, c.text, kind), c.expected) << c.text;
}

TEST(AddressLists, WordsAndCharsAreWellFormed) {
    using list_checks::expect_chars;
    using list_checks::expect_words;
    using list_checks::split;
    expect_words("PROVINCES", split(rules::addresses::PROVINCES), {.min_chars = 2, .max_chars = 3});
    expect_words("CITIES", split(rules::addresses::CITIES), {.min_chars = 2, .max_chars = 4});
    expect_words("SUFFIXES", split(rules::addresses::SUFFIXES), {.min_chars = 1, .max_chars = 2});
    ASSERT_TRUE(utf8::is_valid(rules::addresses::STOP));
    const auto stop = utf8::decode(rules::addresses::STOP);
    expect_chars("STOP", std::u32string(stop.begin(), stop.end()), /*han=*/false);  // ends in punctuation
    expect_chars("ESTATE_STOP_CHARS", rules::addresses::ESTATE_STOP_CHARS);
    expect_chars("VILLAGE_LEAD_CHARS", rules::addresses::VILLAGE_LEAD_CHARS);
    expect_words("TEAM_GROUP_WORDS",
                 {std::begin(rules::addresses::TEAM_GROUP_WORDS), std::end(rules::addresses::TEAM_GROUP_WORDS)},
                 {.min_chars = 2, .max_chars = 2});
    // A community may also follow 、对完成 where a village may not.
    expect_chars("COMMUNITY_LEAD_CHARS", rules::addresses::COMMUNITY_LEAD_CHARS, /*han=*/false);
    EXPECT_TRUE(rules::addresses::COMMUNITY_LEAD_CHARS.starts_with(rules::addresses::VILLAGE_LEAD_CHARS));
}

TEST(FullAddresses, ProvinceOrCityLedAndRoadNumbers) {
    check(rules::full_addresses,
          {
              {"北京市朝阳区建国路88号", {"北京市朝阳区建国路88号"}},
              {"深圳南山科技园区", {"深圳南山科技园区"}},  // only the province-or-city pattern
              {"上海888号", {"上海888号"}},                // six chars: long enough
              {"上海88号", {}},                            // five chars: too short
              {"住在海淀区中关村大街27号1号楼3单元", {"海淀区中关村大街27号1号楼3单元"}},  // 住 and 在 are stop chars
              {"寄到苏州市姑苏区人民路100号", {"苏州市姑苏区人民路100号"}},
              {"在湖州市吴兴区人民路1号", {"湖州市吴兴区人民路1号"}},  // district and prefecture patterns
              {"嘉兴南湖区凌公塘路3号，", {"嘉兴南湖区凌公塘路3号"}},
              {"嘉善县魏塘镇", {}},
              {"今天天气很好", {}},
              // Words before a province or major city name stay out (位于, 为, 住所地, 甲方将).
              {"房屋位于北京市海淀区朝阳北路476号", {"北京市海淀区朝阳北路476号"}},
              {"收货地址为北京市海淀区天府大道44号", {"北京市海淀区天府大道44号"}},
              {"甲方将北京市海淀区朝阳北路476号", {"北京市海淀区朝阳北路476号"}},
              // Also when the province-led match ends sooner (at 花园 of 花园路); a road named after a city
              // is no such name.
              {"收货地址为天津市南开区花园路248号", {"天津市南开区花园", "天津市南开区花园路248号"}},
              {"甲方将位于郑州市金水区学院路570号", {"郑州市金水区学院", "郑州市金水区学院路570号"}},
              {"朝阳区北京路12号", {"朝阳区北京路12号", "北京路12号"}},
              // Place names that hold a stop char (和, 从, 来, 机 …) are places.
              {"他家在沈阳市和平区中华路88号", {"沈阳市和平区中华路88号"}},
              {"住在北京市东城区和平里东街11号", {"北京市东城区和平里东街11号"}},
              {"广州市从化区河滨北路12号", {"广州市从化区河滨北路12号"}},
              {"北京市朝阳区机场路12号", {"北京市朝阳区机场路12号"}},
              {"广州市白云区同和街道同泰路199号", {"广州市白云区同和街道同泰路199号"}},
              // 和 between a name char and a unit or a street word is the place's (安和县, 宁和中大道,
              // 清和南街); after a unit or a street word it joins two places.
              {"地址：江西省吉安市安和县石桥镇民主路8号",
               {"江西省吉安市安和县石桥镇民主路8号", "西省吉安市安和县石桥镇民主路8号", "吉安市安和县石桥镇民主路8号"}},
              {"住所：江城市临湖区胜利街道宁和南街翠竹小区9号楼", {"江城市临湖区胜利街道宁和南街翠竹小区9号楼"}},
              {"自提点 临湖区宁和中大道青禾苑二期17栋", {"临湖区宁和中大道青禾苑二期17栋"}},
              {"香港九龙旺角安和街28号", {"香港九龙旺角安和街28号"}},
              {"从朝阳区和海淀区出发", {}},
              // The courtyard of a house number is part of it.
              {"户籍：郑州市金水区经三路北段56号院\n", {"郑州市金水区经三路北段56号院"}},
              {"我和北京市朝阳区建国路88号的同事", {"北京市朝阳区建国路88号"}},
              // So do they before a district's name; one that starts with such a char keeps it.
              {"公司位于红谷滩区凤凰中大道1000号", {"红谷滩区凤凰中大道1000号"}},
              {"地址为青山湖区北京东路1号", {"青山湖区北京东路1号", "北京东路1号"}},
              {"房屋位于于都县贡江镇长征大道8号", {"于都县贡江镇长征大道8号"}},
              {"经营场所为苏州工业园区星湖街328号", {"苏州工业园区", "苏州工业园区星湖街328号"}},
              // 一 and a measure word before a district are the sentence's.
              {"下午去一趟海淀区中关村大街27号", {"海淀区中关村大街27号"}},
              {"一下朝阳区建国路88号", {"朝阳区建国路88号"}},
              // A shop's place after the number: the block's ground-floor shops, a stall, a numbered shop.
              {"站点：南昌市东湖区八一大道367号底商（旧址）", {"南昌市东湖区八一大道367号底商"}},
              {"长沙市开福区湘春路12号2楼B07号铺", {"长沙市开福区湘春路12号2楼B07号铺"}},
          });
}

// An English address given by its unit, floor and zone without a street: whole when a district,
// city, zone, postcode or country is among its pieces; a unit in prose or a list of rooms is none.
TEST(FullAddresses, EnglishAddressesWithoutAStreet) {
    check(
        rules::full_addresses,
        {
            {"Add: Block C, 3/F, Lianhua Industrial Zone, Longhua District, Shenzhen 518109, P.R. China\n",
             {"Block C, 3/F, Lianhua Industrial Zone, Longhua District, Shenzhen 518109, P.R. China"}},
            {"Room 2305, Jinmao Tower, Pudong, Shanghai 200120", {"Room 2305, Jinmao Tower, Pudong, Shanghai 200120"}},
            {"Please book Room 12, the hall and the garden.", {}},
            {"Rooms: Room 101, Room 102, Room 103", {}},
            // A street among the pieces places it; a line ending with a comma goes on with the next, and
            // a semicolon ends the address.
            {"Home: Room 1503, Unit 4, Building 2, Yingze Street No. 16,\n    Yingze District, Jinzhong 030600; "
             "mail me",
             {"Room 1503, Unit 4, Building 2, Yingze Street No. 16,\n    Yingze District, Jinzhong 030600"}},
            {"Employer: Sanjin Trading Co., Ltd., 12/F Golden Plaza, 7 Binhe Road,\n  Datong; tel. 0352",
             {"12/F Golden Plaza, 7 Binhe Road,\n  Datong"}},
            {"Unit 7, 24 Harbour Street, Perth WA 6000", {"Unit 7, 24 Harbour Street, Perth WA 6000"}},
            {"\"note\": \"Consignee Omar Haddad, Villa 9, Street 41, Al Qusais 3, Sharjah.\",",
             {"Villa 9, Street 41, Al Qusais 3, Sharjah"}},
            // A blank line after the comma ends it.
            {"Room 5, Block 6,\n\nLongwan District", {}},
        });
}

TEST(FullAddresses, LazyFreePartStopsAtFirstSuffix) {
    // The province-led match ends at 村; the district-road pattern still finds the longer address.
    CharText t("浙江省杭州市西湖区龙井村路8号");
    rules::Spans out;
    rules::full_addresses(t, out);
    std::set<std::string> texts;
    for (const auto& s : out) texts.insert(t.slice(s.start, s.end));
    EXPECT_TRUE(texts.contains("浙江省杭州市西湖区龙井村"));
    EXPECT_TRUE(texts.contains("浙江省杭州市西湖区龙井村路8号"));
}

// The first part of an address before a blank (an estate, divisions ending in an island) belongs to the
// address a pass found after it, where the part fills the label's value or the line up to the blank; a
// name does not. (The texts are as the compacted copy has them: a blank before digits closed up.)
TEST(FullAddresses, PartsBeforeABlank) {
    const auto longest = [](const std::string& text) {
        CharText t(text);
        const std::vector<Span> out = rules::detect(t);
        std::string best;
        for (const auto& s : out)
            if (s.kind == Kind::Address && t.slice(s.start, s.end).size() > best.size()) best = t.slice(s.start, s.end);
        return best;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"房号：青山国际 翠竹苑12栋2单元801", "青山国际 翠竹苑12栋2单元801"},
        {"搬入：江城市临湖区白沙岛 白沙五路28号椰林嘉园3栋1802（有电梯）",
         "江城市临湖区白沙岛 白沙五路28号椰林嘉园3栋1802"},
        {"  青山国际 翠竹苑12栋2单元801", "青山国际 翠竹苑12栋2单元801"},
        {"业主：韩梅 翠竹苑12栋2单元801", "翠竹苑12栋2单元801"},  // a name
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(longest(text), expected) << text;
}

TEST(Estates, NamesAfterContextChars) {
    check(rules::estates, {
                              {"A住阳光花园小区", {"阳光花园小区"}},
                              {"我的花园小区", {}},  // 我 and 的 lead the name
                              {"住在这个小区", {}},
                              {"A住旧老小区", {}},  // one char before a generic word
                              {"A住阳光老小区", {"阳光老小区"}},
                              // A name never takes a word of place (住, 在, 于) before it, even where the match starts
                              // at the text's start or earlier in the sentence.
                              {"住旧老小区", {}},  // 旧老小区: one char before a generic word
                              {"我住在阳光小区", {"阳光小区"}},
                              {"他在碧桂园小区", {"碧桂园小区"}},
                              {"，我家住在翠湖家园", {"翠湖家园"}},
                              {"，车昨天晚上停在小区楼下", {}},
                              {"这是我们的精神家园", {}},
                              {"A在翠湖新村，", {"翠湖新村"}},
                              {"万科城市花园", {}},  // no estate suffix
                              // After 是 or 到 as after 在 (你是…小区东门, 送到…小区).
                              {"你是青枫湖小区东门还是西门", {"青枫湖小区"}},
                              {"外卖送到青枫湖小区了", {"青枫湖小区"}},
                              {"这是一个小区", {}},
                          });
}

TEST(CourtBranches, NamedTribunalsAreOrganisations) {
    check(rules::court_branches,
          {
              {"本院第一人民法庭", {}},
              {"人民法院城关人民法庭", {"城关人民法庭"}},
              {"本院民事法庭", {}},
              {"本院龙华法庭审理", {"龙华法庭"}},
          },
          Kind::Org);
}

TEST(VillageGroups, StartAfterTheLastLeadChar) {
    check(rules::village_groups, {
                                     {"家住张村3组", {"张村3组"}},
                                     {"在村3组", {}},  // the span would start with 村
                                     {"张庄村十二社5号", {"张庄村十二社5号"}},
                                     {"王庄村1队", {"王庄村1队"}},
                                 });
}

TEST(VillageGroups, AGroupWithAHouseNumberNeedsNoVillage) {
    check(rules::village_groups, {
                                     {"位于 下垄组 8 号", {"下垄组 8 号"}},
                                     {"家住（五组21号）", {"五组21号"}},
                                     {"住四组3号", {"四组3号"}},  // the lead char stays out
                                     {"现住坳背组12号", {"坳背组12号"}},
                                     {"十二组105号", {"十二组105号"}},
                                     // A rank, a team or a panel is no village group.
                                     {"第三组7号选手", {}},
                                     {"评审组 2 号", {}},
                                     {"项目组3号成员", {}},
                                     {"考生第二小组5号", {}},
                                     // Inside Han text without a lead char the group may be anything.
                                     {"参加比赛三组6号", {}},
                                     {"三组同学", {}},  // no house number
                                 });
}

TEST(LabeledAddresses, ValuesWithAPlaceWordOrDigit) {
    check(rules::labeled_addresses, {
                                        {"住址：同上所述地址", {}},
                                        {"住址：暂无信息", {}},
                                        {"住址：学院路", {"学院路"}},
                                        {"考场：第3考场", {"第3考场"}},
                                        {"住址：北京东城", {}},  // no place word and no digit
                                        {"住址：学院", {}},      // fewer than 3 chars: no match at all
                                        {"现住址: 学院路 12号  \n下一行", {"学院路 12号"}},  // trailing blanks trimmed
                                        {"住址：ab12c", {}},                                 // fewer than 2 Han chars
                                        {"家庭住址：杭州西湖区，电话", {"杭州西湖区"}},
                                        // The next field of a form line after a run of blanks stays out.
                                        {"上课地点：科技楼305室    老师：某某", {"科技楼305室"}},
                                        {"住址：桂花巷7号　邮编：330000", {"桂花巷7号"}},
                                        // The next header of a table's header row is no value; a short
                                        // address with a number is one.
                                        {"籍贯\t手机号\t工种", {}},
                                        {"住址\t证件号\t备注", {}},
                                        {"住址\t电话局宿舍3号", {"电话局宿舍3号"}},
                                        // Two people's fields on one line: the second label is read
                                        // after the first value, not swallowed by it.
                                        {"户籍所在地：南阳市宛城区仲景街道    户籍所在地：宜宾市翠屏区白沙湾街道",
                                         {"南阳市宛城区仲景街道", "宜宾市翠屏区白沙湾街道"}},
                                        {"现住址：青石路6号　现住址：柳岸小区3栋", {"青石路6号", "柳岸小区3栋"}},
                                        {"迁出地：益阳市赫山区桃花仑街道", {"益阳市赫山区桃花仑街道"}},
                                    });
}

TEST(Communities, StreetOfficesAndRoadAreas) {
    check(rules::communities,
          {
              {"朝阳街道建国社区", {"朝阳街道建国社区"}},
              {"住在朝阳街道建国社区", {"朝阳街道建国社区"}},
              {"朝阳街道和平社区", {"朝阳街道和平社区"}},  // 和 lies in the last four chars: not searched
              {"中山路东段片区", {"中山路东段片区"}},
              {"到中山路片区", {"中山路片区"}},
          });
}

TEST(StartsWithPlace, ProvincesThenCities) {
    struct PlaceCase {
        std::string text;
        bool expected;
    };
    const std::vector<PlaceCase> cases = {
        {"广州市天河区", true}, {"北京大学", true}, {"京北", false}, {"", false},
        {"乌鲁木齐", true},     {"金华火腿", true}, {"澳门", true},  {"中国", false},
    };
    for (const auto& c : cases) EXPECT_EQ(rules::starts_with_place(c.text), c.expected) << c.text;
}

}  // namespace
