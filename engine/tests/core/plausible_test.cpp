// The plausibility filter of span resolution: which person, address and organisation candidates stay.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolve_steps.h"
#include "quorl/char_text.h"
#include "quorl/resolve.h"

namespace {

using namespace quorl;

struct Case {
    const char* text;
    const char* candidate;  // its first occurrence in the text is the span
    Kind kind;
    Source source;
    bool expected;
};

Span span_of(const char* text, const char* candidate, Kind kind, Source source) {
    auto all = utf8::decode(text);
    auto part = utf8::decode(candidate);
    auto it = std::search(all.begin(), all.end(), part.begin(), part.end());
    EXPECT_NE(it, all.end()) << candidate << " not in " << text;
    auto start = static_cast<std::size_t>(it - all.begin());
    return Span{start, start + part.size(), kind, source};
}

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        std::string text = c.text;
        CharText ct(text);
        EXPECT_EQ(plausible(span_of(c.text, c.candidate, c.kind, c.source), ct), c.expected)
            << c.candidate << " in " << c.text << " (" << kind_name(c.kind) << ", " << source_name(c.source) << ")";
    }
}

constexpr Kind P = Kind::Person, A = Kind::Address, O = Kind::Org;
constexpr Source Rule = Source::Rule, Ner = Source::Ner, User = Source::User, Dict = Source::Dict;

TEST(Plausible, Persons) {
    check({
        {"联系电话张三", "联系电话张三", P, User, false},  // the label words count for user hits too
        {"联系电话张三", "联系电话张三", P, Rule, false},  // label words
        {"张三电话", "张三", P, User, true},
        // Seal and signature words are the place of a name, never one.
        {"甲方（盖章）", "盖章", P, Ner, false},
        {"乙方签字：", "签字", P, Rule, false},
        {"手印", "手印", P, User, false},
        // A kind word after it makes the recogniser's name a product's or a document's (item 6).
        {"阿莫西林胶囊 0.25g", "阿莫西林", P, Ner, false},
        {"持普通护照入境", "普通", P, Ner, false},
        {"王芳护照丢了", "王芳", P, Rule, true},  // a rule's person was found by its label
        {"患者李四", "患者李四", P, Rule, false},
        {"班主任王五", "班主任王五", P, Ner, false},
        {"by tom", "tom", P, Ner, false},  // no capital letter
        {"by Tom", "Tom", P, Ner, true},
        {"by IBM", "IBM", P, Ner, false},            // short all-capital
        {"Dear John,", "Dear John", P, Ner, false},  // a non-name word
        {"Dear John,", "Dear John", P, User, true},  // user hits skip the English test
        {"by ABC", "ABC", P, Rule, true},
        {"张说", "张", P, Ner, false},  // one CJK char from the recogniser
        {"张说", "张", P, Rule, true},
        {"张A说", "张A", P, Ner, true},  // one CJK char with a Latin letter
        {"张三说", "张三", P, Ner, true},
        // A contract party by its role is the place of a name.
        {"出租给乙方作烘焙店使用", "乙方", P, Ner, false},
        {"买方于过户当日付清", "买方", P, Rule, false},
        {"买方签字：乙方", "乙方", P, User, true},
        {"乙方银行卡", "乙方银", P, Ner, true},       // no party word alone (the name tests judge it)
        {"权利人　司马青云", "权利", P, Ner, false},  // a field label's word
        // A job word stands where a name would, in a roster's row or before a name.
        {"1024\t普工\t28", "普工", P, Ner, false},
        {"保洁员签名：", "保洁员", P, Ner, false},
        {"保洁员", "保洁员", P, User, true},  // the user asked for it
        {"保洁员邹安", "邹安", P, Ner, true},
        // Two chars that are a word no name starts with, and chars inside a medicine's name before a dose.
        {"地址\t周四\t", "周四", P, Ner, false},
        {"周四明来了", "周四明", P, Ner, true},
        {"氯吡格雷75mg，替卡瑞洛90mg 每日两次", "卡瑞", P, Ner, false},
        {"氯吡格雷75mg，替卡瑞洛90mg 每日两次", "卡瑞", P, Rule, true},
        {"阿司匹林 100mg qd；替卡瑞洛 90mg bid", "卡瑞洛", P, Ner, false},  // a blank before the dose
        {"布地莫奈福特罗吸入粉雾剂 160μg", "莫奈福特罗", P, Ner, false},    // a route, then the form
        {"复方甘草口服溶液", "甘草", P, Ner, false},
        {"王强吸入大量烟雾", "王强", P, Ner, true},  // a route word alone makes no medicine
        // A school report's subjects and the roles of a household, a wedding or a building.
        {"郑明\n道德与法治  优", "道德", P, Ner, false},
        {"林雪\n体育      合格", "体育", P, Ner, false},
        {"户主：", "户主", P, Rule, false},
        {"新郎新娘入场", "新郎", P, Ner, false},
        {"张三、李四、楼栋长共9人", "楼栋长", P, Ner, false},
        {"英语老师", "英语", P, User, true},  // the user's own rule decides
        // A car's make before its plate; a name before a plate stays when a surname leads it.
        {"谁家的白色比亚迪粤A·7K3M9", "比亚迪", P, Ner, false},
        {"车主王立军粤B12345", "王立军", P, Ner, true},
        {"交给邹安明天90元", "邹安", P, Ner, true},  // a surname leads it
        // The first word of an estate's name before its estate word.
        {"【翠微华庭2期业主群】", "翠微", P, Ner, false},
        {"【翠微花园业主群】", "翠微", P, Ner, false},
    });
}

// Words that stand where a name would in tables and forms and are none, by their class: a household
// member's relation, a party ending in 人, a post spread out with blanks, a card's tier or a copy's colour,
// a vaccine or a record, a loanword; a term of science or a kind of produce after the recogniser's name.
// Names of the same shapes led by a surname stay.
TEST(Plausible, WordsTakenForNames) {
    check({
        {"2\t祁王芬\t之子\t迟到", "之子", P, Rule, false},
        {"3\t祁小慧\t长女\t正常", "长女", P, Rule, false},
        {"4\t邵丽华\t岳母\t正常", "岳母", P, Ner, false},
        {"5\t包佳\t承租人\t正常", "承租人", P, Rule, false},
        {"秘  书：", "秘  书", P, Rule, false},
        {"会员等级：金卡", "金卡", P, Ner, false},
        {"普卡用户", "普卡", P, Ner, false},
        {"钻石卡会员", "钻石卡", P, Ner, false},
        {"红联客户联", "红联", P, Rule, false},
        {"已接种卡介苗", "卡介苗", P, Ner, false},
        {"百白破\t第2剂", "百白破", P, Ner, false},
        {"通讯录见附件", "通讯录", P, Ner, false},
        {"考勤\t正常", "考勤", P, Ner, false},
        {"参加马拉松", "马拉松", P, Ner, false},
        {"检测方法：拉曼光谱", "拉曼", P, Ner, false},
        {"赣南脐橙十斤", "赣南", P, Ner, false},
        {"备注：安装师傅明天到", "安装", P, Rule, false},
        {"三年二班家长群接龙", "接龙", P, Ner, false},
        {"乙方包工包料", "包工", P, Rule, false},
        {"套餐B（高管）", "高管", P, Rule, false},
        {"7\t请假\t", "请假", P, Rule, false},
        {"8\t代签\t", "代签", P, Rule, false},
        {"捐款人：匿名", "匿名", P, Rule, false},
        // the same shapes with a surname in front are names
        {"联系人：王勤", "王勤", P, Rule, true},
        {"付勤签收", "付勤", P, Ner, true},
        {"李苗的电话", "李苗", P, Rule, true},
        {"金凯卡号", "金凯", P, Rule, true},
        {"马拉明天到", "马拉", P, Ner, true},
        {"祁王芬\t之子", "祁王芬", P, Rule, true},
    });
}

// The recogniser's names that are things by the words around them (goods after a count, a car's model
// after its maker, an eponym, a medicine's name running on into its form, a courier, a fund), roles
// described before 人 or a person word, banquets and stations, traditional chars of form words, and
// an English pronoun alone; names of the same shapes stay.
TEST(Plausible, ThingsRolesAndPronounsTakenForNames) {
    check({
        {"他也要三盒诺必酮", "诺必酮", P, Ner, false},
        {"领了2瓶碘伏", "碘伏", P, Ner, false},
        {"品牌：别克君威 1.5T", "君威", P, Ner, false},
        {"白色丰田凯美瑞", "凯美", P, Ner, false},
        {"静滴复方哈特氏液 500ml", "哈特", P, Ner, false},
        {"4  奥美拉唑肠溶胶囊", "奥美", P, Ner, false},
        {"已寄圆通 YT99", "圆通", P, Ner, false},
        {"随喜保证金（元）", "保证金", P, Ner, false},
        {"3  奠礼人", "奠礼人", P, Ner, false},
        {"南湖中学退休职工同仁", "退休职工同仁", P, Rule, false},
        {"□ 升学宴 □", "升学宴", P, Ner, false},
        {"西安坡站", "安坡站", P, Ner, false},
        {"申請人姓名", "申請人", P, Rule, false},
        {"She tutored", "She", P, Ner, false},
        {"She Jianhua", "She Jianhua", P, Ner, true},
        // the same places with a name
        {"给了三个郑凡", "郑凡", P, Ner, true},
        {"患者郑凡输液 500ml", "郑凡", P, Ner, true},
        {"郑凡胶囊", "郑凡", P, Rule, true},
        {"郑凡片区", "郑凡", P, Ner, true},
        {"和阿芳的照片", "阿芳", P, Ner, true},
        {"寄给阿芳名片", "阿芳", P, Ner, true},
        {"郑凡金", "郑凡金", P, Ner, true},
        {"郑凡收", "郑凡", P, Ner, true},
        {"委会主任", "委会主任", P, Rule, true},  // four chars: a post the resolution may still need
    });
}

TEST(Plausible, Addresses) {
    check({
        {"浙江省杭州市", "浙江省杭州市", A, Rule, false},           // administrative names only
        {"浙江省杭州市", "浙江省杭州市", A, User, false},           // a user hit gets no exemption
        {"家庭住址：浙江省杭州市", "浙江省杭州市", A, Rule, true},  // after a residence label
        {"户籍地址:\u3000 浙江省杭州市", "浙江省杭州市", A, Ner, true},
        // Where a household moves from: its divisions down to a street office are its address.
        {"迁出地：益阳市赫山区桃花仑街道", "益阳市赫山区桃花仑街道", A, Rule, true},
        {"益阳市赫山区桃花仑街道", "益阳市赫山区桃花仑街道", A, Rule, false},
        {"住在阳光小区", "阳光小区", A, Rule, true},
        {"京港澳高速", "京港澳高速", A, Ner, false},               // traffic word without a street
        {"G4京港澳高速路口", "G4京港澳高速路口", A, Ner, true},    // 路 outside 公路
        {"104国道公路", "104国道公路", A, Ner, false},             // only 路 inside 公路
        {"沪杭高速枢纽3号楼", "沪杭高速枢纽3号楼", A, Ner, true},  // a street word
        {"中山", "中山", A, Ner, false},                           // recogniser, under 3 chars
        // Where a sentence goes or reports to (报社区, 回小区) is no place of one's own.
        {"测量后，报社区备案", "报社区", A, Ner, false},
        {"晚上回小区", "回小区", A, Ner, false},
        {"住在翠岗社区", "翠岗社区", A, Ner, true},
        {"《中山路管理规定》", "中山路管理规定", A, Rule, false},  // a document title
        {"《中山路管理规定》", "中山路管理规定", A, User, true},
        {"在会议室开会", "会议室", A, Rule, false},
        // A room on a floor of one's own building; a room of a street address stays.
        {"会议地点：公司总部12楼报告厅", "12楼报告厅", A, Rule, false},
        {"在B1层多功能厅", "B1层多功能厅", A, Ner, false},
        {"3F会议室", "3F会议室", A, Rule, false},
        {"会议地点：公司总部12楼报告厅", "公司总部12楼报告厅", A, Rule, false},
        {"人民路12号3楼会议室", "人民路12号3楼会议室", A, Rule, true},
        {"万象城", "万象城", A, Rule, true},  // a place tail, 3 chars
        {"新城", "新城", A, Rule, false},     // a place tail, 2 chars
        {"国贸中心", "国贸中心", A, Rule, true},
        {"住在翠湖家园", "翠湖家园", A, Rule, true},  // an estate's name
        {"西湖", "西湖", A, Rule, false},
        {"B座1201", "B座1201", A, Rule, true},
        // A park, a quarter or a square with no street or number in it is a place, not an address.
        {"东门对面是科学城公园，可乘车前往", "科学城公园", A, Ner, false},
        {"周末在黔灵山公园集合", "黔灵山公园", A, Ner, false},
        {"华光新村片区停水", "华光新村片区", A, Ner, false},
        {"住在人民路12号人民广场", "人民路12号人民广场", A, Ner, true},
        {"现住址：滨江公园", "滨江公园", A, Ner, true},  // after a residence label
        // A birthplace down to a county or finer is an address, a label spread with blanks too; one that
        // stops at a province and a city names a region.
        {"籍贯：河北省保定市涞源县", "河北省保定市涞源县", A, Rule, true},
        {"籍\u3000\u3000贯：甘肃临夏州东乡县", "甘肃临夏州东乡县", A, Rule, true},
        {"原籍：北京市海淀区", "北京市海淀区", A, Ner, true},
        {"出生地：江苏省南通市如东县掘港镇人民路8号", "江苏省南通市如东县掘港镇人民路8号", A, Rule, true},
        {"出生地 湖南省郴州市", "湖南省郴州市", A, Rule, false},
        {"籍  贯：河南省洛阳市   政治面貌", "河南省洛阳市", A, Rule, false},
        {"原籍：广西壮族自治区", "广西壮族自治区", A, Ner, false},
        {"籍贯：黑龙江省大兴安岭地区", "黑龙江省大兴安岭地区", A, Rule, false},
        {"户籍：河南省洛阳市", "河南省洛阳市", A, Rule, true},  // a household register is where one lives
        {"途经河北省保定市涞源县", "河北省保定市涞源县", A, Rule, false},
        // The label of a number ends in 号 too, with no numeral before it; a house number has one.
        {"CARRIER  航班号 FLIGHT", "航班号", A, Ner, false},
        {"| 证件号/统一社会信用代码", "证件号", A, Ner, false},
        {"工资卡号\n6214", "工资卡号", A, Rule, false},
        {"住在临江路十八号", "临江路十八号", A, Ner, true},
        {"住在临江路18号", "临江路18号", A, Ner, true},
    });
}

TEST(Plausible, OrganisationsShape) {
    check({
        {"三家公司都来了", "三家公司", O, Rule, false},  // count phrase
        {"三家公司都来了", "三家公司", O, User, true},   // user hits skip the shape test
        {"每家银行", "每家银行", O, Dict, false},
        {"上午公司开会", "上午公司", O, Rule, false},  // time of day
        {"国务院", "国务", O, Rule, false},            // extends into a national body
        {"国务 院", "国务", O, Rule, false},           // white space is skipped
        {"人民法院", "法院", O, Rule, false},          // chars before complete a generic core
        {"最高人民法院", "最高人民", O, Rule, true},
        // A department of one's own cut inside its first word: the chars before complete it.
        {"张三\t人力资源部", "资源部", O, Ner, false},
        {"联系人\t人力资源部", "力资源部", O, Ner, false},
        {"请联系客户服务部", "服务部", O, Rule, false},
        {"华信科技有限公司客户服务部", "华信科技有限公司客户服务部", O, Rule, true},
        // A kind of body cut after its first char or two: the chars before make it a description.
        {"已提交三甲医院病历", "甲医院", O, Ner, false},
        {"送到二级医院复查", "级医院", O, Ner, false},
        {"经村民选举委员会确认", "民选举委员会", O, Ner, false},
        {"送到江城医院复查", "江城医院", O, Ner, true},
    });
}

TEST(Plausible, OrganisationsWords) {
    check({
        // Only a category and a body word names a kind of body, whichever pass found it.
        {"涂志芳调解委员会（印章）", "调解委员会", O, Rule, false},
        {"调解委员会留存一份", "调解委员会", O, Dict, false},
        {"一家科技公司", "科技公司", O, Ner, false},
        {"调解委员会", "调解委员会", O, User, true},
        {"会议地点：公司总部12楼", "公司总部", O, Ner, false},  // a generic body's head office
        {"青松集团总部位于", "青松集团总部", O, Ner, true},
        // An office named only by its city, after the firm's reference or not.
        {"培训改在我们上海办公室的会议室", "上海办公室", O, Rule, false},
        {"我周四在贵司天津办公室", "贵司天津办公室", O, Ner, false},
        {"青松软件有限公司上海办公室", "青松软件有限公司上海办公室", O, Rule, true},
        {"上海青松办公室", "上海青松办公室", O, Rule, true},
        // So is an office named by its city or its region of the country.
        {"调往华南办事处，办公地点", "华南办事处", O, Ner, false},
        {"部门：华东大区/杭州办事处", "杭州办事处", O, Dict, false},
        {"青松软件有限公司杭州办事处", "青松软件有限公司杭州办事处", O, Rule, true},
        {"翠岗社区人民调解委员会", "翠岗社区人民调解委员会", O, Rule, true},
        {"公司", "公司", O, Rule, false},                // a generic core
        {"公司", "公司", O, User, false},                // a generic word, from a user rule too
        {"销售部", "销售部", O, Rule, false},            // internal department
        {"我们与贵公司合作", "贵公司", O, Rule, false},  // reference word
        {"我们与贵公司合作", "公司", O, Dict, false},    // inside a reference word
        {"贵公司的阿里巴巴集团", "阿里巴巴集团", O, Rule, true},
        {"人力资源部门", "人力资源部门", O, Rule, false},  // bare department
        {"杭州市人力资源部门", "杭州市人力资源部门", O, Rule, true},
        {"有关部门", "有关部门", O, Rule, false},
        {"公诉机关", "公诉机关", O, Rule, false},
        {"人民共和", "人民共和", O, Rule, false},  // part of the country's name
        {"国际交流中心组", "国际交流中心", O, Rule, false},
        {"国际交流中心", "国际交流中心", O, Rule, true},
        {"星光路", "星光", O, Rule, false},  // the start of a street name
        {"财务处", "财务", O, Rule, false},  // completes a department
        {"镇派出所", "镇派出所", O, Rule, false},
        {"阿里巴巴", "阿里巴巴", O, Rule, true},
        // The service points and committees every estate, bank and school has.
        {"请到物业服务中心登记", "物业服务中心", O, Ner, false},
        {"通过网上银行提交", "网上银行", O, Rule, false},
        {"家委会提醒：", "家委会", O, Ner, false},
        {"业委会筹备组 路晓东", "业委会筹备组", O, Dict, false},
        {"开户行及账号", "开户行", O, Ner, false},
        {"郑州悦居物业服务中心", "郑州悦居物业服务中心", O, Rule, true},
        {"物业客服小芸", "物业", O, Ner, false},
        {"参观了图书馆", "图书馆", O, Rule, false},
        {"老杨家米粉馆", "老杨家米粉馆", O, Rule, true},
        // A fee or a payment is no name unless a surname leads it.
        {"用途 加盟费尾款", "加盟费", P, Ner, false},
        {"交物业费", "物业费", P, Ner, false},
        {"房东费文款说", "费文款", P, Ner, true},
        {"用途 加盟费尾款", "加盟费", P, User, true},
    });
}

// A place (a square, a park, an old town) or a maker's name before a product is no organisation; nor
// is a stretch that holds half a pair of brackets.
TEST(Plausible, PlacesBrandsAndHalfBrackets) {
    check({
        {"13812345678→万达广场片→早班", "万达广场", O, Dict, false},
        {"集合地点：惠山古镇", "惠山古镇", O, Ner, false},
        {"1796052→惠山古镇片区→晚班", "惠山古镇片", O, Ner, false},  // read a char short of its place word
        {"被盗物品：华为Mate 60手机", "华为", O, Dict, false},
        {"买了一部小米手机", "小米", O, Ner, false},
        {"入职华为，", "华为", O, Dict, true},
        {"谁家的白色比亚迪粤A·7K3M9挡了", "比亚迪", O, Dict, false},  // a make before its plate
        {"交给比亚迪粤海分公司", "比亚迪", O, Dict, true},            // no plate: 粤 and a Chinese char
        {"品牌型号：比亚迪牌BYD7005BEV", "比亚迪牌", O, Rule, false},
        {"邻桌一名男子（后经派出所查实", "邻桌一名男子（后经派出所", O, Rule, false},
        {"报告人：王静（销售部负责人）", "王静（销售部", O, Rule, false},
        {"北京链家（中国）有限公司", "北京链家（中国）有限公司", O, Rule, true},
        {"万达广场", "万达广场", O, User, true},
        {"品牌型号：长安 SC7164BAA6", "长安", O, Dict, false},  // the make, a blank before its model
        // Premises let or sold, not a body: the trader has a name of its own.
        {"出租临街商铺一间", "临街商铺", O, Rule, false},
        {"出租临街商铺一间", "临街商铺", O, User, true},
    });
}

// A short field label at the start of its line, or a person's role, is no organisation; a firm's
// name before a colon in running text (a letter's salutation) stays.
TEST(Plausible, LabelsAndRolesAreNoOrganisations) {
    check({
        {"报案人：李四\n修理厂：杭州宏昌汽车维修服务部", "修理厂", O, Ner, false},
        {"  托管银行：宁波银行", "托管银行", O, Rule, false},
        {"请各部门联络员参加", "部门联络员", O, Ner, false},
        {"青松软件有限公司：\n贵司来函收悉", "青松软件有限公司", O, Rule, true},
        {"付款至光大银行：账号", "光大银行", O, Rule, true},    // not at the start of its line
        {"修理厂：", "修理厂", O, User, true},                  // the user's own rule
        {"班级：中二班    出生日期", "中二班", O, Ner, false},  // a school's class
        {"三年级2班", "三年级2班", O, Ner, false},
        {"确定入党积极分子\n经支部委员会研究", "确定入党积极分子\n经支部委员会", O, Rule, false},
        {"中共青松软件有限公司\n支部委员会", "中共青松软件有限公司\n支部委员会", O, Rule, true},
    });
}

TEST(Plausible, RecogniserOrganisations) {
    check({
        {"开发区", "开发区", O, Ner, false},                         // suffix test
        {"、开发区", "开发区", O, Ner, false},                       // also after 、
        {"杭州高新技术开发区", "杭州高新技术开发区", O, Ner, true},  // 7+ chars skip it
        {"在腾讯", "腾讯", O, Ner, true},
        {"的腾讯", "腾讯", O, Ner, false},     // short, no preposition before
        {"腾讯、阿里", "腾讯", O, Ner, true},  // short but listed
        {"第三法庭", "第三法庭", O, Ner, false},
        {"数据中心建设", "数据中", O, Ner, false},  // glued to the next char
        {"数据中心建设", "数据中", O, Rule, true},
        {"存量房交易资金监管专户", "量房交", O, Ner, false},  // glued to the next char
        {"在金兰厅举行", "金兰", O, Ner, false},              // a hall's name before its hall word
        {"杭州警方", "杭州警方", O, Ner, false},
        {"3M公司", "3M公司", O, Ner, false},
        {"以上单位", "上单位", O, Ner, false},
        {"一二三四", "一二三四", O, Ner, false},
        {"阿里巴巴的", "阿里巴巴的", O, Ner, false},
        {"、A局", "A局", O, Ner, false},  // one CJK char
        // Short words of forms and résumés: subjects, documents, taxes, a bank word cut before 行; and
        // a last char that starts a word with the next one.
        {"专业：会计学  本科", "会计学", O, Ner, false},
        {"在北大学习", "北大", O, Ner, true},
        {"、复旦大学", "复旦大学", O, Ner, true},
        {"（执业证号 14401）", "执业证", O, Ner, false},
        {"、纳税申报", "纳税", O, Ner, false},
        {"转入乙方银行卡", "乙方银", O, Ner, false},
        {"日常账务处理", "账务处", O, Ner, false},
        {"由南向北行驶", "北行", O, Ner, false},
        {"在京东工作", "京东", O, Ner, true},
        // The polite "your" before a body word is a letter's reader; 贵 that starts a place stays.
        {"请贵厂于七日内付清", "贵厂", O, Ner, false},
        {"经贵院审核", "贵院", O, Rule, false},
        {"在贵阳银行", "贵阳银行", O, Ner, true},
        // A generic body the recogniser cut before its last char, and glued words (处所, 信息).
        {"请向镇民政办反映", "镇民政", O, Ner, false},
        {"服务处所：", "服务处", O, Ner, false},
        {"房屋信息", "房屋信", O, Ner, false},
    });
}

// What the recogniser reads as an organisation and no body's name ends so: a number's label, a post, a
// kind of person or thing; and an organisation suffix alone, whichever pass found it.
TEST(Plausible, RecogniserOrganisationsOfAnotherClass) {
    check({
        {"乙方医保电脑号：5521", "医保电脑号", O, Ner, false},
        {"【登记代码】 77120", "登记代码", O, Ner, false},
        {"投诉工单  流水号 Q2026", "流水号", O, Ner, false},
        {"审批人：卢  远（片区总监）", "片区总监", O, Ner, false},
        {"同行：巴基斯坦交换生", "交换生", O, Ner, false},
        {"【打印机】已报修", "打印机", O, Ner, false},
        {"（纸质车票）", "纸质车票", O, Ner, false},
        {"、青松科技有限公司", "青松科技有限公司", O, Ner, true},
        {"由江城第三号码头公司", "江城第三号码头公司", O, Ner, true},
        {"华东大区/杭州办事处", "大区", O, Rule, false},
        {"本店", "店", O, Dict, false},
        {"华东大区/杭州办事处", "华东大区", O, Rule, true},
        // A piece of one char beside a blank belongs to a heading or a table.
        {"员工体检 团检名单", "检 团", O, Ner, false},
        {"（城南献血屋 / 大学城献血车）", "屋 / 大学城献血车", O, Ner, false},
        {"、恒泰物流 行政部", "恒泰物流 行政部", O, Ner, true},
    });
}

TEST(Plausible, OtherKindsAndBadSpans) {
    std::string text = "会议室";
    CharText ct(text);
    EXPECT_TRUE(plausible(Span{0, 3, Kind::Phone, Rule}, ct));
    EXPECT_TRUE(plausible(Span{0, 3, Kind::Region, Ner}, ct));
    // Stale or empty spans are never plausible and read nothing outside the text.
    for (Span s : {Span{0, 4, O, Rule}, Span{2, 2, A, Rule}, Span{3, 1, P, Rule}, Span{9, 12, Kind::Phone, Rule}})
        EXPECT_FALSE(plausible(s, ct)) << s.start << ".." << s.end;
}

// The national leaders' names are not built in (no verified list is at hand); the test itself works
// on any list: a three-char name always, a two-char name only next to a title.
TEST(Plausible, LeaderNames) {
    using resolve_steps::is_leader_name;
    EXPECT_TRUE(resolve_steps::national_leaders().always.empty());
    EXPECT_TRUE(resolve_steps::national_leaders().with_title.empty());

    const std::string_view always[] = {"甲乙丙"};
    const std::string_view titled[] = {"甲乙"};
    const resolve_steps::LeaderNames leaders{always, titled};
    struct LeaderCase {
        const char* text;
        const char* name;
        bool expected;
    };
    const LeaderCase cases[] = {
        {"甲乙丙说", "甲乙丙", true},        {"甲乙主席说", "甲乙", true},  // title within 3 chars after
        {"甲乙 主席", "甲乙", false},                                       // the title must follow at once
        {"甲乙说了主席", "甲乙", false},                                    // title starts 3 chars after
        {"国家主席甲乙", "甲乙", true},                                     // title ends right before
        {"总书记某某某甲乙", "甲乙", false},                                // title more than 5 chars before
        {"甲乙说", "甲乙", false},           {"丙丁主席", "丙丁", false},   // not listed
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        CharText ct(text);
        Span s = span_of(c.text, c.name, P, Rule);
        EXPECT_EQ(is_leader_name(leaders, s, ct, c.name), c.expected) << c.text;
    }
}

}  // namespace
