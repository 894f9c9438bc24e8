// The address walk: addresses read part by part (divisions, roads, crossings, sides and landmarks,
// named places, building and room parts), through addresses::walked_addresses on its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "rules/addresses_walk.h"

namespace {

using namespace quorl;

std::vector<std::string> walked(const std::string& text) {
    return pass_test::run_texts(rules::addresses::walked_addresses, text, Kind::Address);
}

struct Case {
    std::string text;
    std::vector<std::string> expected;
};

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(walked(c.text), c.expected) << c.text;
}

TEST(AddressWalk, CrossingsAreOneAddress) {
    check({
        // 与 and 和 link two roads; the crossing word, a side and the place after it belong to the address.
        {"住址：济宁市任城区琵琶山路与太白楼路交叉口西北侧运河城7号楼2单元302",
         {"济宁市任城区琵琶山路与太白楼路交叉口西北侧运河城7号楼2单元302"}},
        {"办公地点在柳州市城中区文昌路和八一路交汇处东侧华联大厦9层",
         {"柳州市城中区文昌路和八一路交汇处东侧华联大厦9层"}},
        // Without a city, with 交口, 十字, 路口 and 之间.
        {"芙蓉区五一大道与韶山北路交口东南角新世界商厦1805室", {"芙蓉区五一大道与韶山北路交口东南角新世界商厦1805室"}},
        {"莲湖区北关正街与龙首路十字西北角龙首印象3-1-702", {"莲湖区北关正街与龙首路十字西北角龙首印象3-1-702"}},
        {"在人民大道与滨江路之间富春苑4幢", {"人民大道与滨江路之间富春苑4幢"}},
        {"九龙大道与长青路路口往南50米鸿运超市", {"九龙大道与长青路路口往南50米鸿运超市"}},
        // A road and a link with no crossing word after the second road is no crossing.
        {"沿着解放路和中山路走", {}},
        // A province's or city's name right before the road word is the road's own name.
        {"地址：长江西路88号院2号楼1406", {"长江西路88号院2号楼1406"}},
        {"为天津市南开区花园路12号", {"天津市南开区花园路12号"}},
    });
}

TEST(AddressWalk, TailsAfterAnEstateAreTakenToTheirEnd) {
    check({
        // A unit named by its side, a warehouse after its number, a building written with #.
        {"住址：南昌市青山湖区阳光小区9号楼东单元，电话", {"南昌市青山湖区阳光小区9号楼东单元"}},
        {"仓储地址：九江市濂溪区物流园2号3号仓，联系人", {"九江市濂溪区物流园2号3号仓"}},
        {"现住南昌县金山碧水11#1203，户籍地未变", {"南昌县金山碧水11#1203"}},
        // The words of a sentence before a district or a road are no part of it; a place whose name
        // starts with such a char keeps it.
        {"地址为红谷滩区丽景路88号", {"红谷滩区丽景路88号"}},
        {"房屋位于于都县贡江镇长征大道8号", {"于都县贡江镇长征大道8号"}},
        {"向阳路12号3栋", {"向阳路12号3栋"}},
        // A side that is no unit stays the side of the building.
        {"住址：南昌市青山湖区阳光小区9号楼东侧空地", {"南昌市青山湖区阳光小区9号楼东侧"}},
    });
}

TEST(AddressWalk, LandmarksAndSides) {
    check({
        {"家住城关区雁滩路菜市场旁安居巷12号附3号", {"城关区雁滩路菜市场旁安居巷12号附3号"}},
        {"收件：朝阳区望湖路8号院天悦中心东门丰巢柜", {"朝阳区望湖路8号院天悦中心东门"}},
        {"放在长河路16号清苑小区院内2号楼楼下", {"长河路16号清苑小区院内2号楼楼下"}},
        {"郫县安德镇川菜路豆瓣驿站（公交站北口旁）", {"郫县安德镇川菜路豆瓣驿站（公交站北口旁）"}},
        // A named place right before a side of it, and a campus's own name in brackets before its gate.
        {"家住光明路9号粮站宿舍院内", {"光明路9号粮站宿舍院内"}},
        {"寄到文昌路12号江城师范学院东校区（新校区）西门", {"文昌路12号江城师范学院东校区（新校区）西门"}},
        // A parenthesis that says nothing of where stays out, and so does a note of clauses.
        {"搬出：东湖区八一大道9号院3号楼2门1203（无电梯，需办出门条）", {"东湖区八一大道9号院3号楼2门1203"}},
        {"黄埔区科丰路31号华南新材料创新园G1栋（旧址）", {"黄埔区科丰路31号华南新材料创新园G1栋"}},
    });
}

TEST(AddressWalk, ShopsStallsAndVillages) {
    check({
        // A stall or shop without a city: a division or a road, and the stall's numbers.
        {"承租摊位：干货区C排21号摊位", {"干货区C排21号摊位"}},
        {"原在建设路农贸市场北门口第5个摊位卖菜", {"建设路农贸市场北门口第5个摊位"}},
        {"地址：沿河路33号附1号老周便利店", {"沿河路33号附1号老周便利店"}},
        // Rural addresses: county, town, village, group.
        {"户籍：宜章县梅田镇樟树村四组", {"宜章县梅田镇樟树村四组"}},
        {"家住武陟县詹店镇何营村", {"武陟县詹店镇何营村"}},
        // A floor written with F after its number, also after a dashed number.
        {"经营场所：星湖街328号创意产业园10-1F。", {"星湖街328号创意产业园10-1F"}},
        {"地址：科苑路15号科兴科学园B栋12F，电话", {"科苑路15号科兴科学园B栋12F"}},
        // An estate without a place word before its building number.
        {"现住长寿区桃花大道恒大御景9栋17-2", {"长寿区桃花大道恒大御景9栋17-2"}},
        // A building or market with its floor or number may start an address on its own.
        {"档口：白马服装城3楼3128档口", {"白马服装城3楼3128档口"}},
        {"送到华信大厦B座1203", {"华信大厦B座1203"}},
        {"华信大厦很高", {}},
        // A lane of a road (弄), a station's exit, a floor below ground, a named zone.
        {"住址：闵行区莘庄镇莘北路388弄12号602室", {"闵行区莘庄镇莘北路388弄12号602室"}},
        {"在青年路地铁站B口旁边", {"青年路地铁站B口旁边"}},
        {"取货：凤凰城购物广场负1层", {"凤凰城购物广场负1层"}},
        {"地址：湘江经济开发区麓松路99号", {"湘江经济开发区麓松路99号"}},
        // A market's floor and a bare room number.
        {"拱墅区湖州街大关小商品市场三楼516\n", {"拱墅区湖州街大关小商品市场三楼516"}},
    });
}

TEST(AddressWalk, BlocksCountedAndPlacesNamedInLatinLetters) {
    check({
        // A block, phase or floor counted after its estate (第2座, 第三期), then the floor and the flat.
        {"物业：沙田区车公庙路12号翠林花园第2座18楼F室", {"沙田区车公庙路12号翠林花园第2座18楼F室"}},
        {"住址：江北区建新东路8号龙湖花园第三期5栋", {"江北区建新东路8号龙湖花园第三期5栋"}},
        // Capitals inside a place's name (万汇ICC商业街, 银泰IFS大厦) and a street of shops as a place.
        {"经营地址：芜湖市镜湖区北京路66号万汇ICC商业街2层215铺", {"芜湖市镜湖区北京路66号万汇ICC商业街2层215铺"}},
        {"办公：成都市锦江区红星路66号银泰IFS大厦12层", {"成都市锦江区红星路66号银泰IFS大厦12层"}},
        {"住址：洪山区珞喻路9号东湖步行街3号铺", {"洪山区珞喻路9号东湖步行街3号铺"}},
        // The unit of a house number is that number's: no building named from it starts an address.
        {"门牌8号明德大厦第3座", {}},
    });
}

TEST(AddressWalk, PartsSetApartByOneBlank) {
    check({
        // Divisions, a street office, a road, its number and the unit parts each set apart.
        {"现住 宜春市袁州区 秀江街道 明月北路 316 号 翠湖名邸 5-1-801，电话",
         {"宜春市袁州区 秀江街道 明月北路 316 号 翠湖名邸 5-1-801"}},
        {"地址：江西省萍乡市安源区 凤凰街道 跃进路 27 号 金城大厦 15 层",
         {"江西省萍乡市安源区 凤凰街道 跃进路 27 号 金城大厦 15 层"}},
        {"收货：赣州市章贡区 东阳山路 9 号 恒誉园 17 幢 2 单元 602 室",
         {"赣州市章贡区 东阳山路 9 号 恒誉园 17 幢 2 单元 602 室"}},
        // A town and its village with the house number; a road's section; a zone after a city.
        {"搬到 樟树镇 枫林村 41 号 了", {"樟树镇 枫林村 41 号"}},
        {"厂址：吉安市吉州区 工业园 长塘大道 二段 66 号 井冈食品产业园",
         {"吉安市吉州区 工业园 长塘大道 二段 66 号 井冈食品产业园"}},
        // An ideographic space parts them as well; a room number after a building closes its line.
        {"通讯地址：南昌市西湖区　桃花街道　洪城路 8 号　华侨大厦 1206",
         {"南昌市西湖区　桃花街道　洪城路 8 号　华侨大厦 1206"}},
        // 城区 right after its city is a district; a lane named 里 with its number is a road.
        {"九江市城区 滨江街道 庐山南路 12 号", {"九江市城区 滨江街道 庐山南路 12 号"}},
        {"思远区 湖滨街道 前岭里 12 号 602", {"思远区 湖滨街道 前岭里 12 号 602"}},
        // The walk ends before a blank that no part follows, and two blanks part columns, not parts.
        {"住 抚州市临川区 赣东大道 88 号 合作社会计 王某", {"抚州市临川区 赣东大道 88 号"}},
        {"新余市渝水区  城北街道  胜利路 5 号", {"胜利路 5 号"}},
        // A dormitory counted from its side of the campus, and a store after its number.
        {"宿舍：九江市濂溪区 前进东路 551 号 濂溪学院东校区 南 6 舍 312",
         {"九江市濂溪区 前进东路 551 号 濂溪学院东校区 南 6 舍 312"}},
        {"寄到鹰潭市月湖区梅园大道12号江西工艺学院东三舍", {"鹰潭市月湖区梅园大道12号江西工艺学院东三舍"}},
        {"卸货：景德镇市珠山区 昌江大道 北侧 7 号库", {"景德镇市珠山区 昌江大道 北侧 7 号库"}},
        // An area's bare name before an estate in it.
        {"住址：抚州市临川区 荆公路 1128 号 青云峰 翠竹苑 7 幢", {"抚州市临川区 荆公路 1128 号 青云峰 翠竹苑 7 幢"}},
        {"从 九江市濂溪区 十里大道 九江石化 北郊家属院 14 号楼 走失",
         {"九江市濂溪区 十里大道 九江石化 北郊家属院 14 号楼"}},
        {"抚州市临川区 荆公路 1128 号 王小明 家", {"抚州市临川区 荆公路 1128 号"}},
        // An entrance numbered with 门; a district, road and number as Taiwan writes them.
        {"住在吉林市昌邑区 松江路 17 号 江城春天 6 栋 2 门 302，",
         {"吉林市昌邑区 松江路 17 号 江城春天 6 栋 2 门 302"}},
        {"阿公蹛佇 新竹縣 竹北市 光明路 66號 5樓 ，", {"新竹縣 竹北市 光明路 66號 5樓"}},
        {"地址：台南市東區 勝利路 21號", {"台南市東區 勝利路 21號"}},
        // A number after a blank with a word after the next blank is a count, not a room.
        {"上饶市信州区 五三大道 7 号 金龙小区 1200 元", {"上饶市信州区 五三大道 7 号 金龙小区"}},
        // A school and its school year, a ward's floor and a bed are no estate with its building.
        {"信州区滨江小学 2025-2026学年", {}},
        {"床位：三楼东区 312-2床", {}},
    });
}

TEST(AddressWalk, WhatIsNoAddress) {
    check({
        // Divisions alone name a region, not an address.
        {"浙江省杭州市西湖区的天气很好", {}},
        {"他是全县第一", {}},
        // A court, a government or a school after a district is an organisation (the organisation rule's).
        {"向朝阳区人民法院起诉", {}},
        {"海淀区人民政府发布", {}},
        // Words that end like a division (市场, 小区, 市区) are none.
        {"本市场内禁止吸烟", {}},
        {"进入小区后左转", {}},
        {"一路上很顺利", {}},
        // 里 of a word is no lane, also before a number.
        {"我们这里 3 号见", {}},
        {"离家里程 12 号", {}},
    });
}

TEST(AddressWalk, DivisionsOnlyCells) {
    EXPECT_TRUE(rules::addresses::is_divisions(U"广州市天河区"));
    EXPECT_TRUE(rules::addresses::is_divisions(U"黔东南州凯里市"));
    EXPECT_TRUE(rules::addresses::is_divisions(U"郫都区"));
    EXPECT_TRUE(rules::addresses::is_divisions(U"乌鲁木齐"));
    EXPECT_FALSE(rules::addresses::is_divisions(U"天河区体育西路"));
    EXPECT_FALSE(rules::addresses::is_divisions(U"市场部"));
    EXPECT_FALSE(rules::addresses::is_divisions(U""));
}

}  // namespace
