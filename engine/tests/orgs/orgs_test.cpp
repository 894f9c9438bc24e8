// The organisation suffix rule: what a raw match becomes after the trims and filters, and the order of
// the spans; the organisation pass with and without the built-in list.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "detect/detectors.h"
#include "orgs/orgs.h"

namespace {

using namespace quorl;

// The texts of the suffix rule's spans, in order; every span must be an Org from the rule.
std::vector<std::string> rule_texts(const std::string& text) {
    auto rule = [](const CharText& t, std::vector<Span>& out) { out = orgs::suffix_rule(t); };
    return pass_test::run_texts(rule, text, Kind::Org);
}

struct Case {
    std::string text;
    std::vector<std::string> expected;
};

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(rule_texts(c.text), c.expected) << c.text;
}

TEST(OrgsSuffixRule, FindsNamesAndTrimsWhatIsNotTheName) {
    check({
        {"青松软件有限公司", {"青松软件有限公司"}},
        {"甲方青松软件有限公司", {"青松软件有限公司"}},  // leading word
        {"现在青松软件有限公司", {"青松软件有限公司"}},
        {"我们和青松软件有限公司", {"青松软件有限公司"}},        // 和 after a Chinese char
        {"申请人青松软件有限公司", {"青松软件有限公司"}},        // 人 of a role after a stop char
        {"已完成青松软件有限公司的审计", {"青松软件有限公司"}},  // after the last verb
        {"对接青松软件有限公司", {"青松软件有限公司"}},          // 对接 is a verb, not part of the name
        {"（一）青松软件有限公司", {"青松软件有限公司"}},        // enumeration marks
        {"(2)青松软件有限公司", {"青松软件有限公司"}},
        {"朝阳区青松路5号楼白杨科技有限公司", {"白杨科技有限公司"}},  // address before a floor number
        {"青松律师事务所（特殊普通合伙）", {"青松律师事务所（特殊普通合伙）"}},
        {"青松（北京）科技有限公司", {"青松（北京）科技有限公司"}},
        {"《青松软件有限公司》", {"青松软件有限公司"}},
        {"朝阳区人民法院", {"朝阳区人民法院"}},
        // A description of what the firm does, or a generic word, before the name is no part of it;
        // one name of two joined by 和 is not taken for a description.
        {"维修公司上海鑫源装饰工程有限公司", {"上海鑫源装饰工程有限公司"}},
        {"该公司华信科技有限公司", {"华信科技有限公司"}},
        {"文化研究所和北京国林风图书中心", {"文化研究所", "北京国林风图书中心"}},
        {"中国银行上海分行", {"中国银行上海分行"}},  // a name's own branch
        {"维修公司", {}},
        // A public works body named by what it looks after, with its district; alone it is a kind.
        {"感谢宜昌市西陵区河道管理所的同事", {"宜昌市西陵区河道管理所"}},
        {"交到物业管理所", {}},
        // Care homes by their endings; the kind alone names none.
        {"入住松鹤康宁颐养院三楼", {"松鹤康宁颐养院"}},
        {"父亲在青山敬老院", {"青山敬老院"}},
        {"送去养老院", {}},
        // A person's note in brackets on where they work: the name starts after the bracket.
        {"见证人：卢晓岚（黔南明信律师事务所律师，证号1）", {"黔南明信律师事务所"}},
        {"赵宁（青松软件有限公司", {"青松软件有限公司"}},
        // A generic word after the bracket is a note on one's own body: nothing starts there.
        {"申報表（公司內部彙整）", {"申報表（公司內部"}},
    });
}

// The same test on a name found by another detector (the recogniser): how much of it is a description
// of the firm, and whether all of it is.
TEST(OrgsDescriptions, BeforeANameAndAlone) {
    struct Case {
        std::u32string_view name;
        std::size_t before_name;
        bool alone;
    };
    const Case cases[] = {
        {U"维修公司上海鑫源装饰工程有限公司", 4, false},
        {U"该公司华信科技有限公司", 3, false},
        {U"维修公司", 0, true},
        {U"科技公司", 0, true},
        {U"文化部", 0, false},  // a one-char suffix: a ministry as well
        {U"中国银行上海分行", 0, false},
        {U"文化研究所和北京国林风图书中心", 0, false},
        {U"华信科技", 0, false},
        // The role a body plays for a party or a sum, as a form's label names it.
        {U"贷款银行", 0, true},
        {U"答辩委员会", 0, true},
        {U"乙方保险公司", 0, true},
        {U"养老金发放银行", 0, true},
        {U"工资卡开户行", 0, true},
        {U"华夏合作银行", 0, false},  // a name before the role word
        {U"招商银行开户行", 0, false},
        {U"宁波鄞州农村合作银行", 0, false},
        // A body named by what it is alone; a name before it makes it one.
        {U"营业厅", 0, true},
        {U"消费者协会", 0, true},
        {U"青松移动营业厅", 0, false},
        {U"白杨区消费者协会", 0, false},
    };
    for (const Case& c : cases) {
        const std::string name = utf8::encode(c.name.data(), c.name.data() + c.name.size());
        EXPECT_EQ(orgs::description_before_name(c.name), c.before_name) << name;
        EXPECT_EQ(orgs::is_description(c.name), c.alone) << name;
    }
}

TEST(OrgsTradeNames, APersonRightAfterTheDivisionsIsTheShopsName) {
    struct Case {
        std::u32string_view name;
        std::size_t at;  // where the person starts in the name
        bool trade_name;
    };
    const Case cases[] = {
        {U"曲靖沾益区马龙源种苗经营部", 6, true},  // 龙 of 马龙源
        {U"曲靖沾益区马龙源种苗经营部", 5, true},  // 马龙
        {U"宜昌市西陵区老向家鲜鱼馆", 6, true},    // 老向 right after the district
        {U"南通市恒顺纺织厂", 3, true},
        {U"南昌市交警支队杨子进支队", 7, false},          // the person comes after a unit, not the divisions
        {U"主任陈云林和海峡两岸关系协会", 2, false},      // no divisions
        {U"成都市武侯区张三和李四律师事务所", 6, false},  // two names joined
        {U"曲靖沾益区马龙源种苗经营部", 9, false},        // deep inside the name
    };
    for (const Case& c : cases) {
        const std::string name = utf8::encode(c.name.data(), c.name.data() + c.name.size());
        EXPECT_EQ(orgs::person_in_trade_name(c.name, c.at), c.trade_name) << name << " at " << c.at;
    }
}

TEST(OrgsSuffixRule, SplitsTwoNamesAndCutsAfterAVerb) {
    check({
        {"北京青松软件有限公司和上海白杨贸易有限公司", {"北京青松软件有限公司", "上海白杨贸易有限公司"}},
        {"张三和市第一人民医院", {"市第一人民医院"}},
        {"张三和市场监督管理局", {"张三和市场监督管理局"}},  // 市场 is not 市
        // One char before 和 is no person: 和 is the place's (安和县, 宁和区).
        {"  安和县青石物流有限公司      捐款", {"安和县青石物流有限公司"}},
        {"承办：宁和区白沙文化传媒有限公司", {"宁和区白沙文化传媒有限公司"}},
        {"青松软件有限公司委托白杨贸易有限公司办理", {"青松软件有限公司"}},
        {"发票抬头写北京星河文化传媒有限公司", {"北京星河文化传媒有限公司"}},
        {"抬头开上海白杨贸易有限公司就行", {"上海白杨贸易有限公司"}},
    });
}

TEST(OrgsSuffixRule, ShopsNeedAPlaceOrQuotes) {
    check({
        {"青松餐厅", {}},
        {"“青松餐厅”", {"青松餐厅"}},
        {"「青松药店」", {"青松药店"}},
        {"浦东新区青松餐厅", {"浦东新区青松餐厅"}},
        {"“青松餐厅", {}},  // only an opening quote
        // Eateries, factories and trading houses, with a partnership's tail.
        {"街口“老杨家米粉馆”的老板", {"老杨家米粉馆"}},
        {"被告：南宁市青秀区鸿发塑料制品厂（普通合伙），住所地", {"南宁市青秀区鸿发塑料制品厂（普通合伙）"}},
        {"参观了图书馆", {}},
        // A major city's name without 市 places a shop too; so does the crossing or gate it stands at.
        {"供货方：兰州金城瑞丰商贸行", {"兰州金城瑞丰商贸行"}},
        {"路口的老李修车铺", {"老李修车铺"}},
        {"桂林市象山区阿婆米粉档", {"桂林市象山区阿婆米粉档"}},
        {"老李修车铺", {}},
        // A city named X州 before the shop's own name places it too.
        {"(客户 赣州南康小木马童装店 财务)", {"赣州南康小木马童装店"}},
        // The shop whose own paper it is, named at the head of the text.
        {"碧波游泳馆 2026年冬季会员名单", {"碧波游泳馆"}},
        {"康宁大药房（健康路店）送药群", {"康宁大药房（健康路店）"}},  // its branch with it
        {"\n  青松餐厅·点菜单", {"青松餐厅"}},
        {"会员名单\n碧波游泳馆 冬季", {}},  // not the text's first words
        {"参观图书馆 2026年", {}},
        {"资料已归档", {}},
        {"开了一家店铺", {}},
        // Farms and building crews stand as shops do.
        {"抬头 韶关市青松水产养殖场，税号", {"韶关市青松水产养殖场"}},
        {"施工方：安远县版石镇白杨建筑队（负责人", {"安远县版石镇白杨建筑队"}},
        {"养殖场排口 废水", {}},
        {"请了一个装修队", {}},
    });
}

// Clubs, salons, lodgings and hire shops stand as shops do: with a place, in quotes or brackets, or at
// the head of their own paper; the same words in a sentence name none.
TEST(OrgsSuffixRule, ClubsLodgingsAndHireShops) {
    check({
        {"青禾健身会所 · 会员登记表", {"青禾健身会所"}},
        {"团体名称：苏州吴中跑团   领队：", {"苏州吴中跑团"}},
        {"【山猫户外】周六徒步报名接龙", {"山猫户外"}},
        {"台東快樂機車出租行  機車租賃契約書", {"台東快樂機車出租行"}},
        {"澳门路环街坊互助会", {"澳门路环街坊互助会"}},
        {"预订：德清县竹里民宿", {"德清县竹里民宿"}},
        {"组织户外活动", {}},
        {"杭州户外徒步很热闹", {}},  // 户外 read on into what is done
        {"加入跑团后每周集合", {}},
        {"住在竹里民宿", {}},  // no place, no quotes
    });
}

// A department set after its body's name with blanks is one name with it; a second body is not.
TEST(OrgsSuffixRule, DepartmentsAfterTheirBodyWithBlanks) {
    check({
        {"甲方（学校）：江城纺织大学 服装学院", {"江城纺织大学 服装学院"}},
        {"市第三人民医院 住院部 心内科病区", {"市第三人民医院 住院部"}},
        {"青松科技有限公司\u3000人事部", {"青松科技有限公司\u3000人事部"}},
        {"江城大学 临江大学", {"江城大学", "临江大学"}},
        {"江城大学 临江市教育局", {"江城大学", "临江市教育局"}},  // a place: a body of its own
        {"江城大学\n服装学院", {"江城大学", "服装学院"}},         // another line
    });
}

// A note in brackets after a person or a number names the body alone; a branch in brackets after a
// body's name stays with it.
TEST(OrgsSuffixRule, BodiesInANoteInBrackets) {
    check({
        {"经办人：韩  梅（人力资源部）  电话", {"人力资源部"}},
        {"0571-8826 3301（建设银行）", {"建设银行"}},
        {"门店：合肥老鸭记（滨湖万达店）", {"合肥老鸭记（滨湖万达店）"}},
    });
}

TEST(OrgsSuffixRule, NamesThatStartWithAStopChar) {
    check({
        // 向 of 向荣 starts the name after a blank, a colon or a word of place …
        {"就职于向荣纺织有限公司", {"向荣纺织有限公司"}},
        {"\t向东机械有限公司\t", {"向东机械有限公司"}},
        {"供应商：为民农资有限公司", {"为民农资有限公司"}},
        // … but after another Han char it is the sentence's verb.
        {"甲方向荣华公司付款", {"荣华公司"}},
        // 才 and 为 inside a name (育才, 华为) are the name's.
        {"由嘉兴育才教育咨询有限公司承办", {"嘉兴育才教育咨询有限公司"}},
        {"刚才去了公司", {}},
        {"我们向东方公司采购", {"东方公司"}},
        // A surname that is a stop char between 老 or 小 and 家 names the family a shop is named by.
        {"当事人乙：江城市临湖区老向家米粉馆，经营者", {"江城市临湖区老向家米粉馆"}},
    });
}

TEST(OrgsSuffixRule, RolesNamedByTheirUnitStayOutside) {
    check({
        {"三方及派遣单位扬州卓越人力资源有限公司各执一份", {"扬州卓越人力资源有限公司"}},
        {"用工单位镇江蓝海船舶配件有限公司", {"镇江蓝海船舶配件有限公司"}},
        {"建设单位盐城市城投建设集团", {"盐城市城投建设集团"}},
        {"工作单位", {}},
        // Any unit word, and the bank an account is kept at, before a name are the form's label.
        {"上家单位江城云帆信息技术有限公司", {"江城云帆信息技术有限公司"}},
        {"工资卡开户行招商银行江城支行", {"招商银行江城支行"}},
        // A trader's part in a deal before the name is the writer's word for it.
        {"→否→冷链供应商芜湖鲜达冷冻食品有限公司无票据", {"芜湖鲜达冷冻食品有限公司"}},
        {"总承包商江城路桥建设集团", {"江城路桥建设集团"}},
    });
}

TEST(OrgsSuffixRule, TradesAndLawsAroundABodyWord) {
    check({
        // A role word (代理, 结算) before a registered company's form is the firm's trade, not the part a
        // body plays for a party; before a bare body word it is still a role.
        {"中介：安居地产代理有限公司", {"安居地产代理有限公司"}},
        {"付款方：江城恒信结算服务有限公司", {"江城恒信结算服务有限公司"}},
        {"代理银行：", {}},
        // A body named in the title of a national law is what the law is about; a firm's own rules name it.
        {"依据《中华人民共和国居民委员会组织法》第十条", {}},
        {"依照《中华人民共和国公司法》和《江城恒信科技有限公司章程》", {"江城恒信科技有限公司"}},
        // The self-governing bodies of a village or a neighbourhood named by whom they serve; a named one.
        {"经村民委员会讨论", {}},
        {"居民委员会主任", {}},
        {"桃源村第九届村民委员会", {"桃源村第九届村民委员会"}},
    });
}

TEST(OrgsSuffixRule, VerbsOfRunningOrGoingIntoABodyStayOutside) {
    check({
        // Running or opening one (a count and a shop word are left, no name).
        {"父母在老家经营一家五金店，", {}},
        {"他去年开了一家江城永兴药业有限公司", {"江城永兴药业有限公司"}},
        // Going into one, also after words of the sentence and after a stop char that opens the verb.
        {"老人入住江城福寿医院", {"江城福寿医院"}},
        {"孩子就读江城实验小学", {"江城实验小学"}},
        {"母亲住进桃源县人民医院", {"桃源县人民医院"}},
        {"入住护理院后", {}},
    });
}

TEST(OrgsSuffixRule, BranchesAndBuildings) {
    check({
        // A firm's branch office is part of its name.
        {"浙江衡平律师事务所宁波分所", {"浙江衡平律师事务所宁波分所"}},
        // A building named …中心 with its block or floor after it is part of an address.
        {"交叉口环球金融中心B座18层", {}},
        {"国贸中心3号楼", {}},
        {"市急救指挥中心的电话", {"市急救指挥中心"}},
        // A name right after a house number with a side or gate of it after it is the address's place.
        {"文昌路12号江城师范学院北门", {}},
        {"文昌路12号江城师范学院的老师", {"江城师范学院"}},
        // A works building (厂房) is the unit of an address, no works.
        {"昆山市前进东路579号7号厂房", {}},
        {"昆山市前进东路579号宏达五金厂", {"宏达五金厂"}},
    });
}

TEST(OrgsSuffixRule, DropsPhrasesThatAreNoOrganisation) {
    check({
        {"三家公司", {}},
        {"2家公司", {}},
        {"多家银行", {}},
        {"贵公司", {}},
        {"联系贵公司", {}},
        {"该公司", {}},
        {"局部", {}},
        {"银行卡", {}},
        {"工商银行卡号", {}},
        {"证券交易所", {}},
        {"中信证券交易", {}},
        {"2023年青松公司", {}},
        {"市场监督管理局局长", {}},
        {"青松软件有限公司路", {}},
        {"《青松软件有限公司关于召开股东会的通知》", {}},
        {"《中华人民共和国公司法》", {}},
        {"青松集团党委理论学习中心组", {}},
        {"顾全大局", {}},
        {"优化产业布局", {}},
        {"公司内部", {}},
        {"客服中心", {}},
        {"一家科技公司", {}},
        {"三甲医院", {}},
        {"报考类别：高级中学 · 数学", {}},  // a kind of school
        {"毕业于青山高级中学", {"青山高级中学"}},
        {"申请人民法院强制执行", {}},
        {"相关部门", {}},
        {"以上公司", {}},
        {"共有3 所学校", {}},
        {"", {}},
        {"没有任何机构", {}},
        // Utilities and public services named by what they do.
        {"燃气公司的师傅周三上门", {}},
        {"调解委员会留存一份", {}},
        {"自来水公司停水通知", {}},
        // What a board does to a firm (变更公司登记, 注销公司), the kind of a subsidiary and the consumer
        // body everyone complains to.
        {"审议《关于变更公司基本账户的议案》", {}},
        {"拟注销公司", {}},
        {"为全资子公司提供担保", {}},
        {"控股子公司青松软件有限公司", {"青松软件有限公司"}},
        {"向消费者协会投诉", {}},
        {"申请变更青松软件有限公司的登记", {"青松软件有限公司"}},
        // A sentence's words, a column's label and a counter named by what it is before the body word;
        // a name after such words stays.
        {"当事人称公司 没有发工资", {}},
        {"姓名,手机,当前公司,职位", {}},
        {"只允许公司出口访问", {}},
        {"附：航空公司出具的证明", {}},
        {"报案派出所 青松派出所", {"青松派出所"}},
        {"第三方存管银行：青松银行", {"青松银行"}},
        {"开户营业部：青松银行白杨支行", {"青松银行白杨支行"}},
        {"当前公司青松软件有限公司", {"青松软件有限公司"}},
        {"青松航空公司", {"青松航空公司"}},
    });
}

// Form words that end in a body's suffix, a side of a car, the parts of one's own firm in a department
// field and a bracket that only says what kind of body it is: no name, or no part of one.
TEST(OrgsSuffixRule, FormWordsSidesAndDepartmentFields) {
    check({
        {"出生医院：", {}},
        {"接诊医院", {}},
        {"答辩委员会意见：同意", {}},
        {"养老金发放银行：", {}},
        {"工资卡开户行：", {}},
        {"乙方保险公司负责理赔", {}},
        // A role inside a real name with its place stays a name.
        {"南昌市住房公积金贷款中心", {"南昌市住房公积金贷款中心"}},
        // A name joined on to the next line's party and body (a wrapped line) ends before the party.
        {"中国建设银行乙方保险公司", {"中国建设银行"}},
        {"车辆损坏右前部、左后部", {}},
        {"销售部、售后部", {"销售部", "售后部"}},
        {"所在部门：华东大区/杭州办事处", {}},
        {"所在部门：青松科技有限公司研发部", {"青松科技有限公司研发部"}},
        {"地址：杭州办事处", {"杭州办事处"}},
        {"申请单位（学校）：南昌市第二中学（学校）", {"南昌市第二中学"}},
        {"青松律师事务所（特殊普通合伙）", {"青松律师事务所（特殊普通合伙）"}},
    });
}

// The words of a sentence before a bare body word (会配合学校, 是否开通网上银行), a date inside the
// candidate, a body part before 部, generic words alone or a count of goods: no name.
TEST(OrgsSuffixRule, SentenceWordsBeforeABodyWordAreNoName) {
    check({
        {"我们会配合学校督促孩子", {}},
        {"是否开通网上银行：是", {}},
        {"青松贸易有限公司会配合做好交接", {"青松贸易有限公司"}},  // the name before the modal stays
        {"下周三（11月20日）学校组织秋游", {}},
        {"白杨（3月8日）文化传媒有限公司", {}},
        {"追尾前车尾部，致两车损坏", {}},
        {"伤在腰部", {}},
        {"青松软件有限公司财务部", {"青松软件有限公司财务部"}},
        {"会议地点：公司总部12楼", {}},
        {"集团总部位于", {}},
        {"党支部委员会会议记录", {}},
        {"华为Mate 60手机一部（IMEI", {}},
        {"青松软件有限公司销售一部", {"青松软件有限公司销售一部"}},
    });
}

// Shops, studios, clinics and partnerships are taken whole: a word inside the name that reads as a
// verb (内设 of 室内设计) or a place after 和 (和中 of 仁和中医) does not cut it, and a partnership's
// form after it belongs to it.
TEST(OrgsSuffixRule, SmallFirmsAreTakenWhole) {
    check({
        {"2. 南宁市青秀区晴川室内设计工作室  负责人", {"南宁市青秀区晴川室内设计工作室"}},
        {"柳州市鱼峰区仁和中医诊所", {"柳州市鱼峰区仁和中医诊所"}},
        {"梧州永和口腔门诊部", {"梧州永和口腔门诊部"}},
        {"张三和中国银行签订", {"中国银行"}},  // 中国 after 和 is a place: the person stays out
        {"北海涌泉股权投资合伙企业（有限合伙）  执行", {"北海涌泉股权投资合伙企业（有限合伙）"}},
        {"钦州市钦南区林记粮油经营部", {"钦州市钦南区林记粮油经营部"}},
        {"发件人：长沙市岳麓区小美烘焙坊 电话", {"长沙市岳麓区小美烘焙坊"}},
        {"租户：常德市武陵区星辰网咖（个体工商户）", {"常德市武陵区星辰网咖（个体工商户）"}},
        {"街坊邻居都来了", {}},  // a shop word without a place names none
        {"卖方：洛阳南郊农副产品批发市场  电话", {"洛阳南郊农副产品批发市场"}},  // a market
        {"在洛阳南郊二手车交易市场签约", {"洛阳南郊二手车交易市场"}},
        {"公司下设三个部门", {}},
        {"以下简称“合伙企业”", {}},
    });
}

// A department of one's own firm starts at its department word, never at the sentence glued before
// it; a firm's name before its department stays, and so does the role a body plays for a party.
TEST(OrgsSuffixRule, DepartmentsStartAtTheDepartmentWord) {
    check({
        {"请在三个工作日内联系人事行政部", {"人事行政部"}},
        {"本表仅限人力资源部使用", {"人力资源部"}},
        {"名单报送财务部", {"财务部"}},
        {"请联系青松软件有限公司人事部", {"青松软件有限公司人事部"}},
        {"联系人青松软件有限公司", {"青松软件有限公司"}},  // 联系人 is a role, not a department
        {"合伙企业的托管银行为宁波银行", {"宁波银行"}},
        {"患者的定点医院", {}},
        // A generic body of one's own with the sentence glued before it, and where a shop stands from
        // the speaker, name nobody.
        {"月底前报支部书记审核", {}},
        {"党支部2025年第二季度支部委员会会议记录", {}},
        {"五、本合同经村委会见证", {}},
        {"已报居委会备案", {}},
        {"青石村村委会", {"青石村村委会"}},
        {"我在楼下超市门口被撞", {}},
        {"隔壁饭店的老板", {}},
    });
}

// The words of a sentence glued before a body's name or a generic body (a verb, a party's role, a
// standard a charge follows) are no part of it; a body named by a division word alone is nobody's name.
TEST(OrgsSuffixRule, SentenceWordsAndDivisionWordsBeforeABody) {
    check({
        {"具体事宜联系人力资源部王芳", {"人力资源部"}},  // 联系 makes 联系部 with the ending too
        {"换班须经办公室同意", {}},
        {"西南财经学院", {"西南财经学院"}},  // 经 of 财经 is no glue
        {"如有变更将及时书面告知法院。", {}},
        {"感谢公司这几年的培养", {}},
        {"感谢青松软件有限公司的支持", {"青松软件有限公司"}},
        {"其余按商场标准收费", {}},
        {"中午送到乘客公司楼下", {}},
        {"9  新郎大学室友", {}},
        {"被执行人白杨贸易有限公司", {"白杨贸易有限公司"}},
        {"申请执行人白杨贸易有限公司", {"白杨贸易有限公司"}},
        {"并报区应急局总值班室", {}},
        {"由市公安局负责", {}},
        {"朝阳区应急管理局", {"朝阳区应急管理局"}},
    });
}

// Cases that read place names (they need the province and city lists of the rule detectors).
TEST(OrgsSuffixRule, PlaceNamesAfterAStopChar) {
    check({
        {"寄往北京青松科技有限公司", {"北京青松科技有限公司"}},
        {"，致北京青松科技有限公司", {"北京青松科技有限公司"}},
    });
}

// The class tests the pipeline asks of other passes' organisations.
TEST(OrgsWordClasses, EndingsOfNoBodyAndSuffixesAlone) {
    struct Case {
        std::u32string_view name;
        bool no_body;
        bool suffix_word;
    };
    const Case cases[] = {
        {U"订单号", true, false},    {U"机构代码", true, false}, {U"大区总监", true, false},
        {U"店长", true, false},      {U"留学生", true, false},   {U"计算机", true, false},
        {U"电子客票", true, false},  {U"三号", false, false},    {U"大区", false, true},
        {U"公司", false, true},      {U"店", false, true},       {U"青松科技有限公司", false, false},
        {U"江城大学", false, false}, {U"", false, false},
    };
    for (const Case& c : cases) {
        const std::string name = utf8::encode(c.name.data(), c.name.data() + c.name.size());
        EXPECT_EQ(orgs::ends_as_no_body(c.name), c.no_body) << name;
        EXPECT_EQ(orgs::is_suffix_word(c.name), c.suffix_word) << name;
    }
}

TEST(OrgsSuffixRule, PositionsAreCharIndices) {
    CharText t("😀甲方：北京青松科技有限公司，开户行：中国工商银行北京分行");
    const std::vector<Span> expected = {{4, 14, Kind::Org, Source::Rule}, {19, 29, Kind::Org, Source::Rule}};
    EXPECT_EQ(orgs::suffix_rule(t), expected);
}

TEST(OrgsDetect, RuleSpansFirstThenListHits) {
    CharText t("甲方：北京青松科技有限公司，开户行：中国工商银行北京分行");
    const std::vector<Span> rule = orgs::suffix_rule(t);
    ASSERT_EQ(rule.size(), 2u);
    EXPECT_EQ(orgs::detect(t, false), rule);

    std::vector<Span> expected = rule;
    expected.push_back(Span{18, 24, Kind::Org, Source::Dict});  // 中国工商银行
    EXPECT_EQ(orgs::detect(t, true), expected);
}

TEST(OrgsDetect, AListedBankBeforeItsCardIsNoParty) {
    for (const char* text : {"收款账户：韩梅 招商银行卡 6214", "转入建设银行账户"}) {
        CharText t(text);
        EXPECT_TRUE(orgs::detect(t, true).empty()) << text;
    }
    CharText t("开户行：招商银行，卡号 6214");
    EXPECT_EQ(orgs::detect(t, true).size(), 2u);  // the rule's and the list's
}

// A listed maker before a service of its own or a model of its cars is the product's make, not a party.
TEST(OrgsDetect, AListedMakerBeforeItsProductIsNoParty) {
    for (const char* text : {"线上用腾讯会议 862", "白色比亚迪秦PLUS 京A", "比亚迪汉EV一辆归女方"}) {
        CharText t(text);
        EXPECT_TRUE(orgs::detect(t, true).empty()) << text;
    }
    for (const char* text : {"入职腾讯三年", "比亚迪汽车工业有限公司"}) {
        CharText t(text);
        EXPECT_FALSE(orgs::detect(t, true).empty()) << text;
    }
}

TEST(OrgsDetect, ANameFoundByBothIsReportedTwice) {
    CharText t("开户行为北京银行");
    const std::vector<Span> expected = {{4, 8, Kind::Org, Source::Rule}, {4, 8, Kind::Org, Source::Dict}};
    EXPECT_EQ(orgs::detect(t, true), expected);
}

}  // namespace
