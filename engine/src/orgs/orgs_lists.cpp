// Word lists of the organisation suffix rule. Order matters: a candidate's suffix is the first entry of
// SUFFIXES it ends with, and the leading-word scan takes the first word that fits.
#include "orgs_lists.h"

namespace quorl::orgs::lists {

namespace {

// Words of a sentence before a name: times, conjunctions, verbs of contact, dealing, running or opening
// a business (经营一家五金店, 开了一家药店) and moving into a home (入住, 住进), parties' roles, relatives,
// and the words a note or a column's label puts before a body word (当前公司, 只允许公司, 报案派出所).
constexpr std::string_view LEADING_WORDS_LIST[] = {
    "后来",   "现在",     "目前",   "已经",   "刚刚", "以前",     "之前",       "之后",     "今天",   "明天",
    "昨天",   "去年",     "今年",   "明年",   "下周", "上周",     "本周",       "如果",     "但是",   "而且",
    "所以",   "因为",     "还有",   "以及",   "或者", "就是",     "只是",       "负责",     "包括",   "例如",
    "比如",   "本院",     "依据",   "依照",   "来自", "隶属",     "位于",       "就职",     "任职",   "加入",
    "进入",   "离开",     "关于",   "根据",   "按照", "通过",     "联系",       "前往",     "需要",   "必须",
    "应该",   "可以",     "绑定",   "开通",   "办理", "退出",     "成立",       "起诉",     "委托",   "聘请",
    "拨打",   "致电",     "咨询",   "投诉",   "定在", "约在",     "申请执行人", "被执行人", "执行人", "被申请人",
    "申请人", "被上诉人", "上诉人", "原告",   "被告", "第三人",   "甲方",       "乙方",     "供应商", "客户",
    "乘客",   "顾客",     "单位",   "所在",   "报",   "联系地址", "地址",       "住所地",   "住所",   "住址",
    "获",     "指",       "有",     "全市",   "全省", "全县",     "全区",       "全国",     "开户行", "开户银行",
    "收款行", "开户",     "配合",   "建成",   "新设", "接受",     "一家",       "某家",     "这家",   "那家",
    "一个",   "某个",     "某",     "同",     "和",   "都",       "新郎",       "新娘",     "老婆",   "老公",
    "女儿",   "儿子",     "孩子",   "小孩",   "爸爸", "妈妈",     "我爸",       "我妈",     "舅舅",   "姑姑",
    "叔叔",   "阿姨",     "爷爷",   "奶奶",   "外公", "外婆",     "哥哥",       "姐姐",     "弟弟",   "妹妹",
    "大家",   "请大家",   "经营",   "开了",   "开设", "开办",     "入住",       "住进",     "变更",   "注销",
    "设立",   "撤销",     "解散",   "当事人", "当前", "只允许",   "允许",       "报案",     "第三方",
};

constexpr std::string_view CUT_VERBS_LIST[] = {
    "决定", "办理", "申请", "注销", "委托", "提出", "提供", "进行", "负责", "承担", "支付", "签订",
    "作为", "已经", "没有", "通过", "收到", "不慎", "遗失", "成立", "召开", "发布", "参加", "开展",
};

constexpr std::string_view EXTRA_VERBS_LIST[] = {
    "按照",
    "参照",
    "依照",
    "遵照",
    "提供",
    "前往",
    "提交",
    "缴至",
    "缴入",
    "汇入",
    "转入",
    "存入",
    "预计",
    "保证",
    "现任",
    "拟任",
    "担任",
    "时任",
    "曾任",
    "原任",
    "至",
    "聘任",
    "完成",
    "未获",
    "处罚",
    "谴责",
    "且",
    "同意",
    "组成",
    "选举",
    "诉诸",
    "公告",
    "协助",
    "就读",
    "被",
    "持",
    "披露",
    "履行",
    "扩大",
    "共建",
    "联合",
    "推荐",
    "报送",
    "送至",
    "送达",
    "移送",
    "以",
    "暨",
    "包括",
    "下设",
    "内设",
    "设立",
    "设有",
    // Sentences that bring a matter to a body of one's own (须经办公室, 告知法院, 感谢公司).
    "须经",
    "需经",
    "应经",
    "并经",
    "告知",
    "感谢",
    "谢谢",
    // A standard a charge follows (其余按商场标准): 按 reads on into a word only as 按摩 or 按揭.
    "按",
    "记得来",
    "记得",
    // An invoice's header, said in a message (发票抬头写北京某某有限公司).
    "抬头",
    "抬头写",
    "抬头是",
    "抬头为",
    "抬头开",
};

constexpr std::string_view VERB_PAIRS_LIST[] = {
    "对接", "对标", "对比", "对口", "对外", "到访", "到达", "到场", "给予", "跟进", "跟踪", "去往", "从事", "向往",
    "请求", "让渡", "由此", "将其", "把关", "为此", "本院", "就业", "曾任", "现任", "拟任", "时任", "担任",
};

constexpr std::string_view GENERIC_REFS_LIST[] = {
    "贵公司", "贵司", "贵单位", "关联公司", "关联企业", "控股公司", "附属公司", "第三方公司", "第三方机构",
};

constexpr std::string_view SHOP_SUFFIXES_LIST[] = {
    "家庭农场",
    "农场",
    "餐厅",
    "饭店",
    "酒楼",
    "服饰店",
    "专卖店",
    "便利店",
    "商店",
    "药店",
    "药房",
    "商贸行",
    "报关行",
    "商行",
    "经营部",
    "烘焙坊",
    "工作坊",
    "坊",
    "网咖",
    "网吧",
    "影楼",
    "茶楼",
    "车行",
    "店",
    "馆",
    "厂",
    // Workshops and stalls of one keeper (修车铺, 水产档).
    "铺",
    "档",
    // Clubs, salons, lodgings and hire shops, named by what they do (健身会所, 萧山跑团, 野狐户外, 机车出租行,
    // 坊众互助会, 茶庄, 民宿): a word of many groups' names, so a place, quotes or the text's head must
    // stand with it as with a shop's.
    "会所",
    "会馆",
    "山庄",
    "茶庄",
    "民宿",
    "客栈",
    "农家乐",
    "驾校",
    "琴行",
    "出租行",
    "租赁行",
    "跑团",
    "骑行团",
    "车友会",
    "户外",
    "合唱团",
    "艺术团",
    "互助会",
    "联谊会",
    "同乡会",
    "校友会",
    "读书会",
    // Farms and building crews of a village or a town (某某水产养殖场, 某镇某某建筑队).
    "养殖场",
    "建筑队",
    "施工队",
    "工程队",
    "装修队",
};

constexpr std::string_view GENERIC_WORDS_LIST[] = {
    "公司",       "集团",         "银行",       "医院",         "学校",       "大学",         "政府",   "中心",
    "部门",       "这家公司",     "那家公司",   "该公司",       "本公司",     "总公司",       "母公司", "大公司",
    "小公司",     "新公司",       "老公司",     "全部",         "内部",       "外部",         "局部",   "干部",
    "总部",       "本部",         "俱乐部",     "人民法院",     "律师事务所", "会计师事务所", "中小学", "定标委员会",
    "评标委员会", "购物中心",     "市中心",     "服务中心",     "客服中心",   "数据中心",     "实验室", "工作室",
    "合伙企业",   "大学生",       "研究生",     "办公室",       "党支部",     "支部",         "党总支", "团支部",
    "党小组",     "党支部委员会", "支部委员会", "党总支委员会", "消费者协会", "消协",         "营业部", "营业厅",
};

constexpr std::string_view CATEGORY_WORDS_LIST[] = {
    "航空",
    "存管",
    "互联网",
    "科技",
    "软件",
    "外资",
    "外企",
    "国有",
    "国企",
    "民营",
    "私营",
    "上市",
    "咨询",
    "律师",
    "会计",
    "物流",
    "快递",
    "保险",
    "房地产",
    "地产",
    "建筑",
    "医药",
    "教育",
    "培训",
    "广告",
    "传媒",
    "文化",
    "投资",
    "贸易",
    "电商",
    "游戏",
    "新能源",
    "汽车",
    "食品",
    "外包",
    "中介",
    "家政",
    "装修",
    "人力资源外包",
    "科研",
    "高等",
    // Kinds of school (高级中学, 初级中学, 民办小学): an exam's or a form's category.
    "高级",
    "初级",
    "完全",
    "民办",
    "公办",
    "重点",
    "私立",
    "公立",
    "综合",
    "专科",
    "三甲",
    "社区",
    "乡镇",
    "基层",
    "地方",
    "上级",
    "下级",
    "有关",
    "相关",
    "主管",
    "职能",
    "监管",
    "执法",
    "诉调",
    "综治",
    "诉讼服务",
    "后勤保障",
    "所有",
    "部分",
    "全部",
    "服务区",
    "辖区",
    "各类",
    "三级",
    "二级",
    "一级",
    "三甲",
    "审计",
    "提名",
    "薪酬与考核",
    "考核",
    "战略",
    "专门",
    "专业",
    "业主",
    // The self-governing bodies of a village or a neighbourhood named by whom they serve (村民委员会,
    // 村民选举委员会, 居民委员会): every village has one.
    "村民",
    "村民选举",
    "居民",
    "物业",
    "物业管理",
    "持有",
    "控股子",
    "全资子",
    "子",
    // How a firm is owned, before 子公司 or 分公司 (全资子公司, 控股子公司): the kind, no name.
    "全资",
    "控股",
    "参股",
    "房产开发",
    "房地产开发",
    "开发",
    "受诉",
    "受理诉讼",
    "私立",
    "公立",
    "行业",
    "预计",
    "保证",
    "体检",
    "指定",
    "定标",
    "评标",
    "招聘",
    "原毕业",
    "毕业",
    "校中",
    "当地",
    "就近",
    "附近",
    "定点",
    "签约",
    "合作",
    "承办",
    "主办",
    "协办",
    "所在地",
    "属地",
    "本地",
    "外地",
    "全部",
    "该",
    "本",
    "上述",
    "其他",
    "其它",
    "党政领导",
    "领导",
    "注册",
    "实收",
    "认缴",
    "社会",
    "网络",
    "课程",
    "学习",
    "有权",
    "第三方",
    "贵",
    "对方",
    "我方",
    "双方",
    "甲方",
    "乙方",
    "指导",
    "就业指导",
    "营销",
    "交付",
    "成功",
    "客户成功",
    "实习",
    "中医",
    "中小",
    "地区",
    "地区党委",
    "维修",
    "施工",
    "安装",
    "保洁",
    "搬家",
    "运输",
    "设计",
    "装饰",
    // The channels a bank serves by (网上银行, 手机银行): a service, no body.
    "网上",
    "手机",
    // Utilities and public services named by what they do (燃气公司, 调解委员会): no name of their own.
    "燃气",
    "天然气",
    "供电",
    "供水",
    "自来水",
    "电力",
    "热力",
    "供暖",
    "电信",
    "通信",
    "有线电视",
    "调解",
};

constexpr std::u32string_view PARTNERSHIP_TAILS_LIST[] = {
    U"（普通合伙）",   U"（特殊普通合伙）", U"（有限合伙）",   U"(普通合伙)",
    U"(特殊普通合伙)", U"(有限合伙)",       U"（个体工商户）", U"(个体工商户)",
};

constexpr std::u32string_view NAME_WORDS_LIST[] = {U"向阳", U"向荣", U"向东", U"向前", U"向日葵",
                                                   U"向上", U"为民", U"对外", U"给力", U"及时雨"};

constexpr std::u32string_view INNER_NAME_WORDS_LIST[] = {U"人才", U"英才", U"育才", U"聚才", U"博才", U"群才",
                                                         U"俊才", U"华为", U"有为", U"大为", U"再生"};

constexpr std::u32string_view ROLE_UNIT_WORDS_LIST[] = {
    U"派遣单位",
    U"用工单位",
    U"用人单位",
    U"委托单位",
    U"建设单位",
    U"施工单位",
    U"监理单位",
    U"设计单位",
    U"工作单位",
    U"所在单位",
    U"发证单位",
    U"承办单位",
    U"主办单位",
    U"协办单位",
    U"申报单位",
    U"实施单位",
    U"供货单位",
    U"收货单位",
    U"付款单位",
    U"收款单位",
    U"开票单位",
    U"投保单位",
    U"参保单位",
    U"接收单位",
    // Any unit word, and the bank an account is kept at, before a name (上家单位, 工资卡开户行): a form's
    // label, never a part of the name after it.
    U"单位",
    U"开户行",
    U"开户银行",
    // A trader's part in a deal (冻品供应商, 总承包商): what the body is to the writer, before its name.
    U"供应商",
    U"供货商",
    U"经销商",
    U"承包商",
    U"分包商",
    U"开发商",
    U"承运商",
};

constexpr std::u32string_view CUT_OFF_STARTS_LIST[] = {U"民法院", U"民检察院", U"民政府"};

constexpr std::u32string_view ROLE_HEADS_LIST[] = {U"托管", U"开户", U"收款", U"付款", U"合作", U"结算", U"监管",
                                                   U"贷款", U"代理", U"承办", U"定点", U"就诊", U"经办", U"签约",
                                                   U"指定", U"受托", U"出生", U"接诊", U"转诊", U"分娩", U"答辩",
                                                   U"发放", U"代发", U"甲方", U"乙方", U"丙方", U"丁方"};

constexpr std::u32string_view WORDS_OVER_A_VERB_END_LIST[] = {U"设计", U"设备", U"设施", U"按摩", U"按揭"};

constexpr std::u32string_view SCOPE_WORDS_LIST[] = {U"以上", U"以下", U"有关", U"相关", U"所属", U"各级"};

}  // namespace

const std::string_view STOP_CHARS =
    "等要叫找问看拿寄买卖的在到给与跟是去了从向对把被让请由于将及或并为说我你他她它们这那该本此其哪些个每各啥么吗呢吧啊呀哦嘛想也就还又再才已曾，。、；：！？“”‘’《》「」【】";

const std::string_view SUFFIXES =
    "股份有限公司|有限责任公司|有限公司|分公司|子公司|公司|集团|总行|分行|"
    "支行|分理处|储蓄所|营业所|银行|保险公司|证券|资本|医院|卫生院|门诊部|养老院|敬老院|颐养院|护理院|福利院|"
    "诊所|大学|学院|中学|小学|幼儿园|党校|学校|研究院|研究所|实验室|"
    "律师事务所|会计师事务所|事务所|人民法院|法院|检察院|仲裁委员会|委员会|"
    "派出所|公安局|人民政府|政府|街道办事处|办事处|管理所|管理站|居委会|村委会|管委会|"
    "合伙企业|个人独资企业|合作社|协会|学会|商会|基金会|联合会|工作室|出版社|报社|电视台|杂志社|"
    "酒店|宾馆|超市|交易市场|批发市场|农贸市场|商场|火葬场|殡仪馆|餐厅|饭店|酒楼|服饰店|专卖店|"
    "便利店|商店|药店|药房|商贸行|报关行|商行|经营部|烘焙坊|工作坊|坊|网咖|网吧|影楼|茶楼|车行|校区|分校|分所|分院|家庭农场|农场|店|馆|厂|铺|档|中心|"
    "会所|会馆|山庄|茶庄|民宿|客栈|农家乐|驾校|琴行|出租行|租赁行|跑团|骑行团|车友会|户外|合唱团|艺术团|互助会|联谊会|同乡会|"
    "校友会|读书会|养殖场|建筑队|施工队|工程队|装修队|"
    "大区|事业部|办公室|总局|总署|支队|大队|纪委|监委|发改委|卫健委|教委|"
    "政法委|党委|街道办|政府办|信访办|办公厅|教育厅|公安厅|财政厅|司法厅|"
    "商务厅|民政厅|人社厅|住建厅|水利厅|审计厅|部|局";

const std::span<const std::string_view> LEADING_WORDS{LEADING_WORDS_LIST};
const std::span<const std::string_view> CUT_VERBS{CUT_VERBS_LIST};
const std::span<const std::string_view> EXTRA_VERBS{EXTRA_VERBS_LIST};
const std::span<const std::string_view> VERB_PAIRS{VERB_PAIRS_LIST};
const std::span<const std::string_view> GENERIC_REFS{GENERIC_REFS_LIST};
const std::span<const std::string_view> SHOP_SUFFIXES{SHOP_SUFFIXES_LIST};
const std::span<const std::string_view> GENERIC_WORDS{GENERIC_WORDS_LIST};
const std::span<const std::string_view> CATEGORY_WORDS{CATEGORY_WORDS_LIST};

const std::u32string_view WORD_AFTER_ONE_CHAR_SUFFIX = U"长员任分属件位品门下里外内署面案口子房";
const std::u32string_view PLACE_AFTER_SUFFIX = U"路街道巷弄镇乡村区县";
const std::span<const std::u32string_view> PARTNERSHIP_TAILS{PARTNERSHIP_TAILS_LIST};
const std::u32string_view ROLE_BEFORE_REN = U"请告诉理表任系件货款保护";
const std::span<const std::u32string_view> ROLE_HEADS{ROLE_HEADS_LIST};
const std::span<const std::u32string_view> WORDS_OVER_A_VERB_END{WORDS_OVER_A_VERB_END_LIST};
const std::u32string_view PLACE_AFTER_HE = U"市省县区国中";
const std::u32string_view CLOSING_MARKS = U"）)、";
const std::span<const std::u32string_view> CUT_OFF_STARTS{CUT_OFF_STARTS_LIST};
const std::u32string_view WORD_BEFORE_JU = U"开格布结大全时僵骗饭赌当残终变对";
const std::u32string_view MODAL_CHARS = U"会能可应须需否不没未均";
const std::u32string_view COUNT_CHARS = U"一二三四五六七八九十几多数两各0123456789";
const std::u32string_view WORD_BEFORE_BU = U"全外内干局细腹胸背头顶底面东西南北中首尾腰颈肩臂腿脚足臀";
const std::u32string_view PLACE_UNITS = U"省市区县镇乡";
const std::u32string_view PLACE_PART_ENDS = U"口侧旁角门号";
const std::span<const std::u32string_view> NAME_WORDS_WITH_STOP_CHARS{NAME_WORDS_LIST};
const std::span<const std::u32string_view> INNER_NAME_WORDS{INNER_NAME_WORDS_LIST};
const std::span<const std::u32string_view> ROLE_UNIT_WORDS{ROLE_UNIT_WORDS_LIST};
const std::u32string_view NAME_WORD_STOP_CHARS = U"向为对给及才再";
const std::u32string_view OPENING_QUOTES = U"“「『【\"";
const std::u32string_view CLOSING_QUOTES = U"”」』】\"";
const std::span<const std::u32string_view> SCOPE_WORDS{SCOPE_WORDS_LIST};

}  // namespace quorl::orgs::lists
