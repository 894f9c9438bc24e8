// The place word lists of the address passes, in the order the patterns and tests use them.
#include "addresses_lists.h"

#include "quorl/rules.h"

namespace quorl::rules {

const std::string_view addresses::CITIES =
    "深圳|广州|杭州|南京|苏州|成都|武汉|西安|长沙|郑州|济南|青岛|厦门|福州|合肥|宁波|无锡|东莞|佛山|大连|沈阳|"
    "哈尔滨|长春|昆明|贵阳|南宁|南昌|太原|石家庄|兰州|乌鲁木齐|呼和浩特|海口|三亚|珠海|温州|绍兴|嘉兴|常州|徐州|"
    "烟台|泉州|惠州|中山|洛阳|保定|唐山|潍坊|扬州|台州|金华|"
    // The regions of Hong Kong an address starts with when it leaves out 香港.
    "九龙|新界";

const std::string_view addresses::STOP =
    "的是在和与说给我你他她了吗呢吧把被让从到住址寄送往至来去请电话手机联系，。、；：！？";

const std::string_view addresses::SUFFIXES = "号|室|栋|幢|楼|层|单元|座|村|组|院|小区|苑|大厦|广场|花园|公寓|中心|园区";

const std::string_view addresses::UNIT_TAIL =
    "(?:[0-9A-Za-z一二三四五六七八九十\\-]+(?:号楼|号院|号铺|号|室|栋|幢|楼|层|单元|座|户|房|档口|铺))*"
    // A shop's place after the number: the ground-floor shops of a block, a front, a stall.
    "(?:底商|门面|铺面|临街商铺|档口)?";

const std::u32string_view addresses::ESTATE_STOP_CHARS =
    U"该这那们的是了由向从按为保过现动示少施聘我你他她其各本此每些个";

const std::u32string_view addresses::ESTATE_GENERIC_WORDS[9] = {
    U"该小区", U"本小区", U"这个小区", U"老小区", U"新小区", U"各小区", U"高档小区", U"居民小区", U"住宅小区",
};

const std::string_view addresses::COURT_GENERIC_STARTS[10] = {
    "第", "审判", "大法", "刑事", "民事", "行政", "少年", "科技", "数字", "互联网",
};

const std::u32string_view addresses::VILLAGE_LEAD_CHARS = U"住居在到于从是位家民户的了和与及向往去来为该本同原现";
const std::string_view addresses::TEAM_GROUP_WORDS[24] = {
    "小组", "本组", "该组", "各组", "每组", "分组", "同组", "班组", "机组", "项目", "工作", "专家",
    "评审", "调查", "检查", "考察", "督导", "巡视", "课题", "领导", "联络", "后勤", "技术", "宣传",
};
const std::u32string_view addresses::COMMUNITY_LEAD_CHARS =
    U"住居在到于从是位家民户的了和与及向往去来为该本同原现、对完成";

const std::string_view addresses::LABEL_EMPTY_VALUES[8] = {
    "无", "同上", "暂无", "待定", "线上", "见附件", "腾讯会议", "同户籍地",
};

const std::string_view addresses::LABEL_PLACE_WORDS[29] = {
    "省", "市", "区",   "县", "镇",   "乡",   "街道", "路",   "街",   "巷",   "弄",   "村", "组", "号", "楼",
    "栋", "幢", "单元", "室", "校区", "小区", "社区", "花园", "公寓", "大厦", "广场", "园", "苑", "教",
};

}  // namespace quorl::rules
