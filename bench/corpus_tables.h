// Word lists, reference tables and plain sentences of the corpus generator (included by corpus.cpp only).
//
// Everything a generated document says about people is invented: names are drawn from common surnames
// and given-name characters, numbers are random with valid check digits. Places, banks and courts are
// ordinary public names so that the text reads like real paperwork.
#pragma once

namespace quorl::bench::tables {

// A written syllable and its pinyin (for e-mail addresses, WeChat ids and English spellings).
struct Syllable {
    // One to three Chinese characters: a single surname or given-name character, a two-character
    // compound surname, or a two- or three-character trade name such as 启明星.
    const char* han;
    // Lower-case ASCII without tone marks or spaces, with v standing for ü (吕 is lv). Different
    // characters share a spelling (徐 and 许 are both xu, 王 and 汪 both wang), so a spelling does not
    // identify its characters, and strings built from spellings alone can repeat for different
    // people.
    const char* pinyin;
};

// Surnames, most frequent first; the compound ones at the end.
inline constexpr Syllable SURNAMES[] = {
    {"王", "wang"},       {"李", "li"},       {"张", "zhang"},    {"刘", "liu"},       {"陈", "chen"},
    {"杨", "yang"},       {"黄", "huang"},    {"赵", "zhao"},     {"吴", "wu"},        {"周", "zhou"},
    {"徐", "xu"},         {"孙", "sun"},      {"马", "ma"},       {"朱", "zhu"},       {"胡", "hu"},
    {"郭", "guo"},        {"何", "he"},       {"高", "gao"},      {"林", "lin"},       {"罗", "luo"},
    {"郑", "zheng"},      {"梁", "liang"},    {"谢", "xie"},      {"宋", "song"},      {"唐", "tang"},
    {"许", "xu"},         {"韩", "han"},      {"冯", "feng"},     {"邓", "deng"},      {"曹", "cao"},
    {"彭", "peng"},       {"曾", "zeng"},     {"肖", "xiao"},     {"田", "tian"},      {"董", "dong"},
    {"袁", "yuan"},       {"潘", "pan"},      {"于", "yu"},       {"蒋", "jiang"},     {"蔡", "cai"},
    {"余", "yu"},         {"杜", "du"},       {"叶", "ye"},       {"程", "cheng"},     {"苏", "su"},
    {"魏", "wei"},        {"吕", "lv"},       {"丁", "ding"},     {"任", "ren"},       {"沈", "shen"},
    {"姚", "yao"},        {"卢", "lu"},       {"姜", "jiang"},    {"崔", "cui"},       {"钟", "zhong"},
    {"谭", "tan"},        {"陆", "lu"},       {"汪", "wang"},     {"范", "fan"},       {"金", "jin"},
    {"石", "shi"},        {"廖", "liao"},     {"贾", "jia"},      {"夏", "xia"},       {"韦", "wei"},
    {"付", "fu"},         {"方", "fang"},     {"白", "bai"},      {"邹", "zou"},       {"孟", "meng"},
    {"熊", "xiong"},      {"秦", "qin"},      {"邱", "qiu"},      {"江", "jiang"},     {"尹", "yin"},
    {"薛", "xue"},        {"闫", "yan"},      {"段", "duan"},     {"雷", "lei"},       {"侯", "hou"},
    {"龙", "long"},       {"史", "shi"},      {"陶", "tao"},      {"黎", "li"},        {"贺", "he"},
    {"顾", "gu"},         {"毛", "mao"},      {"郝", "hao"},      {"龚", "gong"},      {"邵", "shao"},
    {"万", "wan"},        {"钱", "qian"},     {"严", "yan"},      {"覃", "qin"},       {"武", "wu"},
    {"戴", "dai"},        {"莫", "mo"},       {"孔", "kong"},     {"向", "xiang"},     {"汤", "tang"},
    {"常", "chang"},      {"温", "wen"},      {"康", "kang"},     {"施", "shi"},       {"文", "wen"},
    {"牛", "niu"},        {"樊", "fan"},      {"葛", "ge"},       {"邢", "xing"},      {"安", "an"},
    {"齐", "qi"},         {"易", "yi"},       {"乔", "qiao"},     {"伍", "wu"},        {"庞", "pang"},
    {"颜", "yan"},        {"倪", "ni"},       {"庄", "zhuang"},   {"聂", "nie"},       {"章", "zhang"},
    {"鲁", "lu"},         {"岳", "yue"},      {"翟", "zhai"},     {"殷", "yin"},       {"詹", "zhan"},
    {"申", "shen"},       {"欧阳", "ouyang"}, {"司马", "sima"},   {"诸葛", "zhuge"},   {"上官", "shangguan"},
    {"东方", "dongfang"}, {"慕容", "murong"}, {"令狐", "linghu"}, {"皇甫", "huangfu"}, {"尉迟", "yuchi"},
    {"公孙", "gongsun"},
};
// The first this many surnames cover about half of the population and are drawn half of the time.
inline constexpr int COMMON_SURNAMES = 20;

// Given-name characters.
inline constexpr Syllable GIVEN[] = {
    {"伟", "wei"},  {"芳", "fang"},  {"娜", "na"},    {"敏", "min"},   {"静", "jing"}, {"丽", "li"},    {"强", "qiang"},
    {"磊", "lei"},  {"军", "jun"},   {"洋", "yang"},  {"勇", "yong"},  {"艳", "yan"},  {"杰", "jie"},   {"涛", "tao"},
    {"明", "ming"}, {"超", "chao"},  {"秀", "xiu"},   {"霞", "xia"},   {"平", "ping"}, {"刚", "gang"},  {"桂", "gui"},
    {"英", "ying"}, {"华", "hua"},   {"建", "jian"},  {"国", "guo"},   {"文", "wen"},  {"辉", "hui"},   {"玲", "ling"},
    {"红", "hong"}, {"燕", "yan"},   {"鹏", "peng"},  {"飞", "fei"},   {"宇", "yu"},   {"浩", "hao"},   {"然", "ran"},
    {"子", "zi"},   {"轩", "xuan"},  {"涵", "han"},   {"梓", "zi"},    {"欣", "xin"},  {"怡", "yi"},    {"晨", "chen"},
    {"博", "bo"},   {"思", "si"},    {"雨", "yu"},    {"萱", "xuan"},  {"嘉", "jia"},  {"俊", "jun"},   {"凯", "kai"},
    {"晓", "xiao"}, {"海", "hai"},   {"峰", "feng"},  {"波", "bo"},    {"宁", "ning"}, {"婷", "ting"},  {"雪", "xue"},
    {"慧", "hui"},  {"琳", "lin"},   {"莉", "li"},    {"倩", "qian"},  {"颖", "ying"}, {"佳", "jia"},   {"琪", "qi"},
    {"瑶", "yao"},  {"蕾", "lei"},   {"洁", "jie"},   {"梅", "mei"},   {"兰", "lan"},  {"志", "zhi"},   {"斌", "bin"},
    {"鑫", "xin"},  {"亮", "liang"}, {"健", "jian"},  {"成", "cheng"}, {"龙", "long"}, {"东", "dong"},  {"春", "chun"},
    {"秋", "qiu"},  {"振", "zhen"},  {"林", "lin"},   {"森", "sen"},   {"阳", "yang"}, {"光", "guang"}, {"德", "de"},
    {"福", "fu"},   {"荣", "rong"},  {"祥", "xiang"}, {"瑞", "rui"},   {"泽", "ze"},   {"睿", "rui"},   {"诗", "shi"},
    {"琦", "qi"},   {"晗", "han"},   {"彤", "tong"},  {"昊", "hao"},   {"天", "tian"}, {"一", "yi"},    {"诺", "nuo"},
    {"安", "an"},   {"心", "xin"},   {"铭", "ming"},  {"璐", "lu"},    {"蓉", "rong"}, {"薇", "wei"},   {"婉", "wan"},
    {"清", "qing"}, {"正", "zheng"}, {"永", "yong"},  {"庆", "qing"},  {"立", "li"},   {"新", "xin"},   {"宏", "hong"},
    {"卫", "wei"},  {"学", "xue"},   {"丹", "dan"},   {"欢", "huan"},  {"悦", "yue"},  {"可", "ke"},    {"馨", "xin"},
    {"晴", "qing"}, {"楠", "nan"},   {"航", "hang"},  {"毅", "yi"},    {"哲", "zhe"},  {"远", "yuan"},  {"帆", "fan"},
    {"韬", "tao"},  {"逸", "yi"},    {"恒", "heng"},  {"家", "jia"},   {"玉", "yu"},   {"金", "jin"},   {"芬", "fen"},
    {"凤", "feng"}, {"云", "yun"},   {"豪", "hao"},   {"岩", "yan"},   {"旭", "xu"},
};

// A district with the numbers that belong to it: the six-digit administrative code (identity numbers,
// credit codes), the telephone area code, the licence-plate prefix, the basic court's case-number code,
// the intermediate court above it, the postcode and the city's English name.
struct Place {
    // The rows that leave it empty are exactly those whose city is 北京市, 上海市, 天津市 or 重庆市, so
    // writing the province before the city adds nothing for them.
    const char* province;  // empty for the four municipalities, whose city is the province
    // The full city name with its 市 suffix; Beijing, Shanghai and Shenzhen each have two rows that
    // share a city and differ only in district and the district-level numbers.
    const char* city;
    // Ends in 区 in every row, 浦东新区 included.
    const char* district;
    // Six digits. Its last four reappear in court, e.g. 440305 gives 粤0305. In rows with a
    // province, its third and fourth digits are also the digits of mid_code (440305 gives 粤03).
    const char* region;
    // Telephone area code with its leading zero: three digits for the municipalities and some
    // large cities (010, 020, 025, 027), four for the rest (0755, 0571).
    const char* area;
    // Province abbreviation plus one letter. In every row the abbreviation is the same character
    // that begins court and mid_code.
    const char* plate;
    // The abbreviation followed by the last four digits of region, e.g. 京0105 for 110105.
    const char* court;
    // The abbreviation plus two digits. For the municipalities the digits number the intermediate
    // court named in mid_court (京03 goes with 北京市第三中级人民法院, 渝05 with 重庆市第五中级人民法院) and are not taken
    // from region.
    const char* mid_code;
    // Full name of the intermediate court; rows of the same city carry the same name.
    const char* mid_court;
    // Six digits with no separators.
    const char* postcode;
    // Plain ASCII; Xi'an holds an apostrophe, the only one in this column.
    const char* city_en;
};

// Twenty-four rows, six of them municipalities. Beijing, Shanghai and Shenzhen have two rows each,
// so a uniform pick over the rows lands on one of those cities twice as often as on a city with a
// single row.
inline constexpr Place PLACES[] = {
    {"", "北京市", "朝阳区", "110105", "010", "京A", "京0105", "京03", "北京市第三中级人民法院", "100020", "Beijing"},
    {"", "北京市", "海淀区", "110108", "010", "京N", "京0108", "京01", "北京市第一中级人民法院", "100080", "Beijing"},
    {"", "上海市", "浦东新区", "310115", "021", "沪A", "沪0115", "沪01", "上海市第一中级人民法院", "200120",
     "Shanghai"},
    {"", "上海市", "徐汇区", "310104", "021", "沪B", "沪0104", "沪01", "上海市第一中级人民法院", "200030", "Shanghai"},
    {"广东省", "广州市", "天河区", "440106", "020", "粤A", "粤0106", "粤01", "广州市中级人民法院", "510620",
     "Guangzhou"},
    {"广东省", "深圳市", "南山区", "440305", "0755", "粤B", "粤0305", "粤03", "深圳市中级人民法院", "518057",
     "Shenzhen"},
    {"广东省", "深圳市", "福田区", "440304", "0755", "粤B", "粤0304", "粤03", "深圳市中级人民法院", "518048",
     "Shenzhen"},
    {"浙江省", "杭州市", "西湖区", "330106", "0571", "浙A", "浙0106", "浙01", "杭州市中级人民法院", "310012",
     "Hangzhou"},
    {"江苏省", "南京市", "鼓楼区", "320106", "025", "苏A", "苏0106", "苏01", "南京市中级人民法院", "210008", "Nanjing"},
    {"江苏省", "苏州市", "姑苏区", "320508", "0512", "苏E", "苏0508", "苏05", "苏州市中级人民法院", "215000", "Suzhou"},
    {"四川省", "成都市", "武侯区", "510107", "028", "川A", "川0107", "川01", "成都市中级人民法院", "610041", "Chengdu"},
    {"湖北省", "武汉市", "洪山区", "420111", "027", "鄂A", "鄂0111", "鄂01", "武汉市中级人民法院", "430070", "Wuhan"},
    {"陕西省", "西安市", "雁塔区", "610113", "029", "陕A", "陕0113", "陕01", "西安市中级人民法院", "710061", "Xi'an"},
    {"", "天津市", "南开区", "120104", "022", "津A", "津0104", "津01", "天津市第一中级人民法院", "300100", "Tianjin"},
    {"", "重庆市", "渝中区", "500103", "023", "渝A", "渝0103", "渝05", "重庆市第五中级人民法院", "400010", "Chongqing"},
    {"山东省", "济南市", "历下区", "370102", "0531", "鲁A", "鲁0102", "鲁01", "济南市中级人民法院", "250011", "Jinan"},
    {"山东省", "青岛市", "市南区", "370202", "0532", "鲁B", "鲁0202", "鲁02", "青岛市中级人民法院", "266001",
     "Qingdao"},
    {"河南省", "郑州市", "金水区", "410105", "0371", "豫A", "豫0105", "豫01", "郑州市中级人民法院", "450003",
     "Zhengzhou"},
    {"湖南省", "长沙市", "岳麓区", "430104", "0731", "湘A", "湘0104", "湘01", "长沙市中级人民法院", "410006",
     "Changsha"},
    {"福建省", "厦门市", "思明区", "350203", "0592", "闽D", "闽0203", "闽02", "厦门市中级人民法院", "361001", "Xiamen"},
    {"辽宁省", "沈阳市", "和平区", "210102", "024", "辽A", "辽0102", "辽01", "沈阳市中级人民法院", "110001",
     "Shenyang"},
    {"安徽省", "合肥市", "蜀山区", "340104", "0551", "皖A", "皖0104", "皖01", "合肥市中级人民法院", "230031", "Hefei"},
    {"云南省", "昆明市", "五华区", "530102", "0871", "云A", "云0102", "云01", "昆明市中级人民法院", "650021",
     "Kunming"},
    {"黑龙江省", "哈尔滨市", "南岗区", "230103", "0451", "黑A", "黑0103", "黑01", "哈尔滨市中级人民法院", "150001",
     "Harbin"},
};

// More birthplaces for identity numbers (administrative codes of districts and counties).
inline constexpr const char* BIRTH_REGIONS[] = {
    "130104", "140105", "150102", "220102", "360102", "450103", "460105", "520102", "620102",
    "630104", "640104", "650102", "441302", "321102", "411302", "430521", "341202", "370683",
    "420602", "510802", "610502", "350582", "330381", "320982", "130633", "412726", "513922",
};

// Thirty-six road names ending in a road word such as 路, 街, 大街, 大道 or 道, none with a house number.
inline constexpr const char* ROADS[] = {
    "建国路",   "中山路",   "人民路",   "解放路",   "长安街",   "科技园南路", "文三路",   "学院路", "南京东路",
    "深南大道", "天府大道", "珞喻路",   "友谊路",   "五一路",   "和平大街",   "滨江大道", "东风路", "光明路",
    "朝阳北路", "青年路",   "环城西路", "花园路",   "新华路",   "金融街",     "高新四道", "望京街", "西湖大道",
    "黄河路",   "长江路",   "湖滨路",   "迎宾大道", "工业大道", "幸福路",     "育才路",   "龙华路", "万寿路",
};

// Twenty-four residential estate names, none with a building, unit or room number.
inline constexpr const char* ESTATES[] = {
    "阳光花园",   "翠湖苑",     "金地名郡", "万象新城", "碧水蓝天",   "华景城",     "幸福家园",   "锦绣江南",
    "春江郦城",   "香槟国际",   "紫荆花园", "御景湾",   "丽都公寓",   "绿城桂花园", "融科橄榄城", "世纪华庭",
    "东方明珠苑", "和平里小区", "建材新村", "滨湖名邸", "清华园宿舍", "电力新村",   "龙湖花园",   "星河湾",
};

// Eight names, each ending in 街道 or 镇.
inline constexpr const char* STREETS[] = {
    // 街道 / 镇, for addresses of the countryside and old towns
    "新华街道", "东湖街道", "城关镇", "簇桥街道", "丽泽街道", "石牌街道", "桥东街道", "南湖街道",
};

// Building names without a trade-name or place prefix; 广场 is a single bare word.
inline constexpr const char* TOWERS[] = {
    "国际大厦", "科技大厦", "金融中心", "创业园", "商务中心", "广场", "软件园", "时代大厦",
};

// Company-name parts: the trade name, the line of business and the legal form.
inline constexpr Syllable TRADE_NAMES[] = {
    {"云图", "yuntu"},           {"华鑫", "huaxin"},    {"启明星", "qimingxing"}, {"瑞达", "ruida"},
    {"恒通", "hengtong"},        {"金桥", "jinqiao"},   {"博远", "boyuan"},       {"中科创", "zhongkechuang"},
    {"蓝海", "lanhai"},          {"德润", "derun"},     {"鼎盛", "dingsheng"},    {"天诚", "tiancheng"},
    {"凯旋", "kaixuan"},         {"万合", "wanhe"},     {"锦程", "jincheng"},     {"新锐", "xinrui"},
    {"宏图", "hongtu"},          {"远航", "yuanhang"},  {"星辰", "xingchen"},     {"致远", "zhiyuan"},
    {"卓越", "zhuoyue"},         {"和信", "hexin"},     {"盛世", "shengshi"},     {"嘉禾", "jiahe"},
    {"创新港", "chuangxingang"}, {"百川", "baichuan"},  {"明德", "mingde"},       {"汇智", "huizhi"},
    {"安泰", "antai"},           {"联众", "lianzhong"}, {"青松", "qingsong"},     {"海纳", "haina"},
    {"拓维", "tuowei"},          {"睿智", "ruizhi"},    {"众合", "zhonghe"},      {"长风", "changfeng"},
};
// Lines of business with neither a trade name nor a legal form: 云图 plus 科技 plus 有限公司 makes
// 云图科技有限公司.
inline constexpr const char* INDUSTRIES[] = {
    "科技",     "信息技术",   "贸易",       "建筑工程",     "物流",         "医药",     "文化传媒",
    "餐饮管理", "房地产开发", "电子商务",   "企业管理咨询", "教育科技",     "新能源",   "机械设备",
    "生物科技", "网络科技",   "供应链管理", "装饰工程",     "汽车销售服务", "物业管理",
};
// 有限公司 appears three times among the five entries, so a uniform pick yields it three times in
// five, and each of the other two forms one time in five.
inline constexpr const char* LEGAL_FORMS[] = {"有限公司", "有限公司", "有限公司", "股份有限公司", "有限责任公司"};

// Banks with the issuer prefix of their debit cards.
struct Bank {
    // Full Chinese name of the bank.
    const char* name;
    // Six-digit issuer prefix of the bank's debit cards.
    const char* bin;
};
// Twelve banks, each with a different prefix; every prefix begins with 621 or 622.
inline constexpr Bank BANKS[] = {
    {"中国工商银行", "622202"}, {"中国农业银行", "622848"}, {"中国银行", "621661"},         {"中国建设银行", "621700"},
    {"交通银行", "622262"},     {"招商银行", "622588"},     {"中国邮政储蓄银行", "621799"}, {"兴业银行", "622909"},
    {"中信银行", "621771"},     {"平安银行", "622155"},     {"浦发银行", "622521"},         {"民生银行", "622622"},
};

// Sixteen two-character firm names without the 律师事务所 suffix.
inline constexpr const char* LAW_FIRM_NAMES[] = {
    "正平", "君和", "明理", "衡信", "立诚", "华章", "致公", "中和",
    "恒信", "泰和", "弘毅", "同德", "方圆", "守正", "合众", "博雅",
};

// Ten full institution names, each already ending in 学院 or 大学.
inline constexpr const char* UNIVERSITIES[] = {
    "北京理工学院", "华东师范学院", "南方科技学院", "西南财经学院", "东北农业学院",
    "中部医科大学", "江南理工大学", "海滨师范大学", "西部交通大学", "北方工业大学",
};

// Hospital names without a place: joined after a city such as 杭州市, 中医院 reads 杭州市中医院.
inline constexpr const char* HOSPITAL_SUFFIXES[] = {"第一人民医院", "中医院", "妇幼保健院", "第三人民医院", "中心医院"};

// Twelve departments, each ending in 部 or 中心.
inline constexpr const char* DEPARTMENTS[] = {
    "人力资源部", "财务部",   "市场部", "销售部", "研发中心", "行政部",
    "法务部",     "客服中心", "采购部", "技术部", "运营部",   "品质管理部",
};
// Sixteen job titles, from clerical posts to the board.
inline constexpr const char* POSITIONS[] = {
    "总经理", "副总经理", "财务总监", "人事专员", "销售经理", "项目经理", "高级工程师", "会计",
    "出纳",   "行政主管", "客服专员", "技术总监", "法务专员", "部门经理", "董事长",     "监事",
};

// Minorities; most people written about are 汉族.
inline constexpr const char* MINORITIES[] = {
    "回族", "满族", "壮族", "蒙古族", "土家族", "苗族", "维吾尔族", "藏族", "彝族", "朝鲜族", "侗族", "瑶族",
};

// Fourteen diagnoses. 2型糖尿病 holds an Arabic digit that is not a sensitive value.
inline constexpr const char* DIAGNOSES[] = {
    "高血压", "2型糖尿病",      "冠心病", "慢性胃炎",   "腰椎间盘突出症", "甲状腺结节", "支气管哮喘",
    "抑郁症", "乙型病毒性肝炎", "脂肪肝", "过敏性鼻炎", "痛风",           "高脂血症",   "颈椎病",
};

// 本科 appears twice among six entries, so a uniform pick returns it one time in three.
inline constexpr const char* EDUCATIONS[] = {"本科", "硕士研究生", "大专", "博士研究生", "高中", "本科"};

// Mobile number prefixes in use.
inline constexpr const char* MOBILE_PREFIXES[] = {
    "130", "131", "132", "133", "134", "135", "136", "137", "138", "139", "145", "147", "150", "151", "152",
    "153", "155", "156", "157", "158", "159", "166", "171", "173", "175", "176", "177", "178", "180", "181",
    "182", "183", "184", "185", "186", "187", "188", "189", "191", "193", "195", "196", "197", "198", "199",
};

// Ten lower-case domains without an @ sign.
inline constexpr const char* MAIL_DOMAINS[] = {
    "163.com",     "qq.com",      "126.com", "sina.com",    "gmail.com",
    "outlook.com", "foxmail.com", "139.com", "hotmail.com", "yeah.net",
};

// World manufacturer identifiers for vehicle identification numbers; all start with a letter.
inline constexpr const char* WMIS[] = {"LSV", "LFV", "LGB", "LHG", "LVS", "LBV",
                                       "LDC", "LGX", "LVH", "WBA", "JTD", "LRW"};
// Twelve models. Several mix Chinese with ASCII letters and digits (A6L, CS75, ES6), and 特斯拉Model
// 3 holds a space.
inline constexpr const char* CAR_MODELS[] = {
    "大众朗逸", "丰田卡罗拉",    "本田雅阁", "日产轩逸", "比亚迪汉", "宝马5系",
    "别克英朗", "特斯拉Model 3", "长安CS75", "吉利星越", "奥迪A6L",  "蔚来ES6",
};

// Document-number issuers: the short name of the issuing office and its kind of document.
inline constexpr const char* DOC_ISSUERS[] = {
    "京政发", "国办发", "深府办函", "人社部发", "沪府规",     "浙政办发",
    "财税",   "粤府函", "川办发",   "苏政发",   "京人社劳发", "发改投资",
};

// English names for the English passages.
inline constexpr const char* EN_FIRST[] = {
    "John",    "Mary",      "David",  "Sarah", "Michael", "Emily", "James", "Jennifer", "Robert", "Linda",
    "William", "Elizabeth", "Thomas", "Susan", "Daniel",  "Karen", "Peter", "Helen",    "Kevin",  "Grace",
};
// Twenty surnames. Thomas is also in EN_FIRST, so a name can read Thomas Thomas when both lists
// yield it.
inline constexpr const char* EN_LAST[] = {
    "Smith",  "Johnson", "Williams", "Brown",   "Jones", "Miller", "Davis", "Wilson", "Anderson", "Taylor",
    "Thomas", "Moore",   "Martin",   "Jackson", "White", "Harris", "Clark", "Lewis",  "Walker",   "Young",
};
// Ten street names without house numbers; Queen's Road Central and King's Road hold apostrophes.
inline constexpr const char* EN_STREETS[] = {
    "Queen's Road Central", "Nathan Road",  "Gloucester Road", "Main Street", "Orchard Road",
    "Oak Avenue",           "Harbour Road", "Canton Road",     "Pine Street", "King's Road",
};
// Seven entries. The American, British and Australian ones carry a state or a postcode, and the
// two American ones have a comma inside the entry. Hong Kong, Kowloon and Singapore are bare
// names.
inline constexpr const char* EN_CITIES[] = {
    "Hong Kong",          "Kowloon",         "Singapore",       "San Francisco, CA 94105",
    "New York, NY 10001", "London EC2V 7HH", "Sydney NSW 2000",
};
// An English company name and its web domain.
struct EnCompany {
    // May hold commas and full stops, as in Silverline Logistics Co., Ltd.
    const char* name;
    // A bare lower-case host name with no scheme, no www and no trailing dot.
    const char* domain;
};
// Six companies; two domains end in .com.hk and the other four in .com.
inline constexpr EnCompany EN_COMPANIES[] = {
    {"Pacific Bridge Trading Ltd.", "pacificbridge.com.hk"},
    {"Harbour View Holdings Limited", "harbourview.com.hk"},
    {"Silverline Logistics Co., Ltd.", "silverline-logistics.com"},
    {"Northstar Capital Partners", "northstarcap.com"},
    {"Bluewater Technologies Inc.", "bluewater-tech.com"},
    {"Evergreen Consulting LLC", "evergreen-consult.com"},
};

// ---------------------------------------------------------------------------------------------------
// Plain sentences between the data, by kind of document

inline constexpr const char* CONTRACT_CLAUSES[] = {
    "双方应本着诚实信用的原则履行本合同约定的各项义务。",
    "任何一方违反本合同约定的，应当向守约方承担违约责任，并赔偿由此给对方造成的全部损失。",
    "本合同履行过程中发生争议的，双方应协商解决；协商不成的，任何一方均可向合同签订地有管辖权的人民法院提起诉讼。",
    "本合同一式两份，双方各执一份，具有同等法律效力，自双方签字或盖章之日起生效。",
    "未经对方书面同意，任何一方不得将本合同项下的权利义务转让给第三方。",
    "因不可抗力导致本合同无法履行的，遭受不可抗力的一方应及时通知对方，并在合理期限内提供相关证明。",
    "双方对在合同履行过程中知悉的对方商业秘密负有保密义务，该义务不因合同终止而解除。",
    "本合同未尽事宜，由双方另行签订补充协议，补充协议与本合同具有同等法律效力。",
    "逾期付款的，每逾期一日，应按逾期金额的万分之五向对方支付违约金。",
    "双方确认，本合同所列通讯地址为各类通知、文书的送达地址，一方变更地址的应提前书面通知对方。",
    "合同期满后如需续签，应提前一个月书面通知对方，经双方协商一致后重新签订合同。",
    "任何一方提前解除合同的，应提前三十日书面通知对方，并按约定承担相应的违约责任。",
    "本合同的订立、效力、解释、履行及争议的解决均适用中华人民共和国法律。",
    "本合同的附件为本合同不可分割的组成部分，与本合同正文具有同等法律效力。",
    "一方违约后，另一方应当采取适当措施防止损失的扩大；没有采取适当措施致使损失扩大的，不得就扩大的损失要求赔偿。",
    "双方之间的任何通知均应以书面形式作出，以专人送达、挂号信或者电子邮件方式发送至本合同载明的地址。",
    "合同期内，如遇国家政策调整导致本合同部分条款无法履行的，双方应本着公平原则协商变更。",
    "本合同项下的各项税费，由双方依照国家有关规定各自承担。",
};

// Lease clauses that name the parties only as 甲方 and 乙方, so no names or addresses appear in them.
inline constexpr const char* LEASE_CLAUSES[] = {
    "乙方应合理使用并爱护房屋及其附属设施，因保管不当或不合理使用造成损坏的，应负责修复或赔偿。",
    "乙方在租赁期内不得擅自改变房屋结构和用途，确需装修改造的，应事先征得甲方书面同意。",
    "租赁期内，房屋及附属设施的自然损坏由甲方负责维修，乙方应及时通知甲方。",
    "租赁期间产生的水、电、燃气、物业管理费及网络费用由乙方承担。",
    "未经甲方书面同意，乙方不得将房屋转租、转借给他人使用。",
};

// Sales clauses that name the parties only as 卖方 and 买方.
inline constexpr const char* SUPPLY_CLAUSES[] = {
    "卖方应保证所提供的货物符合国家有关质量标准及双方约定的技术要求。",
    "验收时发现货物数量、规格或质量与合同约定不符的，买方有权拒收，并要求卖方在约定期限内更换或补足。",
    "卖方应提供货物的合格证、说明书及保修卡，保修期自验收合格之日起计算。",
    "货物在交付前的毁损、灭失风险由卖方承担，交付后由买方承担。",
};

// Nine causes of action as bare noun phrases without end punctuation, unlike the sentence tables
// around them.
inline constexpr const char* CASE_CAUSES[] = {
    "民间借贷纠纷", "买卖合同纠纷",         "房屋租赁合同纠纷", "劳动争议",         "机动车交通事故责任纠纷",
    "服务合同纠纷", "建设工程施工合同纠纷", "金融借款合同纠纷", "物业服务合同纠纷",
};

// Seventeen sentences of court reasoning. Quantities such as 四倍 are written in characters, and no
// Arabic digit occurs.
inline constexpr const char* JUDGMENT_REASONING[] = {
    "本院认为，当事人对自己提出的诉讼请求所依据的事实或者反驳对方诉讼请求所依据的事实，应当提供证据加以证明。",
    "依法成立的合同，对当事人具有法律约束力，当事人应当按照约定全面履行自己的义务，不得擅自变更或者解除合同。",
    "对当事人无异议的证据，本院予以确认并在卷佐证。",
    "原告提交的转账记录、聊天记录等证据能够相互印证，形成完整的证据链，本院予以采信。",
    "关于利息的计算标准，双方约定的利率未超过合同成立时一年期贷款市场报价利率四倍，本院予以支持。",
    "被告辩称其已履行全部付款义务，但未提交相应证据予以证明，应承担举证不能的不利后果，本院对其抗辩意见不予采信。",
    "本案争议焦点在于双方之间是否存在真实的交易关系以及欠款金额如何认定。",
    "当事人一方不履行合同义务或者履行合同义务不符合约定的，应当承担继续履行、采取补救措施或者赔偿损失等违约责任。",
    "根据查明的事实，双方在履行过程中对结算金额进行了确认，该确认行为系双方真实意思表示，本院予以认可。",
    "当事人对自己的主张，有责任提供证据。在作出判决前，当事人未能提供证据或者证据不足以证明其事实主张的，由负有举证证明责任的当事人承担不利的后果。",
    "借款人应当按照约定的期限返还借款，对借款期限没有约定或者约定不明确，依据有关规定仍不能确定的，借款人可以随时返还，出借人可以催告借款人在合理期限内返还。",
    "被告经本院合法传唤，无正当理由拒不到庭参加诉讼，视为其放弃了答辩、举证和质证的权利，本院依法缺席审理并判决。",
    "鉴于双方当事人对合同的真实性均无异议，本院确认该合同合法有效，双方均应依约履行。",
    "关于原告主张的违约金，被告抗辩约定过高，请求予以调整。本院综合考虑合同的履行情况、当事人的过错程度以及预期利益等因素，酌情予以调整。",
    "庭审中，双方当事人围绕争议焦点进行了举证、质证和辩论，本院对双方提交的证据的真实性、合法性和关联性进行了审查。",
    "原告主张的律师费，因双方合同中对此有明确约定，且原告已提交委托合同及付款凭证予以证明，本院予以支持。",
    "至于被告提出的其他抗辩理由，缺乏事实和法律依据，本院均不予采纳。",
};

// Fourteen points of meeting minutes. One quotes a rule title inside 《》 with full-width brackets.
inline constexpr const char* MEETING_POINTS[] = {
    "会议听取了各部门关于上月重点工作完成情况的汇报，并对存在的问题进行了讨论。",
    "与会人员一致认为，应进一步加强部门之间的沟通协作，确保项目按期交付。",
    "会议强调，各部门要严格落实安全生产责任制，做好节假日期间的值班安排。",
    "会议要求财务部尽快完成年度预算编制工作，并于下周提交管理层审议。",
    "针对客户反馈的问题，会议决定成立专项小组进行跟进，每周汇报一次进展。",
    "会议讨论了新办公场地的装修方案，原则同意按照第二套方案实施。",
    "会议指出，当前市场竞争加剧，销售团队要加大对重点客户的走访力度。",
    "会议对下一阶段的招聘计划进行了研究，同意增加技术岗位编制。",
    "会议审议并原则通过了《员工绩效考核管理办法（修订稿）》。",
    "会议认为，上半年各项指标总体完成较好，但应收账款回收速度偏慢，需要引起高度重视。",
    "会议明确，重大事项须按程序提交决策，严禁先斩后奏、化整为零。",
    "与会人员围绕如何提升客户满意度进行了深入讨论，提出了多项改进建议。",
    "会议要求各项目组在月底前完成风险排查，形成书面报告报分管领导。",
    "会议同意对现行采购流程进行优化，缩短审批时限，提高采购效率。",
};

// Seven exhibit descriptions. Each ends in a full-width semicolon rather than a full stop, as the
// items of a list do.
inline constexpr const char* EVIDENCE[] = {
    "协议书原件一份，证明双方之间存在合同关系及合同的主要内容；",
    "银行转账凭证若干，证明原告已依约履行了付款义务；",
    "微信聊天记录截图及公证书，证明原告多次催告被告履行义务而被告未予履行；",
    "对账单一份，证明双方对结算金额进行了确认；",
    "催款函及邮寄凭证，证明原告曾书面催告被告付款；",
    "送货单及签收记录，证明原告已按约交付货物；",
    "律师费发票及委托代理合同，证明原告为本案支出的律师费用；",
};

// Eight agent turns; some end in ？ or ！ instead of 。.
inline constexpr const char* AGENT_LINES[] = {
    "您好，很高兴为您服务，请问有什么可以帮您？",
    "好的，请您稍等，我这边帮您查询一下。",
    "非常抱歉给您带来不便，我们会尽快为您处理。",
    "为了保障您的账户安全，需要先核实一下您的身份信息。",
    "已经帮您提交了加急处理，预计三个工作日内会有专员联系您。",
    "请问还有其他问题需要咨询吗？",
    "感谢您的耐心等待，祝您生活愉快！",
    "您反映的问题我已经记录下来了，会同步给相关部门。",
};

// Seven short customer turns in a plain spoken style, with no personal data of their own.
inline constexpr const char* CUSTOMER_LINES[] = {
    "你好，我上周买的东西到现在还没收到。",   "我想修改一下收货地址。",       "退款什么时候能到账？", "好的，谢谢。",
    "上次打电话说会有人联系我，一直没等到。", "那麻烦快一点，我这边比较急。", "行，那我等你们消息。",
};

// Seven sentences for the body of an official notice.
inline constexpr const char* NOTICE_BODY[] = {
    "为深入贯彻落实有关决策部署，进一步优化营商环境，激发市场主体活力，现结合本地实际，提出如下意见。",
    "各单位要高度重视，加强组织领导，明确责任分工，确保各项措施落到实处。",
    "本通知自印发之日起施行，有效期五年。此前有关规定与本通知不一致的，以本通知为准。",
    "各区、各部门在执行过程中遇到的问题，请及时向政府办公厅反映。",
    "要加大政策宣传解读力度，及时回应社会关切，营造良好舆论氛围。",
    "对工作推进不力、造成不良影响的，依法依规追究相关单位和人员责任。",
    "各地要建立健全工作台账，定期调度工作进展，每季度末将落实情况书面报送。",
};

// Four sentences of the history of the present illness.
inline constexpr const char* MEDICAL_HISTORY[] = {
    "患者于一月前无明显诱因出现头晕，伴乏力，无恶心呕吐，无胸闷胸痛。",
    "近一周症状加重，休息后不能缓解，遂来我院就诊。",
    "自发病以来，饮食睡眠尚可，大小便正常，体重无明显变化。",
    "曾于当地诊所就诊，予对症治疗后症状稍有缓解，但仍反复发作。",
};

// Four sentences of physical examination findings.
inline constexpr const char* MEDICAL_EXAM[] = {
    "神志清楚，精神可，双肺呼吸音清，未闻及干湿啰音。",
    "心律齐，各瓣膜听诊区未闻及病理性杂音。",
    "腹软，无压痛及反跳痛，肝脾肋下未触及，双下肢无水肿。",
    "四肢肌力、肌张力正常，生理反射存在，病理反射未引出。",
};

// Four sentences of advice and treatment plan.
inline constexpr const char* MEDICAL_PLAN[] = {
    "建议低盐低脂饮食，规律作息，适当运动，定期复查。",
    "完善血常规、肝肾功能、血脂及心电图检查。",
    "遵医嘱按时服药，如有不适及时就诊。",
    "告知患者病情及注意事项，患者表示理解并同意治疗方案。",
};

// Five opening sentences for internal office mail.
inline constexpr const char* OFFICE_OPENING[] = {
    "根据公司年度工作安排，现将有关事项通知如下。",
    "为提高工作效率，公司将启用新的线上审批系统，请大家提前熟悉操作流程。",
    "项目整体进度基本符合预期，但部分环节仍存在延误风险，需要重点关注。",
    "新系统上线初期可能存在操作不熟练的情况，请大家相互帮助，遇到问题及时反馈。",
    "感谢大家一直以来对公司工作的支持与配合。",
};

// Five sentences of rules and requests for office mail.
inline constexpr const char* OFFICE_RULES[] = {
    "请各部门负责人于本周五下班前将材料汇总后提交，逾期视为放弃。",
    "请勿将账号密码告知他人，离开工位时请锁定电脑屏幕。",
    "各部门应严格按照预算执行费用支出，超预算事项须提前履行审批手续。",
    "报销单据须真实、完整，发票抬头和税号填写错误的一律退回重新开具。",
    "附件为相关制度文件，请认真阅读并严格遵照执行。",
};

// Three closings, the last being the short formula 特此通知。.
inline constexpr const char* OFFICE_CLOSING[] = {
    "本次调整自下月一日起执行，未尽事宜另行通知。",
    "如有疑问，请与人力资源部联系。",
    "特此通知。",
};

// Three opening sentences of a work report.
inline constexpr const char* REPORT_OPENING[] = {
    "过去一年，在公司领导的正确带领下，部门全体员工团结协作、攻坚克难，较好地完成了年初确定的各项目标任务。",
    "围绕年度重点工作，我们坚持问题导向，聚焦客户需求，持续推进业务流程优化和服务质量提升。",
    "现将一年来的主要工作情况总结如下。",
};

// Five achievement sentences: sales, internal rules, training, purchasing cost and safety.
inline constexpr const char* REPORT_ACHIEVEMENTS[] = {
    "在市场拓展方面，积极开拓新的销售渠道，巩固与老客户的合作关系，新签合同数量较上年有明显增长。",
    "在内部管理方面，修订完善了多项规章制度，进一步规范了合同审批、费用报销和印章使用等流程。",
    "在人才培养方面，组织开展专业技能培训多次，鼓励员工参加职业资格考试，团队整体素质稳步提升。",
    "通过优化供应链结构和集中采购，全年采购成本同比下降，降本增效工作取得阶段性成果。",
    "全年未发生重大安全生产事故和质量事故，客户投诉率同比下降，服务满意度稳步提升。",
};

// Four sentences on shortcomings.
inline constexpr const char* REPORT_PROBLEMS[] = {
    "部分项目推进迟缓，个别节点未能按计划完成。",
    "跨部门协作效率有待提高，信息传递不够及时。",
    "受宏观经济环境影响，行业整体需求有所放缓，市场竞争日趋激烈，产品价格持续承压。",
    "成本控制仍有压力，应收账款回收周期偏长。",
};

// Four sentences on next steps. One enumerates its items with 一是 to 四是 inside a single sentence.
inline constexpr const char* REPORT_PLANS[] = {
    "下一步，我们将继续深化改革创新，加强精细化管理，力争在新的一年取得更好的成绩。",
    "重点做好以下几方面工作：一是加快重点项目建设进度；二是加强应收账款管理；三是提升信息化水平；四是强化安全生产。",
    "进一步完善绩效考核办法，充分调动员工的积极性和创造性。",
    "加强与兄弟部门的沟通配合，形成工作合力。",
};

// Ten news sentences that hold no names and no digits.
inline constexpr const char* NEWS_TEXT[] = {
    "双方将在人才培养、科学研究、成果转化等方面开展全方位合作，共建联合实验室和实习实践基地。",
    "据介绍，此次合作是双方贯彻落实创新驱动发展战略、推动产学研深度融合的重要举措。",
    "签约仪式上，双方代表分别介绍了各自的发展情况，并就下一步合作的具体内容进行了深入交流。",
    "与会嘉宾表示，希望双方以此次签约为契机，发挥各自优势，实现互利共赢。",
    "活动现场气氛热烈，来自政府部门、行业协会和企业的代表共百余人参加了活动。",
    "近年来，该公司持续加大研发投入，先后获得多项发明专利，产品远销海内外多个国家和地区。",
    "业内人士认为，此举将有助于进一步完善区域产业链布局，带动上下游企业协同发展。",
    "签约后，双方还共同参观了企业展厅和生产车间，详细了解了企业在智能制造方面的最新成果。",
    "下一步，双方将成立工作专班，定期召开联席会议，确保各项合作任务落地见效。",
    "该项目总投资规模较大，建成后预计可新增就业岗位数百个，年产值有望实现较快增长。",
};

// Sixteen staff-rule articles. Durations are written in characters (八小时, 三十日, 五个工作日), never in
// Arabic digits.
inline constexpr const char* POLICY_ARTICLES[] = {
    "员工应遵守国家法律法规和公司各项规章制度，服从工作安排，恪守职业道德。",
    "公司实行标准工时制度，每日工作八小时，每周工作五天。因工作需要安排加班的，应当事先履行审批手续。",
    "员工上下班须按规定打卡，迟到、早退累计超过三次的，按旷工半日处理。",
    "员工请假须提前提交书面申请，病假应附医疗机构出具的诊断证明，事假原则上每次不超过三天。",
    "员工在职期间及离职后，均不得泄露公司的商业秘密和客户资料，违者公司将依法追究其法律责任。",
    "公司依法为员工缴纳养老、医疗、失业、工伤、生育保险及住房公积金，个人应缴部分由公司代扣代缴。",
    "员工因私使用公司车辆、设备的，须事先征得部门负责人同意，并承担由此产生的费用。",
    "员工出差应严格执行差旅费标准，住宿费凭发票在标准内据实报销，超标部分由个人承担。",
    "公司每年组织一次员工健康体检，体检结果仅用于员工健康管理，不作其他用途。",
    "员工对考核结果有异议的，可在结果公布之日起五个工作日内向人力资源部提出书面申诉。",
    "员工辞职应提前三十日以书面形式通知公司，试用期内提前三日通知，并按规定办理工作交接手续。",
    "公司倡导节约资源，下班时应关闭电脑、空调及照明设备，打印文件尽量双面使用。",
    "办公区域内禁止吸烟，禁止存放易燃易爆物品，消防通道须保持畅通。",
    "员工应妥善保管本人的门禁卡和工作证件，遗失的应及时报告行政部并办理补办手续。",
    "本制度由人力资源部负责解释，自发布之日起施行，原有相关规定同时废止。",
    "对在工作中表现突出、为公司作出重要贡献的员工，公司给予表彰和奖励。",
};

// Five job-duty lines for the work history of a résumé.
inline constexpr const char* RESUME_DUTIES[] = {
    "负责核心业务系统的设计与开发，带领团队完成多个重点项目的上线。",
    "主要负责客户关系维护和新市场开拓，年度销售业绩超额完成目标。",
    "负责全盘账务处理、纳税申报及年度审计配合工作。",
    "负责招聘、培训及员工关系管理，优化了绩效考核流程。",
    "参与产品需求分析和原型设计，协调研发与测试团队推进版本迭代。",
};

// Five self-assessment sentences.
inline constexpr const char* SELF_EVALUATION[] = {
    "性格开朗，责任心强，具有较强的学习能力和抗压能力，能够快速适应新的工作环境。",
    "熟悉行业相关法律法规和业务流程，具备独立处理复杂问题的能力。",
    "善于沟通协调，注重团队合作，曾多次获得公司年度优秀员工称号。",
    "工作认真细致，执行力强，对数据敏感，擅长通过分析发现问题并提出改进方案。",
    "持有相关职业资格证书，英语可作为工作语言，能够阅读专业外文资料。",
};

// Six notes for the foot of a table; one of them states that amounts are in 人民币元.
inline constexpr const char* TABLE_NOTES[] = {
    "本表数据来源于人力资源管理系统，截止时间为上月最后一个工作日。",
    "表中信息如有错漏，请于三个工作日内与制表人核对更正。",
    "本表涉及员工个人信息，仅供内部核对使用，严禁截图外传或用于其他用途。",
    "新入职及离职人员的信息将在下月统一更新。",
    "金额单位为人民币元，已扣除个人应缴社会保险、住房公积金及个人所得税。",
    "请各部门负责人认真核对本部门人员信息，确认无误后签字交回。",
};

// Five openings, each ending in a space after its full stop, so a following sentence can be joined
// on without a separator.
inline constexpr const char* EN_OPENING[] = {
    "Thank you for your prompt reply regarding the outstanding invoice. ",
    "Please find attached the signed copy of the agreement for your records. ",
    "As discussed in our call last week, the payment will be made in two instalments. ",
    "Our legal team has reviewed the draft and has a few minor comments. ",
    "I am writing to follow up on the shipment that was scheduled for the end of this month. ",
};

// Four closings that end at the full stop with no trailing space, unlike the openings.
inline constexpr const char* EN_CLOSING[] = {
    "We would appreciate it if you could confirm the delivery schedule at your earliest convenience.",
    "Should you have any questions, please do not hesitate to contact me.",
    "We look forward to continuing our cooperation.",
    "Kindly acknowledge receipt of this email.",
};

}  // namespace quorl::bench::tables
