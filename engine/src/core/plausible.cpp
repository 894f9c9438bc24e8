// The plausibility filter of span resolution: recognises person, address and organisation candidates
// that are no entity (titles, form labels, counts, generic or internal bodies, bare administrative
// names) from their own text and a few chars around them. The tests of each kind run in a fixed order
// and the first that decides ends the call.
#include <algorithm>
#include <ranges>
#include <array>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "narrow.h"
#include "resolve_steps.h"
#include "quorl/resolve.h"
#include "detect/detectors.h"
#include "detect/vocabulary.h"
#include "detect/wordtests.h"

namespace quorl {
namespace {

// Names of national political leaders. No verified list is at hand, so both lists stay empty and the
// leader test decides nothing; fill them (three-char names and the one two-char name rejected
// outright in the first, the title-dependent two-char names in the second) from certain public data.
constexpr std::array<std::string_view, 0> LEADERS_ALWAYS{};
constexpr std::array<std::string_view, 0> LEADERS_WITH_TITLE{};

template <class List>
bool contains_any(std::string_view s, const List& list) {
    return std::ranges::any_of(list, [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
}

template <class List>
bool ends_with_any(std::string_view s, const List& list) {
    return std::ranges::any_of(list, [&](std::string_view w) { return s.ends_with(w); });
}

using chars::in_set;
bool in_set(std::optional<char32_t> c, std::u32string_view set) { return c && in_set(*c, set); }

// One candidate with what the tests read around it.
struct Candidate {
    const Span& span;
    const CharText& text;
    std::span<const char32_t> chars;  // the candidate's own chars
    std::string name;                 // its text
    std::size_t cjk = 0;              // chars in U+4E00..U+9FFF
    std::optional<char32_t> prev;     // the char before it
    std::optional<char32_t> next;     // the char after it

    Candidate(const Span& s, const CharText& t)
        : span(s), text(t), chars(t.chars.data() + s.start, s.end - s.start),
          name(utf8::encode(t.chars.data() + s.start, t.chars.data() + s.end)) {
        cjk = static_cast<std::size_t>(std::ranges::count_if(chars, chars::is_cjk));
        if (s.start > 0) prev = t.chars[s.start - 1];
        if (s.end < t.size()) next = t.chars[s.end];
    }

    std::size_t count() const { return chars.size(); }
    // The text of the chars [from, to) of the whole text, clamped to it.
    std::string around(std::size_t from, std::size_t to) const {
        to = std::min(to, text.size());
        from = std::min(from, to);
        return utf8::encode(text.chars.data() + from, text.chars.data() + to);
    }
    std::string before(std::size_t n) const { return around(span.start >= n ? span.start - n : 0, span.start); }
};

// --- Person ---

// Words that stand where a name would and that no pass should take for one, by what they are:
// - a word of a person's part, post or relation, also spread out with blanks as forms align labels
//   (承租人, 秘  书, 长女, 岳母);
// - a card's or a copy's tier or colour (金卡, 普卡, 钻石卡, 红联, 白联);
// - a vaccine called by its diseases (百白破), a word that ends like a vaccine, a record or a form (卡介苗, 通讯录,
// 花名册, 考勤, 签到表) with no surname before it
//   that is no common word;
// - the work a tradesman does (安装, 维修) and what a group chat does together (接龙, 团购);
// - a loanword of things and events that begins with a surname char (马拉松, 沙发).
// Returns false for such a word.
bool not_a_name(const Candidate& c) {
    // Read in simplified chars: a form of Hong Kong or Taiwan writes its words in traditional ones (申請人).
    std::u32string own;
    for (char32_t ch : c.chars)
        if (!chars::is_white_space(ch)) own.push_back(simplified_of(ch));
    if (rules::is_person_word(own)) return false;
    // A role described by the words before 人 or a person word (奠仪人, 退休教师同仁, 肯尼亚留学生): no
    // surname starts it, and a name of five chars or more holds a dot.
    static constexpr std::u32string_view GROUPS[] = {U"同仁", U"同事", U"同学", U"学生", U"职工", U"员工", U"家属"};
    const auto ends_with_person_word = [&] {
        const std::u32string_view w(own);
        return rules::is_person_word(w.substr(w.size() - 2)) || rules::is_person_word(w.substr(w.size() - 3)) ||
               std::ranges::any_of(GROUPS, [&](std::u32string_view g) { return w.ends_with(g); });
    };
    if (own.size() >= 3 && rules::leading_surname(own) == 0 &&
        (own.back() == U'人' || (own.size() >= 5 && ends_with_person_word())))
        return false;
    // A banquet or a station (谢师宴, 乐坡站): a name of three chars or more never ends so.
    if (own.size() >= 3 && in_set(own.back(), U"宴站")) return false;
    if (own.size() >= 2 && in_set(own.back(), U"卡联") &&
        std::ranges::all_of(own.substr(0, own.size() - 1),
                            [](char32_t ch) { return in_set(ch, U"金银铜铂钻石普通白黑红黄蓝绿紫橙灰粉至尊贵宾"); }))
        return false;
    const char32_t first = own.empty() ? U' ' : own.front();
    const bool clear_surname =
        rules::leading_surname(own) == 2 || rules::is_clear_surname(first) || rules::is_common_surname(first);
    if (own.size() >= 2 && in_set(own.back(), U"苗录册簿勤表单") && !clear_surname) return false;
    // The work a tradesman comes to do, before his title or as a service's name (安装师傅, 维修服务).
    static constexpr std::u32string_view SERVICES[] = {U"安装", U"维修", U"保养", U"送货", U"配送", U"搬家", U"清洗",
                                                       U"开锁", U"检修", U"装修", U"上门", U"售后", U"包工", U"包料",
                                                       // what a group chat does together
                                                       U"接龙", U"团购", U"拼团", U"跟团", U"开团", U"群聊"};
    if (std::ranges::find(SERVICES, std::u32string_view(own)) != std::end(SERVICES)) return false;
    // Vaccines called by the diseases they guard against (百白破, 麻腮风, 乙脑).
    static constexpr std::u32string_view VACCINES[] = {U"百白破", U"白百破", U"白破", U"麻腮风", U"麻风", U"乙脑",
                                                       U"流脑",   U"甲肝",   U"乙肝", U"水痘",   U"脊灰"};
    if (std::ranges::find(VACCINES, std::u32string_view(own)) != std::end(VACCINES)) return false;
    static constexpr std::u32string_view LOANWORDS[] = {U"马拉松", U"马赛克", U"马卡龙", U"高尔夫", U"沙拉",
                                                        U"沙发",   U"巴士",   U"吉他",   U"尼龙",   U"康乃馨"};
    return std::ranges::none_of(LOANWORDS, [&](std::u32string_view w) {
        return std::u32string_view(own) == w || (w.size() >= 3 && std::u32string_view(own).starts_with(w));
    });
}

// Whether a recogniser's person is a thing by the words around it: goods after a count and a measure word
// (两盒布洛芬, 3瓶碘伏), a car's model after its maker (大众帕萨特, 丰田卡罗拉), an eponym before 氏 (乳酸林格氏液),
// or the first chars of a medicine's name that runs on into its form (阿托伐他汀钙片).
bool names_a_thing(const Candidate& c, std::u32string_view own) {
    const std::size_t s = c.span.start;
    const auto& t = c.text.chars;
    if (s >= 2 && in_set(t[s - 1], U"盒瓶袋包支粒箱罐桶件条双套斤片贴") &&
        in_set(t[s - 2], U"一二两三四五六七八九十几半0123456789０１２３４５６７８９"))
        return true;
    static constexpr std::u32string_view CAR_MAKERS[] = {
        U"大众", U"丰田",   U"本田",   U"日产",     U"别克",     U"雪佛兰", U"福特", U"现代",
        U"起亚", U"奥迪",   U"宝马",   U"奔驰",     U"比亚迪",   U"吉利",   U"长安", U"哈弗",
        U"五菱", U"马自达", U"斯柯达", U"雪铁龙",   U"标致",     U"荣威",   U"红旗", U"奇瑞",
        U"传祺", U"领克",   U"沃尔沃", U"凯迪拉克", U"雷克萨斯", U"三菱",   U"铃木"};
    const std::u32string_view before(t.data(), s);
    if (std::ranges::any_of(CAR_MAKERS, [&](std::u32string_view m) { return before.ends_with(m); })) return true;
    const std::u32string_view after(t.data() + c.span.end, c.text.size() - c.span.end);
    if (own.size() >= 2 && after.size() >= 2 && after[0] == U'氏' && chars::is_cjk(after[1])) return true;
    if (rules::leading_surname(own) > 0) return false;
    // The run of Chinese chars after it, with no function char (阿芳的照片 is a sentence's words).
    std::size_t k = 0;
    while (k < after.size() && k < 7 && chars::is_cjk(after[k]) && !in_set(after[k], U"的了和与在是把给被向从对")) ++k;
    if (k == 7 || k == 0 || (k < after.size() && chars::is_cjk(after[k]))) return false;
    const std::u32string_view run = after.substr(0, k);
    // A common word that ends in 片 (照片, 名片, 芯片) is no medicine's form.
    if (run.size() >= 2 && run.back() == U'片' && in_set(run[run.size() - 2], U"照图名卡影芯唱刀切相")) return false;
    static constexpr std::u32string_view FORMS[] = {U"片",   U"胶囊",   U"注射液", U"颗粒", U"口服液", U"软膏",
                                                    U"乳膏", U"滴眼液", U"丸",     U"栓",   U"喷雾剂", U"混悬液"};
    return std::ranges::any_of(FORMS, [&](std::u32string_view f) { return run.size() > f.size() && run.ends_with(f); });
}

bool plausible_person(const Candidate& c) {
    static constexpr std::string_view LABEL_WORDS[] = {
        "身份证",
        "住院号",
        "病历号",
        "门诊号",
        "日期",
        "证件",
        "学号",
        "工号",
        "班级",
        "方式",
        "所在",
        "住址",
        "地址",
        "电话",
        "号码",
        "籍贯",
        "户口",
        "入学",
        "毕业",
        "职务",
        "职称",
        "性别",
        "民族",
        "班主任",
        "辅导员",
        "权利",
        "主治",
        "护士",
        "家长",
        "患者",
        // The words of a seal or a signature: the place of a name on a form, never one.
        "盖章",
        "签字",
        "签名",
        "签章",
        "公章",
        "印章",
        "手印",
        "捺印",
    };
    // What a word before it names when it is a product's or a document's name (阿莫西林胶囊, 普通护照,
    // 卡杜拉水洗生豆): a form of a medicine, a kind of passport or visa, a brand's mark or a kind of goods.
    static constexpr std::u32string_view KIND_WORDS[] = {
        U"胶囊", U"注射液", U"颗粒", U"口服液", U"口服溶液", U"软膏", U"乳膏", U"滴眼液", U"缓释片", U"肠溶片",
        U"分散片", U"冲剂", U"糖浆", U"凝胶", U"喷雾剂", U"粉雾剂", U"气雾剂", U"吸入剂", U"混悬液", U"滴丸", U"咀嚼片",
        U"泡腾片", U"贴剂", U"护照", U"签证",
        // goods: a brand's mark, a coffee's process
        U"牌", U"水洗", U"日晒", U"生豆"};
    // What follows a person's or a place's name when the name only qualifies a term of science or a kind
    // of produce (拉曼光谱, 多普勒效应, 赣南脐橙, 五常大米): the name stands for the kind, not for anyone.
    static constexpr std::u32string_view TERM_HEADS[] = {
        U"光谱", U"效应", U"散射", U"定律", U"定理", U"方程", U"算法", U"常数", U"分布", U"检验", U"综合征", U"疫苗",
        U"脐橙", U"蜜柚", U"大米", U"香米", U"贡米", U"苹果", U"蜜桔", U"柑橘", U"红茶", U"绿茶", U"茶叶",   U"特产"};
    // How a medicine is taken, between its name and its form (布地奈德福莫特罗吸入粉雾剂).
    static constexpr std::u32string_view ROUTES[] = {U"吸入", U"口服", U"外用"};
    // Words that stand where a name would and that the recogniser reads as one: the subjects of a school
    // report's rows (道德与法治, 体育), the roles in a household, a wedding, a building or a firm (户主,
    // 新郎, 楼栋长, 高管), and what a roster's or a sign-in sheet's status cell holds (请假, 代签, 匿名).
    static constexpr std::u32string_view NO_NAMES[] = {
        U"语文", U"数学", U"英语", U"物理", U"化学", U"生物", U"历史",   U"地理",   U"政治",   U"道德",  U"品德",
        U"体育", U"音乐", U"美术", U"科学", U"信息", U"劳动", U"书法",   U"户主",   U"新郎",   U"新娘",  U"伴郎",
        U"伴娘", U"高管", U"楼长", U"正常", U"请假", U"病假", U"事假",   U"代签",   U"补签",   U"匿名",  U"缺席",
        U"迟到", U"早退", U"旷工", U"未到", U"已到", U"出勤", U"网格员", U"网格长", U"楼栋长", U"单元长"};

    if (resolve_steps::is_leader_name(resolve_steps::national_leaders(), c.span, c.text, c.name)) return false;
    // The parties of a contract by their role (乙方, 买方): the place of a name, which the recogniser
    // now and then reads as one.
    static constexpr std::string_view PARTY_WORDS[] = {"甲方", "乙方", "丙方", "丁方", "买方",   "卖方",  "需方",
                                                       "供方", "双方", "对方", "各方", "出租方", "承租方"};
    if (contains_any(c.name, LABEL_WORDS)) return false;
    if (c.span.source != Source::User && is_one_of(c.name, PARTY_WORDS)) return false;
    if (c.span.source == Source::User) return true;
    // A job word (门卫, 普工) stands where a name would, in a form's row or before a name.
    const std::u32string_view own(c.chars.data(), c.chars.size());
    if (rules::is_job_word(own) || std::ranges::find(NO_NAMES, own) != std::end(NO_NAMES)) return false;
    if (!not_a_name(c)) return false;
    if (c.span.source == Source::Ner) {
        if (names_a_thing(c, own) || is_public_platform(c.name)) return false;
        const std::u32string_view after(c.text.chars.data() + c.span.end, c.text.size() - c.span.end);
        std::u32string_view form = after;
        for (std::u32string_view route : ROUTES)
            if (form.starts_with(route)) form.remove_prefix(route.size());
        if (std::ranges::any_of(KIND_WORDS,
                                [&](std::u32string_view w) { return after.starts_with(w) || form.starts_with(w); }))
            return false;
        const bool surname_first = rules::leading_surname(own) > 0;
        if (!surname_first &&
            std::ranges::any_of(TERM_HEADS, [&](std::u32string_view w) { return after.starts_with(w); }))
            return false;
        // A car's make right before its plate (白色比亚迪粤A·7K3M9).
        if (!surname_first && after.size() >= 2 && in_set(after[0], rules::docs::PROVINCE_ABBRS) &&
            chars::is_ascii_upper(after[1]))
            return false;
        // The first word of an estate's name (锦绣华庭3期业主群, 翠湖花园): an estate word follows it.
        static constexpr std::u32string_view ESTATE_WORDS[] = {U"华庭", U"花园", U"小区", U"家园", U"公寓", U"名邸",
                                                               U"山庄", U"新村", U"雅苑", U"嘉园", U"华府", U"府邸"};
        if (rules::leading_surname(std::u32string_view(c.chars.data(), c.chars.size())) == 0 &&
            std::ranges::any_of(ESTATE_WORDS, [&](std::u32string_view w) { return after.starts_with(w); }))
            return false;
        // Two chars that are a word no name starts with (周四, 成绩): the recogniser read the word as a name.
        if (c.count() == 2) {
            const std::array<char32_t, 2> word{simplified_of(c.chars[0]), simplified_of(c.chars[1])};
            if (rules::starts_with_name_stop_word(word.data(), word.data() + 2)) return false;
        }
        // Chars inside a medicine's name, a dose right after it (替格瑞洛90mg, 替格瑞洛 90mg): a Chinese
        // char before it, then up to three more, blanks, and the dose's digits and unit.
        if (c.prev && chars::is_cjk(*c.prev) &&
            rules::leading_surname(std::u32string_view(c.chars.data(), c.chars.size())) == 0) {
            std::size_t k = 0;
            while (k < after.size() && k < 3 && chars::is_cjk(after[k])) ++k;
            while (k < after.size() && after[k] == U' ') ++k;  // 替格瑞洛 90mg
            const std::size_t digits = k;
            while (k < after.size() && (chars::is_ascii_digit(after[k]) || after[k] == U'.')) ++k;
            if (k > digits && k < after.size() && in_set(after[k], U"mgμuI毫微克片粒支")) return false;
        }
    }
    // A fee or a payment the recogniser reads as a name (加盟费, 物业费, 首付款): a name never ends so
    // unless its first char is a surname.
    // So does a fund of three chars or more (功德金, 保证金).
    if (c.span.source == Source::Ner && c.count() >= 2 &&
        (in_set(c.chars.back(), U"费税款") || (c.count() >= 3 && c.chars.back() == U'金')) &&
        (rules::leading_surname(std::u32string_view(c.chars.data(), c.chars.size())) == 0 ||
         rules::starts_with_name_stop_word(c.chars.data(), c.chars.data() + c.chars.size())))
        return false;
    const bool all_ascii = std::ranges::all_of(c.name, [](char b) { return static_cast<unsigned char>(b) < 0x80; });
    if (all_ascii && english_non_name(c.name, c.span.source)) return false;
    if (c.span.source != Source::Ner || c.cjk >= 2) return true;
    return std::ranges::any_of(c.chars, chars::is_ascii_alpha);
}

// --- Address ---

// Whether administrative names go below a city: a county, a banner, a district of a city, a town or a
// street office (平遥县, 朝阳区, 古陶镇); an autonomous region (广西壮族自治区) or a prefecture (地区) does not.
bool below_a_city(std::string_view name) {
    static constexpr std::string_view FINER[] = {"县", "旗", "镇", "乡", "街道"};
    if (contains_any(name, FINER)) return true;
    for (std::size_t p = name.find("区"); p != std::string_view::npos; p = name.find("区", p + 1)) {
        const std::string_view before = name.substr(0, p);
        if (!before.ends_with("自治") && !before.ends_with("地")) return true;
    }
    return false;
}

bool plausible_address(const Candidate& c) {
    static constexpr std::string_view TITLE_WORDS[] = {"指引", "规则", "办法", "规定", "条例", "准则", "细则",
                                                       "通知", "意见", "决定", "公告", "合同", "协议", "方案"};
    static constexpr std::string_view TRAFFIC_WORDS[] = {"高速", "国道", "省道",   "公路",   "线",
                                                         "段",   "通道", "服务区", "交调站", "枢纽"};
    static constexpr std::string_view STREET_WORDS[] = {"街",   "号",   "楼", "室", "栋", "幢", "单元", "村",
                                                        "小区", "街道", "镇", "乡", "弄", "巷", "组"};
    static constexpr std::string_view RESIDENCE_LABELS[] = {
        "户口所在地",
        "户籍所在地",
        "户籍地址",
        "户籍地",
        "现住址",
        "现居住地",
        "家庭住址",
        "家庭地址",
        "通讯地址",
        "通信地址",
        "联系地址",
        "居住地址",
        "经常居住地",
        "住所地",
        "住址",
        "户籍",
        // Where a household moves from or to (户口迁移).
        "迁出地",
        "迁入地",
        "迁出地址",
        "迁入地址",
    };
    // Where a person was born or comes from: a province and a city after it name a region (籍贯：河南省洛阳市),
    // which tells little about anyone; a county or anything finer is as telling as an address.
    static constexpr std::string_view BIRTHPLACE_LABELS[] = {"籍贯", "出生地", "原籍"};
    static constexpr std::string_view ROOMS[] = {"会议室", "办公室", "会客室", "接待室", "报告厅", "会议厅"};
    static constexpr std::string_view PLACE_WORDS[] = {
        "路", "街", "道", "巷", "弄", "村",   "号",   "楼",   "室",   "栋",   "幢",   "座",   "组",
        "院", "镇", "乡", "屯", "苑", "小区", "大厦", "广场", "花园", "公寓", "社区", "胡同",
    };
    // 家园 ends many estates' names (翠湖家园), which the estate pass finds.
    static constexpr std::string_view PLACE_TAILS[] = {"城",   "广场", "商场", "中心", "公园",
                                                       "大厦", "花园", "天地", "家园"};
    static_assert(std::size(STREET_WORDS) == 15 && std::size(RESIDENCE_LABELS) == 20 && std::size(PLACE_WORDS) == 25);

    const Source source = c.span.source;
    // A document title in book-title marks: 《…管理办法》.
    if (source != Source::User && c.prev == U'《' && contains_any(c.name, TITLE_WORDS)) return false;

    if (source == Source::Ner) {
        if (c.count() < 3) return false;
        // A verb or a preposition before the generic place word of a sentence (报社区, 回小区, 到村委):
        // where one goes or reports to, no place of one's own.
        static constexpr std::string_view SHARED_PLACES[] = {"社区", "小区", "街道", "村委", "村里", "镇上"};
        if (c.count() == 3 && in_set(c.chars[0], U"报到去回进出经向往至在从") &&
            is_one_of(c.around(c.span.start + 1, c.span.end), SHARED_PLACES))
            return false;
        if (contains_any(c.name, TRAFFIC_WORDS)) {
            std::string road = c.name;
            for (std::size_t p; (p = road.find("公路")) != std::string::npos;)
                road.erase(p, std::string_view("公路").size());
            if (road.find("路") == std::string::npos && !contains_any(c.name, STREET_WORDS)) return false;
        }
    }

    // After a residence label ("家庭住址：") even a bare province and city is the person's address.
    std::string label = c.before(8);
    while (!label.empty()) {
        std::string_view l = label;
        if (l.ends_with('\t') || l.ends_with(' ') || l.ends_with(':')) {
            label.pop_back();
        } else if (l.ends_with("：") || l.ends_with("\u3000")) {
            label.resize(label.size() - 3);
        } else {
            break;
        }
    }
    // A form spreads a two-char label with blanks to line it up (籍　　贯).
    for (std::size_t p; (p = label.find("\u3000")) != std::string::npos;) label.erase(p, 3);
    std::erase(label, ' ');
    if (ends_with_any(label, RESIDENCE_LABELS)) return true;
    if (ends_with_any(label, BIRTHPLACE_LABELS)) return !is_admin_only(c.name) || below_a_city(c.name);

    if (is_admin_only(c.name)) return false;
    if (c.count() == 3 && is_one_of(c.name, ROOMS)) return false;
    // The label of a number (航班号, 证件号, 工资卡号): 号 with no numeral anywhere before it.
    if (source != Source::User && c.name.ends_with("号") && std::ranges::none_of(c.chars, [](char32_t ch) {
            return chars::is_ascii_digit(ch) || in_set(ch, U"一二三四五六七八九十百零〇甲乙丙丁");
        }))
        return false;
    // A room on a floor of the building where one works (12楼报告厅, B1层多功能厅, 3F会议室): no street,
    // no house, nobody's address.
    if (const auto room = std::ranges::find_if(
            MEETING_ROOMS,
            [&](std::u32string_view w) { return std::u32string_view(c.chars.data(), c.chars.size()).ends_with(w); });
        room != MEETING_ROOMS.end()) {
        const std::size_t floor_end = c.count() - room->size();
        // The building may be named as the writer's own body's (公司总部12楼报告厅).
        static constexpr std::u32string_view OWN_BODIES[] = {U"公司总部", U"集团总部", U"本公司", U"公司",
                                                             U"总部",     U"我司",     U"单位",   U"本部"};
        const std::u32string_view own(c.chars.data(), floor_end);
        std::size_t k = 0;
        for (std::u32string_view w : OWN_BODIES)
            if (own.starts_with(w)) {
                k = w.size();
                break;
            }
        const std::size_t first = k;
        while (k < floor_end && chars::is_ascii_alnum(c.chars[k])) ++k;
        if (k > first && k + 1 == floor_end && in_set(c.chars[k], U"楼层")) return false;
        if (k > first && k == floor_end && c.chars[k - 1] == U'F') return false;
    }
    if (std::ranges::any_of(c.chars, chars::is_ascii_digit)) return true;
    // A park, a scenic area, a square or a quarter with no street, number or building in it (黔灵山公园,
    // 华光新村片区, 科学城公园): a place people meet at or pass, not where someone lives or works.
    static constexpr std::string_view AREA_ENDS[] = {"公园", "片区", "景区", "商圈", "古镇", "步行街", "广场"};
    static constexpr std::string_view STREET_PARTS[] = {"路", "街", "巷", "弄", "号", "楼", "栋", "幢", "单元", "室"};
    if (ends_with_any(c.name, AREA_ENDS) && !contains_any(c.name, STREET_PARTS)) return false;
    if (contains_any(c.name, PLACE_WORDS)) return true;
    return ends_with_any(c.name, PLACE_TAILS) && c.count() >= 3;
}

// --- Organisation ---

bool is_generic_or_national(std::string_view s) {
    // Asked several times for every organisation candidate: one hash look-up instead of two list walks.
    static const std::unordered_set<std::string_view> words = [] {
        std::unordered_set<std::string_view> w(GENERIC_CORES.begin(), GENERIC_CORES.end());
        w.insert(NATIONAL_BODIES.begin(), NATIONAL_BODIES.end());
        return w;
    }();
    return words.contains(s);
}

bool is_description_text(std::string_view s) {
    const std::vector<char32_t> cs = utf8::decode(s);
    return orgs::is_description(std::u32string_view(cs.data(), cs.size()));
}

// The shape test: times of day, count phrases ("三家公司") and fragments of a generic or national body
// that a char or two before or up to three chars after would complete ("国务" before "院"), or of a
// department of one's own organisation that a char or two before would complete (资源部 and 力资源部 of
// "人力资源部", 服务部 of "客户服务部": a name cut inside its first word).
bool org_shape_ok(const Candidate& c) {
    static constexpr std::string_view TIMES_OF_DAY[] = {"上午", "下午", "中午", "晚上", "早上", "凌晨", "傍晚"};
    if (contains_any(c.name, TIMES_OF_DAY)) return false;
    if (c.count() >= 2 && in_set(c.chars[0], U"一二三四五六七八九十两几每") && in_set(c.chars[1], U"份名位个所家座"))
        return false;

    std::vector<char32_t> following;
    for (std::size_t i = c.span.end; i < c.text.size() && following.size() < 3; ++i)
        if (!chars::is_white_space(c.text.chars[i])) following.push_back(c.text.chars[i]);
    for (std::size_t k = 0; k <= std::min<std::size_t>(c.span.start, 2); ++k) {
        std::string cand = c.around(c.span.start - k, c.span.start) + c.name;
        // A kind of body cut after its first char or two (甲医院 of 三甲医院) too.
        if (k > 0 && (is_generic_or_national(cand) || internal_department(cand) || is_description_text(cand)))
            return false;
        for (char32_t f : following) {
            utf8::append(cand, f);
            if (is_generic_or_national(cand) || (k > 0 && internal_department(cand))) return false;
        }
    }
    return true;
}

// A relative reference ("贵公司", "关联企业") in the window around the candidate that covers its end
// and starts no later than 4 chars into it.
bool is_relative_reference(const Candidate& c) {
    static constexpr std::u32string_view REFERENCE_WORDS[] = {U"贵公司",   U"贵司",       U"贵单位",
                                                              U"关联公司", U"关联企业",   U"控股公司",
                                                              U"附属公司", U"第三方公司", U"第三方机构"};
    const auto& t = c.text.chars;
    const std::size_t from = c.span.start >= 8 ? c.span.start - 8 : 0;
    const std::size_t to = std::min(c.span.end + 8, t.size());
    for (std::u32string_view w : REFERENCE_WORDS) {
        for (std::size_t p = from; p + w.size() <= to; ++p) {
            if (!std::equal(w.begin(), w.end(), t.begin() + static_cast<std::ptrdiff_t>(p))) continue;
            if (p <= c.span.start + 4 && p < c.span.end && p + w.size() >= c.span.end) return true;
        }
    }
    return false;
}

// Whether every bracket a candidate opens is closed within it: a name holds both of a pair or neither
// (邻桌一名男子（后经派出所 is a sentence's words up to a body, 王静（销售部 a name and the note after it).
bool brackets_pair_up(std::span<const char32_t> chars) {
    int round = 0;
    for (char32_t ch : chars) {
        if (ch == U'（' || ch == U'(') ++round;
        if ((ch == U'）' || ch == U')') && round > 0) --round;
    }
    return round == 0;
}

// Whether a candidate names a place or a brand rather than a body: a square, a park, an old town or a
// scenic area (万达广场, 惠山古镇 — the places of a delivery zone or a meeting), or a maker's name right before
// a product's model or word or a car's plate (华为Mate 60, 小米手机, 比亚迪粤A…: the brand of a thing, not the
// party to anything).
bool names_a_place_or_a_brand(const Candidate& c) {
    static constexpr std::string_view PLACE_ENDS[] = {"广场", "公园", "古镇", "景区", "步行街", "商圈", "片区"};
    if (ends_with_any(c.name, PLACE_ENDS) || c.name.ends_with("牌")) return true;  // 比亚迪牌: a make
    // One read a char short of its place word (惠山古镇片 of 惠山古镇片区).
    if (c.next && ends_with_any(c.name + utf8::encode(*c.next), PLACE_ENDS)) return true;
    if (c.count() > 4 || !c.next) return false;
    if (chars::is_ascii_alpha(*c.next)) return true;
    // A make before the model code of its vehicle or product, a blank between (比亚迪 BYD7005…).
    if (*c.next == U' ' && c.span.end + 2 < c.text.size() && chars::is_ascii_upper(c.text.chars[c.span.end + 1]) &&
        chars::is_ascii_upper(c.text.chars[c.span.end + 2]))
        return true;
    static constexpr std::u32string_view PRODUCT_WORDS[] = {U"手机", U"电脑", U"笔记本", U"平板", U"耳机",
                                                            U"手表", U"电视", U"冰箱",   U"空调", U"牌"};
    const std::u32string_view after(c.text.chars.data() + c.span.end, c.text.size() - c.span.end);
    // A car's make right before its plate (白色比亚迪粤A·7K3M9).
    if (after.size() >= 2 && in_set(after[0], rules::docs::PROVINCE_ABBRS) && chars::is_ascii_upper(after[1]))
        return true;
    return std::ranges::any_of(PRODUCT_WORDS, [&](std::u32string_view w) { return after.starts_with(w); });
}

// Whether a short organisation of the recogniser (three chars at most) is a word of a form or a résumé
// rather than a name: a subject of study (会计学, 新闻学: no 大学 or 中学), a document, a tax or a fee
// (登记表, 执业证, 纳税), or a bank word cut before its 行 (开户银 of 开户银行, 乙方银 of 乙方银行卡).
bool is_recognised_fragment(const Candidate& c) {
    const std::size_t cnt = c.count();
    if (cnt > 3) return false;
    const char32_t last = c.chars.back();
    if (last == U'学' && (cnt < 2 || !in_set(c.chars[cnt - 2], U"大中小"))) return true;
    if (in_set(last, U"表证单税费")) return true;
    return last == U'银' && c.next == U'行';
}

// The further tests for organisations of the recogniser, which over-generates short and bare words.
bool plausible_recogniser_org(const Candidate& c) {
    const std::size_t cnt = c.count();
    const char32_t p = c.prev.value_or(U' ');
    const char32_t last = c.chars.back();
    bool suffix_test = cnt < 7;
    if (p != U'、' && cnt < 3 && c.next != U'、') {
        if (!in_set(p, U"在从去到给跟和与找向被让是用")) return false;
        suffix_test = true;
    }
    if (suffix_test && in_set(last, U"市省县区镇乡村")) return false;
    if (std::ranges::all_of(c.chars, [](char32_t ch) { return in_set(ch, U"一二三四五六七八九十百千万零两"); }))
        return false;
    auto ordinal =
        std::ranges::find_if(c.chars, [](char32_t ch) { return !in_set(ch, U"第一二三四五六七八九十百零"); });
    if (std::ranges::equal(std::ranges::subrange(ordinal, c.chars.end()), std::u32string_view(U"法庭"))) return false;
    if (c.cjk < 2) return false;
    if (c.name.ends_with("警方")) return false;
    if (chars::is_ascii_digit(c.chars[0])) return false;
    if (p == U'以' && (c.chars[0] == U'上' || c.chars[0] == U'下')) return false;
    if (in_set(last, U"的基快")) return false;
    if (orgs::ends_as_no_body(std::u32string_view(c.chars.data(), c.chars.size()))) return false;
    // A piece of one char beside a blank (检 团, 屋 / 大学城): chars of a heading or a table, no name.
    for (std::size_t i = 0; i < cnt; ++i) {
        if (!chars::is_white_space(c.chars[i])) continue;
        const bool lone_before = i == 1 || (i >= 2 && !chars::is_cjk(c.chars[i - 2]));
        const bool lone_after = i + 2 == cnt || (i + 2 < cnt && !chars::is_cjk(c.chars[i + 2]));
        if ((i >= 1 && chars::is_cjk(c.chars[i - 1]) && lone_before) ||
            (i + 1 < cnt && chars::is_cjk(c.chars[i + 1]) && lone_after))
            return false;
    }
    // The name of a hall before its hall word (三楼金兰厅): a room of a hotel, no body.
    if (cnt == 2 && c.next == U'厅') return false;
    return !is_recognised_fragment(c);
}

bool plausible_org(const Candidate& c) {
    static constexpr std::string_view VAGUE_WORDS[] = {"以上", "以下", "有关", "相关", "各级", "所属"};
    static constexpr std::string_view ROLE_BODIES[] = {"公诉机关", "审判机关", "侦查机关", "行政机关",
                                                       "执法机关", "发证机关", "登记机关"};
    static constexpr std::string_view GLUED_WORDS[] = {"组织", "中心", "支付", "公司", "部署", "部门", "集团",
                                                       "学习", "服务", "管理", "处理", "团购", "行驶", "行使",
                                                       "行为", "处所", "信息", "所在", "所有", "交易"};
    static constexpr std::string_view BODY_ANCHORS[] = {"省",   "市",   "区",   "县",   "“",    "「",  "大学",
                                                        "学院", "公司", "集团", "医院", "银行", "法院"};
    static constexpr std::string_view REPUBLIC = "中华人民共和国";

    const Source source = c.span.source;
    if (source != Source::User && !org_shape_ok(c)) return false;
    if (source != Source::User && (!brackets_pair_up(c.chars) || names_a_place_or_a_brand(c))) return false;
    if (contains_any(c.name, VAGUE_WORDS)) return false;
    if (is_one_of(c.name, ROLE_BODIES)) return false;
    if (source != Source::User && orgs::is_suffix_word(std::u32string_view(c.chars.data(), c.chars.size())))
        return false;
    // Only a category and a body word (调解委员会, 科技公司, 社区医院), whichever pass found it: a kind of
    // body, no name of one (a line joined to the next can leave one behind after a person's name).
    if (source != Source::User && orgs::is_description(std::u32string_view(c.chars.data(), c.chars.size())))
        return false;
    if (c.count() >= 2 && REPUBLIC.find(c.name) != std::string_view::npos) return false;
    if (is_relative_reference(c)) return false;
    // The polite "your" before a body word (贵厂, 贵院, 贵校, 贵行): the letter's reader, not a name.
    static constexpr std::u32string_view BODY_AFTER_YOUR = U"厂院校行所店社局会部处司方中";
    if (c.chars[0] == U'贵' && c.count() >= 2 && c.count() <= 3 && in_set(c.chars[1], BODY_AFTER_YOUR)) return false;
    // Premises, not a body: a shop unit (沿街商铺, 临街店铺) is let or sold; its trader has a name of its own.
    static constexpr std::string_view PREMISES[] = {"商铺", "店铺", "铺面", "门面"};
    if (source != Source::User && ends_with_any(c.name, PREMISES)) return false;
    if (c.name.ends_with("中心") && c.next == U'组') return false;
    // An office named only by the city or the region it is in, after the firm it belongs to or not
    // (上海办公室, 贵司天津办公室, 华南办事处): one of a firm's sites, no body of its own.
    if (source != Source::User && (c.name.ends_with("办公室") || c.name.ends_with("办事处"))) {
        static constexpr std::u32string_view REGIONS[] = {U"华东", U"华南", U"华北", U"华中",
                                                          U"西南", U"西北", U"东北"};
        std::u32string_view head(c.chars.data(), c.count() - 3);
        if (std::ranges::find(REGIONS, head) != std::end(REGIONS)) return false;
        for (std::u32string_view firm : {U"贵公司", U"贵司", U"我司", U"本公司", U"公司"})
            if (head.starts_with(firm)) {
                head.remove_prefix(firm.size());
                break;
            }
        if (!head.empty() && head.size() <= 3 && rules::addresses::is_divisions(head)) return false;
    }
    // Joined over a line break, a generic body of one's own after it (…积极分子⏎经支部委员会) with no
    // body's name before it: the lines were read as one, no name was wrapped.
    if (const auto brk = std::ranges::find(std::ranges::reverse_view(c.chars), U'\n'); brk != c.chars.rend()) {
        const auto at = static_cast<std::size_t>(c.chars.rend() - brk);  // chars up to and with the break
        const std::string after = utf8::encode(c.chars.data() + at, c.chars.data() + c.chars.size());
        const std::string before = utf8::encode(c.chars.data(), c.chars.data() + at);
        static constexpr std::string_view BODY_WORDS[] = {"公司",   "集团", "银行", "医院", "大学", "学院", "学校",
                                                          "委员会", "局",   "厅",   "院",   "所",   "中心"};
        if ((internal_department(after) || generic_org_core(after)) && !contains_any(before, BODY_WORDS)) return false;
    }
    // A person's role (部门联络员, 业务员): no body's name ends so; nor a school's class (中二班, 三年级2班).
    if (in_set(c.chars.back(), U"员者")) return false;
    if (c.chars.back() == U'班' && c.count() <= 6 &&
        std::ranges::any_of(c.chars, [](char32_t ch) { return in_set(ch, U"一二三四五六七八九十0123456789"); }))
        return false;
    // A short field label at the start of its line (修理厂：, 托管银行：, 开户行：): the name follows it.
    if (source != Source::User && c.count() <= 4 && in_set(c.next, U"：:") &&
        !std::ranges::any_of(c.chars, [](char32_t ch) { return in_set(ch, U"省市区县"); })) {
        std::size_t p = c.span.start;
        while (p > 0 && in_set(c.text.chars[p - 1], U" \t\u3000")) --p;
        if (p == 0 || c.text.chars[p - 1] == U'\n') return false;
    }
    if (source == Source::Ner && c.next) {
        std::string word = utf8::encode(c.chars.back()) + utf8::encode(*c.next);
        if (is_one_of(word, GLUED_WORDS)) return false;
    }
    const bool bare_body =
        c.name.ends_with("部门") || c.name.ends_with("机构") || (c.name.ends_with("协会") && c.count() <= 4);
    if (bare_body && !contains_any(c.name, BODY_ANCHORS)) return false;
    if (is_one_of(c.name, GENERIC_CORES)) return false;
    // A generic body's head office (公司总部): the writer's own, named by what it is.
    for (std::string_view office : {std::string_view("总部"), std::string_view("本部")})
        if (c.name.size() > office.size() && c.name.ends_with(office) &&
            is_one_of(std::string_view(c.name).substr(0, c.name.size() - office.size()), GENERIC_CORES))
            return false;
    if (in_set(c.next, U"街路巷弄") && c.count() < 5) return false;
    if (internal_department(c.name)) return false;
    if (generic_org_core(c.name)) return false;
    if (in_set(c.next, U"部处科室") && internal_department(c.name + utf8::encode(*c.next))) return false;
    // A generic body the recogniser cut before its last chars (镇民政 of 镇民政办, 居委 of 居委会).
    if (source == Source::Ner) {
        std::string longer = c.name;
        for (std::size_t p = c.span.end; p < c.text.size() && p < c.span.end + 2 && chars::is_cjk(c.text.chars[p]);
             ++p) {
            utf8::append(longer, c.text.chars[p]);
            if (generic_org_core(longer)) return false;
        }
    }
    if (source != Source::Ner) return true;
    return plausible_recogniser_org(c);
}

}  // namespace

bool plausible(const Span& span, const CharText& text) {
    if (span.start >= span.end || span.end > text.size()) return false;
    // A person, an address or an organisation that the user's own rule finds is judged as any other
    // (with the exceptions each kind's tests name): a rule that matches a bare province and city, or
    // the word 公司, finds no address or organisation. Every other kind of the user's rules stays.
    switch (span.kind) {
        case Kind::Person: return plausible_person(Candidate(span, text));
        case Kind::Address: return plausible_address(Candidate(span, text));
        case Kind::Org: return plausible_org(Candidate(span, text));
        default: return true;
    }
}

namespace resolve_steps {

const LeaderNames& national_leaders() {
    static const LeaderNames names{LEADERS_ALWAYS, LEADERS_WITH_TITLE};
    return names;
}

bool is_leader_name(const LeaderNames& leaders, const Span& span, const CharText& text, std::string_view name) {
    static constexpr std::string_view TITLES[] = {"总书记", "主席", "总理", "委员长", "书记", "同志", "常委"};
    if (is_one_of(name, leaders.always)) return true;
    if (!is_one_of(name, leaders.with_title)) return false;
    const std::size_t n = text.size();
    const std::size_t end = std::min(span.end, n);
    const std::size_t start = std::min(span.start, end);
    const std::string before =
        utf8::encode(text.chars.data() + (start >= 5 ? start - 5 : 0), text.chars.data() + start);
    const std::string after = utf8::encode(text.chars.data() + end, text.chars.data() + std::min(end + 3, n));
    return std::ranges::any_of(TITLES, [&](std::string_view t) { return before.ends_with(t) || after.starts_with(t); });
}

}  // namespace resolve_steps
}  // namespace quorl
