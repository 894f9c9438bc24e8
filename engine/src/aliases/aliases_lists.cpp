#include "aliases_lists.h"

namespace quorl::aliases::lists {

const std::u32string_view SEPARATORS = U"或、和及,，";

const std::u32string_view QUOTE_CHARS = U"“”\"「」『』'‘’ ";

const std::array<std::string_view, 51> GENERIC_PARTIES = std::to_array<std::string_view>({
    "公司",     "本公司", "该公司", "上市公司", "发行人", "集团",   "本集团", "我司",   "贵司",   "甲方",   "乙方",
    "丙方",     "招标人", "采购人", "中标人",   "供应商", "投标人", "本院",   "本行",   "本所",   "本局",   "申请人",
    "被申请人", "原告",   "被告",   "当事人",   "第三人", "委托人", "受托人", "出租人", "承租人", "买方",   "卖方",
    "借款人",   "贷款人", "担保人", "本人",     "双方",   "各方",   "我方",   "对方",   "平台",   "本平台", "用户",
    "银行",     "本银行", "单位",   "我单位",   "本单位", "中心",   "本中心",
});

const std::array<std::string_view, 18> ROLE_WORDS_EN = std::to_array<std::string_view>({
    "Bank",
    "Buyer",
    "Party",
    "Group",
    "Lender",
    "Seller",
    "Vendor",
    "Client",
    "Company",
    "Parties",
    "Borrower",
    "Supplier",
    "Customer",
    "Employer",
    "Employee",
    "Agreement",
    "Guarantor",
    "Purchaser",
});

const std::array<std::u32string_view, 7> ESTATE_ENDINGS = std::to_array<std::u32string_view>({
    U"社区",
    U"小区",
    U"村",
    U"花园",
    U"公寓",
    U"片区",
    U"苑",
});

const std::u32string_view PLACE_TAIL_CHARS = U"路街道巷区市县镇乡村";

const std::array<std::string_view, 14> COMPANY_FORMS = std::to_array<std::string_view>({
    "股份有限公司",
    "有限责任公司",
    "有限公司",
    "分公司",
    "公司",
    "集团",
    "商行",
    "经营部",
    "服饰店",
    "专卖店",
    "商店",
    "店",
    "厂",
    "合作社",
});

const std::array<std::string_view, 6> REGION_UNITS = std::to_array<std::string_view>({
    "省",
    "市",
    "自治区",
    "地区",
    "州",
    "盟",
});

const std::array<std::string_view, 142> INDUSTRY_WORDS = std::to_array<std::string_view>({
    "计算机系统", "计算机",   "信息技术", "网络科技", "电子科技", "智能科技", "生物科技", "农业科技", "医疗器械",
    "房地产开发", "物业管理", "电子商务", "人力资源", "塑料制品", "纺织品",   "供应链",   "新能源",   "新材料",
    "半导体",     "互联网",   "日用品",   "混凝土",   "天然气",   "云计算",   "科技",     "技术",     "信息",
    "网络",       "贸易",     "商贸",     "实业",     "投资",     "控股",     "股份",     "建设",     "建筑",
    "工程",       "电子",     "电器",     "机械",     "设备",     "食品",     "医药",     "药业",     "生物",
    "服饰",       "服装",     "文化",     "传媒",     "置业",     "房地产",   "地产",     "物业",     "能源",
    "环保",       "材料",     "智能",     "汽车",     "物流",     "咨询",     "管理",     "教育",     "餐饮",
    "酒店",       "发展",     "国际",     "产业",     "工业",     "农业",     "环境",     "资源",     "装饰",
    "装修",       "印刷",     "包装",     "五金",     "钢铁",     "金属",     "矿业",     "电力",     "光电",
    "软件",       "数据",     "数字",     "商务",     "服务",     "安全",     "检测",     "运输",     "航空",
    "旅游",       "体育",     "健康",     "器械",     "保健",     "用品",     "家居",     "家具",     "建材",
    "水泥",       "石化",     "石油",     "燃气",     "水务",     "照明",     "光伏",     "动力",     "电池",
    "精密",       "模具",     "制造",     "制药",     "种业",     "养殖",     "粮油",     "茶业",     "酒业",
    "饮料",       "乳业",     "电商",     "广告",     "影视",     "娱乐",     "游戏",     "交通",     "公路",
    "市政",       "水利",     "通信",     "电信",     "铁路",     "港口",     "航运",     "城建",     "城投",
    "化工",       "纺织",     "塑料",     "制品",     "集团",     "有限",     "责任",
});

// Sorted once by descending length (aliases::regions): the four-character names come first, then the
// three-character ones, then the rest, each group in the order of this text.
const std::string_view REGION_TEXT = R"(
# National words
中国 中华 全国 国际
# Province-level divisions
北京 天津 上海 重庆 河北 山西 辽宁 吉林 黑龙江 江苏 浙江 安徽 福建 江西 山东 河南 湖北 湖南 广东 海南
四川 贵州 云南 陕西 甘肃 青海 台湾 内蒙古 广西 西藏 宁夏 新疆 香港 澳门
# Hebei
石家庄 唐山 秦皇岛 邯郸 邢台 保定 张家口 承德 沧州 廊坊 衡水 雄安
# Shanxi
太原 大同 阳泉 长治 晋城 朔州 晋中 运城 忻州 临汾 吕梁
# Inner Mongolia
呼和浩特 包头 乌海 赤峰 通辽 鄂尔多斯 呼伦贝尔 巴彦淖尔 乌兰察布
# Liaoning
沈阳 大连 鞍山 抚顺 本溪 丹东 锦州 营口 阜新 辽阳 盘锦 铁岭 朝阳 葫芦岛
# Jilin
长春 四平 辽源 通化 白山 松原 白城 延边
# Heilongjiang
哈尔滨 齐齐哈尔 鸡西 鹤岗 双鸭山 大庆 伊春 佳木斯 七台河 牡丹江 黑河 绥化
# Jiangsu
南京 无锡 徐州 常州 苏州 南通 连云港 淮安 盐城 扬州 镇江 泰州 宿迁 昆山 江阴 常熟 张家港
# Zhejiang
杭州 宁波 温州 嘉兴 湖州 绍兴 金华 衢州 舟山 台州 丽水 义乌
# Anhui
合肥 芜湖 蚌埠 淮南 马鞍山 淮北 铜陵 安庆 黄山 滁州 阜阳 宿州 六安 亳州 池州 宣城
# Fujian
福州 厦门 莆田 三明 泉州 漳州 南平 龙岩 宁德 晋江
# Jiangxi
南昌 景德镇 萍乡 九江 新余 鹰潭 赣州 吉安 宜春 抚州 上饶
# Shandong
济南 青岛 淄博 枣庄 东营 烟台 潍坊 济宁 泰安 威海 日照 临沂 德州 聊城 滨州 菏泽
# Henan
郑州 开封 洛阳 平顶山 安阳 鹤壁 新乡 焦作 濮阳 许昌 漯河 三门峡 南阳 商丘 信阳 周口 驻马店 济源
# Hubei
武汉 黄石 十堰 宜昌 襄阳 鄂州 荆门 孝感 荆州 黄冈 咸宁 随州 恩施 仙桃 潜江 天门
# Hunan
长沙 株洲 湘潭 衡阳 邵阳 岳阳 常德 张家界 益阳 郴州 永州 怀化 娄底 湘西
# Guangdong
广州 韶关 深圳 珠海 汕头 佛山 江门 湛江 茂名 肇庆 惠州 梅州 汕尾 河源 阳江 清远 东莞 中山 潮州 揭阳 云浮 顺德
# Guangxi
南宁 柳州 桂林 梧州 北海 防城港 钦州 贵港 玉林 百色 贺州 河池 来宾 崇左
# Hainan
海口 三亚 三沙 儋州
# Sichuan
成都 自贡 攀枝花 泸州 德阳 绵阳 广元 遂宁 内江 乐山 南充 眉山 宜宾 广安 达州 雅安 巴中 资阳 阿坝 甘孜 凉山
# Guizhou
贵阳 六盘水 遵义 安顺 毕节 铜仁 黔东南 黔南 黔西南
# Yunnan
昆明 曲靖 玉溪 保山 昭通 丽江 普洱 临沧 楚雄 红河 文山 西双版纳 大理 德宏 怒江 迪庆
# Tibet
拉萨 日喀则 昌都 林芝 山南 那曲 阿里
# Shaanxi
西安 铜川 宝鸡 咸阳 渭南 延安 汉中 榆林 安康 商洛
# Gansu
兰州 嘉峪关 金昌 白银 天水 武威 张掖 平凉 酒泉 庆阳 定西 陇南 临夏 甘南
# Qinghai
西宁 海东 海西 海北 黄南 海南州 果洛 玉树
# Ningxia
银川 石嘴山 吴忠 固原 中卫
# Xinjiang
乌鲁木齐 克拉玛依 吐鲁番 哈密 昌吉 博尔塔拉 巴音郭楞 阿克苏 克孜勒苏 喀什 和田 伊犁 塔城 阿勒泰 石河子
)";

}  // namespace quorl::aliases::lists
