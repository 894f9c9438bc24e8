// The address walk (addresses_walk.h): each part is a small reader over the characters that returns
// where the part ends, or nothing; the walk tries them in a fixed order after every part it took.
#include "addresses_walk.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "addresses_lists.h"
#include "detect/span_helpers.h"
#include "quorl/utf8.h"

namespace quorl::rules::addresses {
namespace {

using Chars = std::u32string_view;
using std::size_t;

// Division words, longer ones first (街道 before 街 of a road, 自治区 before 区), also as Taiwan and Hong
// Kong write them (新營區, 彰化縣).
constexpr Chars DIVISION_WORDS[] = {U"特别行政区", U"自治区", U"自治州", U"自治县", U"街道", U"新区", U"地区",
                                    U"省",         U"市",     U"区",     U"县",     U"旗",   U"州",   U"盟",
                                    U"镇",         U"乡",     U"區",     U"縣",     U"鎮",   U"鄉"};
// Words that end like a division but name none, or name one only by what it is (小区, 市区, 全县).
constexpr Chars NOT_DIVISIONS[] = {
    U"小区", U"社区", U"园区", U"景区", U"校区", U"城区", U"市区", U"郊区", U"辖区",     U"片区",     U"学区",
    U"病区", U"展区", U"厂区", U"营区", U"山区", U"街区", U"商区", U"灾区", U"牧区",     U"林区",     U"矿区",
    U"本市", U"本区", U"本县", U"全市", U"全区", U"全县", U"全省", U"各省", U"各市",     U"各区",     U"各县",
    U"外省", U"外市", U"城市", U"都市", U"超市", U"上市", U"门市", U"夜市", U"股市",     U"楼市",     U"车市",
    U"早市", U"集市", U"该市", U"该区", U"该县", U"我市", U"我区", U"我县", U"其他地区", U"偏远地区", U"贫困地区",
    U"市區", U"城區", U"郊區", U"山區", U"本區", U"全區", U"該區", U"本縣", U"全縣",     U"該縣"};
// Words that end a division word's name but make it a place of another sort (东风路社区, 滨江工业区).
constexpr Chars NOT_DIVISION_ENDINGS[] = {U"小区",   U"社区",   U"园区",   U"校区",   U"景区",   U"片区", U"病区",
                                          U"展区",   U"厂区",   U"营区",   U"街区",   U"商区",   U"学区", U"风景区",
                                          U"度假区", U"服务区", U"生活区", U"住宅区", U"办公区", U"小區", U"社區",
                                          U"園區",   U"校區",   U"景區",   U"片區",   U"病區",   U"廠區", U"街區"};
// Zones named by what they are (开发区, 工业区): no division to start an address with (进入开发区后…);
// after a city (某某市开发区) or with a name (滨江经济开发区) they are one.
constexpr Chars UNNAMED_ZONES[] = {U"开发区", U"工业区",     U"保税区",         U"商务区",
                                   U"高新区", U"经济开发区", U"经济技术开发区", U"高新技术开发区"};
// A division word and the char after it that make another word (市场, 区域, 省份, 市委, 县长 …).
constexpr Chars WORDS_ON_DIVISIONS[] = {U"市场", U"市民", U"市值", U"市委", U"市长", U"市政", U"市级",
                                        U"区域", U"区别", U"区分", U"区间", U"区块", U"区委", U"区长",
                                        U"区级", U"區域", U"區間", U"省份", U"省委", U"省长", U"省级",
                                        U"县委", U"县长", U"县级", U"镇长", U"乡长", U"州长", U"旗下"};
// 一 and a measure word (去一趟海淀区…, 送一下朝阳区…) are the sentence's: no name starts with them.
constexpr Chars MEASURES_AFTER_ONE = U"趟下次起直些点";
bool holds_prose(Chars name) {
    if (name.size() > 1 && name[0] == U'一' && in_set(name[1], MEASURES_AFTER_ONE)) return true;
    return name.size() > 1 && name.substr(1).find_first_of(addresses::PROSE_CHARS) != Chars::npos;
}
// Chars that make a one-char name before a division or road word a count, a scope word or a pronoun
// (三县, 全市, 该路), not a name.
constexpr Chars NOT_ONE_CHAR_NAMES = U"全各本该此每某这那我你他其一二三四五六七八九十两几多数0123456789";
// Names that end a place word but make it an organisation (人民政府 of 府, 幼儿园 of 园).
constexpr Chars ORG_ENDINGS[] = {U"政府", U"幼儿园", U"公园管理处", U"党校", U"车站派出所"};
// Road words, longer ones first.
constexpr Chars ROAD_WORDS[] = {U"大道", U"大街", U"胡同", U"路", U"街", U"道", U"巷", U"弄"};
// Lanes named 里 (莲兴里, 大兴里): roads only after another part, with a name of two chars or more and
// their number, and only where no road word ends the name (三里屯路).
constexpr Chars LANE_WORDS[] = {U"里"};
// Chars before 里 that make it a word of place or distance (这里, 家里, 村里, 公里), not a lane.
constexpr Chars NOT_BEFORE_LANE = U"这那哪家心公千万百夜手村城店屋院眼嘴梦水山海地田里内外";
// What ends a crossing, longer ones first.
constexpr Chars CROSSING_WORDS[] = {U"交叉路口", U"十字路口", U"交叉口", U"交汇处", U"交会处", U"交界处", U"交接处",
                                    U"丁字口",   U"交口",     U"路口",   U"十字",   U"之间",   U"口"};
// Words between two roads of a crossing.
constexpr Chars CROSSING_LINKS = U"与和及同跟交、";
// Sides and landmark words after a place.
constexpr Chars SIDE_WORDS[] = {U"斜对面", U"正对面", U"对面", U"对过", U"旁边", U"隔壁", U"附近", U"后院",
                                U"院内",   U"楼下",   U"门口", U"后面", U"里面", U"旁",   U"内"};
constexpr Chars SIDE_ENDS[] = {U"方向", U"门口", U"侧", U"角", U"面", U"边", U"门", U"口", U"区", U"段", U"岸"};
constexpr Chars DIRECTIONS = U"东西南北";
// Named places, longer ones first where one ends another (农贸市场 before 市场).
constexpr Chars PLACE_WORDS[] = {
    U"临街商铺", U"家属院", U"家属区", U"家属楼", U"工业园区", U"商业街", U"步行街", U"美食街", U"菜鸟驿站",
    U"农贸市场", U"底商",   U"门面",   U"铺面",   U"批发市场", U"商务区", U"开发区", U"宿舍楼", U"写字楼",
    U"科技园",   U"产业园", U"菜市场", U"便利店", U"水果摊",   U"保安亭", U"小区",   U"花园",   U"大厦",
    U"广场",     U"中心",   U"公寓",   U"园区",   U"市场",     U"商厦",   U"商场",   U"驿站",   U"宿舍",
    U"大院",     U"新村",   U"社区",   U"大楼",   U"超市",     U"摊位",   U"档口",   U"商铺",   U"公园",
    U"岗亭",     U"大堂",   U"校区",   U"新城",   U"村",       U"组",     U"屯",     U"苑",     U"府",
    U"城",       U"园",     U"店",     U"铺",     U"站",       U"庄",     U"寨"};
// Buildings and markets an address may start with when their floor or number follows (皮具城2楼).
constexpr Chars BUILDING_WORDS[] = {U"写字楼", U"城",   U"大厦", U"广场", U"中心", U"市场", U"商场",
                                    U"公寓",   U"大楼", U"商厦", U"花园", U"小区", U"苑"};
// Building, unit and room words after a number or a letter, longer ones first.
// 门 numbers an entrance as 单元 does (8栋3门501); 號, 樓, 層 and 棟 are the Taiwan and Hong Kong forms.
constexpr Chars UNIT_WORDS[] = {U"号摊位", U"号楼", U"號樓", U"号院", U"号铺", U"号仓", U"号库", U"单元", U"單元",
                                U"档口",   U"摊位", U"号",   U"號",   U"室",   U"栋",   U"棟",   U"幢",   U"楼",
                                U"樓",     U"层",   U"層",   U"座",   U"户",   U"房",   U"档",   U"铺",   U"区",
                                U"期",     U"排",   U"组",   U"社",   U"队",   U"弄",   U"巷",   U"段",   U"门",
                                U"口",     U"仓",   U"舍",   U"#",    U"＃"};
constexpr Chars NUMERALS = U"0123456789０１２３４５６７８９一二三四五六七八九十百零〇";
constexpr Chars LETTERS_AND_STEMS = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz甲乙丙丁负";

// Whether `c` is a stop char of addresses, a bit per char: name_char is asked for
// every char of every name an address walk reads, and a walk of the list per char was a tenth of a
// detection.
bool stop_char(char32_t c) {
    static const std::vector<bool> bits = [] {
        std::vector<bool> b(0x110000, false);
        for (const char32_t s : utf8::decode(STOP)) b[s] = true;
        return b;
    }();
    return c < 0x110000 && bits[c];
}

// A char of a name inside an address: Han, not a stop char of addresses. The stop chars of 电话, 手机
// and 联系 stop only those words: 华联大厦, 电子城 and 手帕口 are names.
constexpr Chars WORD_STOP_CHARS = U"电话手机联系";
constexpr Chars STOP_WORDS[] = {U"电话", U"手机", U"联系"};
bool name_char(char32_t c) { return chars::is_cjk(c) && !stop_char(c); }
bool name_at(Chars s, std::size_t i) {
    const char32_t c = s[i];
    if (!in_set(c, WORD_STOP_CHARS)) return name_char(c);
    return std::ranges::none_of(STOP_WORDS, [&](Chars w) {
        return (i + 1 < s.size() && s.substr(i, 2) == w) || (i > 0 && s.substr(i - 1, 2) == w);
    });
}
bool numeral(char32_t c) { return in_set(c, NUMERALS); }
bool digit(char32_t c) { return chars::is_ascii_digit(c) || (c >= U'０' && c <= U'９'); }

// The province and major city names (北京, 内蒙古, 乌鲁木齐), longest first.
const std::vector<std::u32string>& place_names() {
    static const std::vector<std::u32string> names = [] {
        std::vector<std::u32string> v;
        for (std::string_view list : {PROVINCES, CITIES})
            for (std::string_view name : split_bars(list)) {
                if (name.empty()) continue;
                auto cs = utf8::decode(name);
                v.emplace_back(cs.begin(), cs.end());
            }
        std::ranges::stable_sort(v, [](const auto& a, const auto& b) { return a.size() > b.size(); });
        return v;
    }();
    return names;
}
// The length of the province or major city name at p, or 0.
size_t place_name_at(Chars s, size_t p) {
    static const std::vector<bool> first = [] {
        std::vector<bool> f(0x10000, false);
        for (const auto& name : place_names()) f[name.front()] = true;
        return f;
    }();
    if (p >= s.size() || s[p] >= first.size() || !first[s[p]]) return 0;
    for (const auto& name : place_names())
        if (s.substr(p).starts_with(name)) return name.size();
    return 0;
}

// The length of the first word of `words` that stands at `p`, or 0.
template <std::size_t N>
size_t word_at(Chars s, size_t p, const Chars (&words)[N]) {
    for (Chars w : words)
        if (s.substr(p).starts_with(w)) return w.size();
    return 0;
}

struct Reader {
    Chars s;

    // A name of `min`..`max` name chars from p, then a word of `words`: the shortest such name. The
    // end of the word, or nothing.
    // With `latin`, capitals after the name's first char are name chars too (华邦ICC商业街, 万达ICC大厦).
    template <std::size_t N>
    std::optional<size_t> named(size_t p, size_t min, size_t max, const Chars (&words)[N], bool latin = false) const {
        for (size_t k = min; k <= max && p + k < s.size(); ++k) {
            const bool capital = latin && k > 1 && s[p + k - 1] >= U'A' && s[p + k - 1] <= U'Z';
            if (k > 0 && !capital && !name_at(s, p + k - 1)) return std::nullopt;
            if (size_t w = word_at(s, p + k, words)) return p + k + w;
        }
        return std::nullopt;
    }

    // A division: 1 to 6 name chars and a division word (广州市, 天河区, 沙子口街道, 两江新区), or a
    // province or major city name without its word (内蒙古, 乌鲁木齐).
    std::optional<size_t> division(size_t p, bool first = false) const {
        if (p >= s.size()) return std::nullopt;
        if (size_t n = place_name_at(s, p)) {
            // The word after the name is read as the name's (北京市, 广西壮族自治区); a road named after it
            // (北京路) is no division.
            if (auto e = named(p + n, 0, 4, DIVISION_WORDS); e && *e - p - n <= 5) return e;
            if (!word_at(s, p + n, ROAD_WORDS)) return p + n;
        }
        auto e = named(p, 1, 6, DIVISION_WORDS);
        if (!e) return std::nullopt;
        // A district or county named X州 (袁州区, 通州区) is read whole, not as a prefecture X州.
        if (s[*e - 1] == U'州' && *e < s.size() && in_set(s[*e], U"区县區縣")) ++*e;
        const Chars name = s.substr(p, *e - p);
        // 城区 right after its city is that city's district of the name (某某市城区 某街道).
        const bool city_district = name == U"城区" && p > 0 && s[p - 1] == U'市';
        if (!city_district && std::ranges::any_of(NOT_DIVISIONS, [&](Chars w) { return name == w; }))
            return std::nullopt;
        if (std::ranges::any_of(NOT_DIVISION_ENDINGS, [&](Chars w) { return name.ends_with(w); }) ||
            (first && std::ranges::any_of(UNNAMED_ZONES, [&](Chars w) { return name == w; })))
            return std::nullopt;
        if (*e < s.size() && std::ranges::any_of(WORDS_ON_DIVISIONS, [&](Chars w) { return s.substr(*e - 1, 2) == w; }))
            return std::nullopt;
        if (name.size() == 2 && in_set(name[0], NOT_ONE_CHAR_NAMES)) return std::nullopt;
        // A floor or a building counted (三楼东区, 2号楼西区) is a part of a building, no division.
        if (numeral(name[0]) && in_set(name[1], U"楼层号栋幢")) return std::nullopt;
        if (holds_prose(name.substr(0, name.size() - 1))) return std::nullopt;
        // A province or major city name further in starts the division there (为北京市 → 北京市).
        for (size_t j = p + 1; j < *e; ++j)
            if (place_name_at(s, j)) return std::nullopt;
        return e;
    }

    // A house number: numerals and 号, then 附N号, a stem (甲, 之一) or a courtyard (院). A blank may
    // stand before the digits and before 号 (红星街 8 号), as typed text and PDF text layers space them.
    std::optional<size_t> house_number(size_t p) const {
        if (single_blank(p) && digit(s[p + 1])) ++p;
        size_t q = p;
        while (q < s.size() && numeral(s[q])) ++q;
        if (q > p && digit(s[q - 1]) && single_blank(q) && in_set(s[q + 1], U"号號")) ++q;
        if (q == p || q >= s.size() || !in_set(s[q], U"号號")) return std::nullopt;
        ++q;
        // 号楼, 号院 and 号铺 are the unit reader's.
        if (q < s.size() && in_set(s[q], U"楼铺樓")) return std::nullopt;
        if (q + 1 < s.size() && s[q] == U'附' && numeral(s[q + 1])) {
            size_t r = q + 1;
            while (r < s.size() && numeral(s[r])) ++r;
            if (r < s.size() && s[r] == U'号') q = r + 1;
        }
        if (q < s.size() && in_set(s[q], U"甲乙丙丁院")) ++q;
        return q;
    }

    // A road: 1 to `longest` name chars and a road word, a section (东段), and a house number. `numbered`
    // says whether it has one.
    std::optional<size_t> road(size_t p, bool& numbered, size_t longest = 8, bool lanes = false) const {
        numbered = false;
        if (p >= s.size()) return std::nullopt;
        auto e = named(p, 1, longest, ROAD_WORDS);
        const bool lane = !e && lanes && (e = named(p, 2, longest, LANE_WORDS)) && !in_set(s[*e - 2], NOT_BEFORE_LANE);
        if (!e) return std::nullopt;
        size_t q = *e;
        if (q - p == 2 && in_set(s[p], NOT_ONE_CHAR_NAMES)) return std::nullopt;
        if (holds_prose(s.substr(p, q - p))) return std::nullopt;
        // A road's name holds no division (为天津市南开区花园路 is a division and a road); a province's or
        // city's name right before the road word is the road's own (长江西路, 新北京路).
        size_t word_start = q;
        for (Chars w : ROAD_WORDS)
            if (q - p > w.size() && s.substr(q - w.size(), w.size()) == w) {
                word_start = q - w.size();
                break;
            }
        for (size_t j = p + 1; j < *e; ++j) {
            if (in_set(s[j], U"省区县區縣")) return std::nullopt;
            if (const size_t n = place_name_at(s, j); n > 0 && j + n != word_start) return std::nullopt;
        }
        // 街道 is a division, 道路 and 路口 are no road's name.
        if (q < s.size() && s[q - 1] == U'街' && s[q] == U'道') return std::nullopt;
        if (q + 1 < s.size() && in_set(s[q], U"东西南北中") && s[q + 1] == U'段') q += 2;
        if (auto n = house_number(q)) {
            numbered = true;
            q = *n;
        }
        if (lane && !numbered) return std::nullopt;
        return q;
    }

    // A crossing after a road: a link and a second road (与Y路交叉口), or the crossing word alone
    // (X路口). The second road's number is its own.
    std::optional<size_t> crossing(size_t p) const {
        if (p >= s.size()) return std::nullopt;
        if (size_t w = word_at(s, p, CROSSING_WORDS); w > 1) return p + w;
        if (!in_set(s[p], CROSSING_LINKS)) return std::nullopt;
        bool numbered = false;
        auto e = road(p + 1, numbered);
        if (!e || numbered) return std::nullopt;
        if (size_t w = word_at(s, *e, CROSSING_WORDS)) return *e + w;
        // Without a crossing word a side must follow (和平路与建国路东南侧).
        if (side(*e)) return e;
        return std::nullopt;
    }

    // A side or a landmark word: 东南侧, 北门, 东三门, 往北50米, 南200米, 对面, 旁, 院内.
    std::optional<size_t> side(size_t p) const {
        if (p >= s.size()) return std::nullopt;
        if (size_t w = word_at(s, p, SIDE_WORDS)) return p + w;
        size_t q = p;
        if (in_set(s[q], U"往向靠朝")) ++q;
        size_t d = q;
        while (d < s.size() && d - q < 2 && in_set(s[d], DIRECTIONS)) ++d;
        if (d == q) return std::nullopt;
        // 往北50米, 南约200米.
        size_t r = d;
        if (r < s.size() && s[r] == U'约') ++r;
        size_t n = r;
        while (n < s.size() && digit(s[n])) ++n;
        if (n > r) {
            if (s.substr(n).starts_with(U"米")) return n + 1;
            if (s.substr(n).starts_with(U"公里")) return n + 2;
            return std::nullopt;
        }
        // 东三门, 北2门.
        if (d + 1 < s.size() && numeral(s[d]) && s[d + 1] == U'门') return d + 2;
        if (size_t w = word_at(s, d, SIDE_ENDS)) return d + w;
        return std::nullopt;
    }

    // A named place: 0 to 12 name chars and a place word (金银湖小区, 菜鸟驿站, 阿惹水果摊), or 2 to 10
    // name chars right before a building or room number (金港国际7栋) or before a side of two chars or
    // more (民居院内).
    // An area's bare name set apart by blanks before a named place in it (槜李路 1128 号 湘家荡 锦绣苑 17 幢):
    // 2 to 4 name chars, one blank and a place with its place word.
    std::optional<size_t> area_before_place(size_t p) const {
        for (size_t k = 2; k <= 4 && p + k < s.size(); ++k) {
            if (!name_at(s, p + k - 1) || holds_prose(s.substr(p, k))) return std::nullopt;
            if (single_blank(p + k) && named(p + k + 1, 1, 8, PLACE_WORDS)) return p + k;
        }
        return std::nullopt;
    }

    std::optional<size_t> place(size_t p) const {
        if (p >= s.size() || !name_at(s, p)) return std::nullopt;
        if (auto e = named(p, 0, 12, PLACE_WORDS, true)) {
            const Chars name = s.substr(p, *e - p);
            if (std::ranges::any_of(ORG_ENDINGS, [&](Chars w) { return name.ends_with(w); })) return std::nullopt;
            return e;
        }
        for (size_t k = 2; k <= 10 && p + k < s.size(); ++k) {
            if (!name_at(s, p + k - 1)) return std::nullopt;
            if (unit(p + k)) return p + k;
            // An estate's name set apart from its building number (翠湖名邸 5-1-801), which ends there (莲花小学
            // 2023-2024学年 is a school and its school year).
            if (single_blank(p + k) && digit(s[p + k + 1]))
                if (auto u = unit(p + k + 1);
                    u && (*u == s.size() || !(chars::is_cjk(s[*u]) || chars::is_ascii_alnum(s[*u]))))
                    return p + k;
            // A name right before a side of it (藏式民居院内, 老粮站对面).
            if (k <= 8 && word_at(s, p + k, SIDE_WORDS) >= 2) return p + k;
        }
        return std::nullopt;
    }

    // A building, unit or room part: numerals or letters and a unit word (3号楼, B座, 二期, 118档), a
    // dashed number (13-2-1102, 24-3), a count before a place (第3个), or a bare room number of 2 to 5
    // digits after another part (二楼208).
    std::optional<size_t> unit(size_t p) const {
        if (p >= s.size()) return std::nullopt;
        size_t q = p;
        if (s[q] == U'第') {
            size_t r = q + 1;
            while (r < s.size() && numeral(s[r])) ++r;
            // A block, a phase or a floor counted (第2座, 第五期, 第3栋), as Hong Kong estates number
            // their blocks, or a count before a place (第3个, 第2排).
            if (r > q + 1 && r < s.size() && in_set(s[r], U"个间家排号座栋幢期层楼")) return r + 1;
            return std::nullopt;
        }
        // A dashed number: digits, then one to three times a dash and digits.
        size_t r = p, groups = 0;
        while (true) {
            size_t g = r;
            while (g < s.size() && digit(s[g])) ++g;
            if (g == r) break;
            ++groups;
            r = g;
            if (r + 1 < s.size() && in_set(s[r], U"-－") && digit(s[r + 1])) {
                ++r;
                continue;
            }
            break;
        }
        if (groups >= 2 && groups <= 4) {
            if (r < s.size() && in_set(s[r], U"室号房")) return r + 1;
            return floor_letter_at(r) ? r + 1 : r;
        }
        // A unit named by its side of the building (东单元, 西单元).
        if (p + 2 < s.size() && in_set(s[p], U"东西南北中") && s.substr(p + 1, 2) == U"单元") return p + 3;
        // A dormitory counted from its side of the campus (西五舍, 北 8 舍).
        if (in_set(s[p], DIRECTIONS)) {
            size_t d = single_blank(p + 1) ? p + 2 : p + 1;
            const size_t from = d;
            while (d < s.size() && d - from < 3 && numeral(s[d])) ++d;
            if (d > from && single_blank(d)) ++d;
            if (d > from && d < s.size() && s[d] == U'舍') return d + 1;
        }
        while (q < s.size() && (numeral(s[q]) || in_set(s[q], LETTERS_AND_STEMS) || chars::is_ascii_alnum(s[q]))) ++q;
        if (q == p || q - p > 6) return std::nullopt;
        if (size_t w = word_at(s, q, UNIT_WORDS)) return q + w;
        // A number set apart from its unit word (17 幢, 2 单元).
        if (chars::is_ascii_alnum(s[q - 1]) && single_blank(q))
            if (size_t w = word_at(s, q + 1, UNIT_WORDS)) return q + 1 + w;
        // A floor written with F after its number (12F, 10-1F, B2F).
        if (q - p >= 2 && floor_letter_at(q - 1) && digit(s[q - 2])) return q;
        return std::nullopt;
    }

    // Whether an F of a floor stands at p after a number: no letter or digit goes on after it.
    bool floor_letter_at(size_t p) const {
        return p < s.size() && in_set(s[p], U"FfＦ") && p > 0 && digit(s[p - 1]) &&
               (p + 1 >= s.size() || !chars::is_ascii_alnum(s[p + 1]));
    }

    // A building or market named with its floor or number after it (三元里皮具城2楼, 华信大厦B座1203): the
    // end of the name, or nothing.
    std::optional<size_t> numbered_building(size_t p) const {
        if (p >= s.size() || !name_at(s, p)) return std::nullopt;
        // The unit of a number before it (8号海景大厦) is that number's: no building's name starts so.
        if (p > 0 && digit(s[p - 1]) && in_set(s[p], U"号楼栋幢层室座")) return std::nullopt;
        // Every building word within ten chars (凤凰城购物广场): the first one with the number after it.
        for (size_t k = 1; k <= 10 && p + k < s.size() && name_at(s, p + k - 1); ++k) {
            const size_t w = word_at(s, p + k, BUILDING_WORDS);
            if (w && numbered_after(p + k + w)) return p + k + w;
        }
        return std::nullopt;
    }

    // Up to three building parts (B座, 12层), then a room number, from q: one of them in digits.
    bool numbered_after(size_t q) const {
        for (int parts = 0; parts < 3; ++parts) {
            auto u = unit(q);
            if (!u) u = parts > 0 ? room_number(q) : std::nullopt;
            if (!u) return false;
            if (std::any_of(s.begin() + static_cast<std::ptrdiff_t>(q), s.begin() + static_cast<std::ptrdiff_t>(*u),
                            digit))
                return true;
            q = *u;
        }
        return false;
    }

    // A bare room number of 2 to 5 digits ending the walk (宿舍楼402): no letter, digit or unit after.
    // After a blank (金都大厦 2609) it also ends its line or clause: a word after another blank makes it
    // a count or an amount (新村 1200 元).
    std::optional<size_t> room_number(size_t p, bool after_blank = false) const {
        size_t q = p;
        while (q < s.size() && digit(s[q])) ++q;
        if (q - p < 2 || q - p > 5) return std::nullopt;
        if (q < s.size() && (chars::is_ascii_alnum(s[q]) || chars::is_cjk(s[q]) || in_set(s[q], U"-－.%")))
            return std::nullopt;
        if (after_blank && single_blank(q) && !in_set(s[q + 1], U"，,。；;、）)")) return std::nullopt;
        return q;
    }

    // Whether one blank (a space or an ideographic space) stands at p between two chars that are no blank.
    bool single_blank(size_t p) const {
        return p > 0 && p + 1 < s.size() && in_set(s[p], U" \u3000") && !chars::is_white_space(s[p - 1]) &&
               !chars::is_white_space(s[p + 1]);
    }

    // A parenthesis that says where (（地铁站C口旁）, （东门对面）): up to 15 chars inside.
    std::optional<size_t> where_in_brackets(size_t p) const {
        if (p >= s.size() || !in_set(s[p], U"（(")) return std::nullopt;
        for (size_t q = p + 1; q < s.size() && q <= p + 16; ++q) {
            // A note of clauses (（有电梯，需办出门条）) says more than where.
            if (in_set(s[q], U"（(\n，,。；;")) return std::nullopt;
            if (!in_set(s[q], U"）)")) continue;
            const Chars inside = s.substr(p + 1, q - p - 1);
            const bool says_where =
                std::ranges::any_of(SIDE_WORDS, [&](Chars w) { return inside.ends_with(w); }) ||
                std::ranges::any_of(SIDE_ENDS, [&](Chars w) { return w.size() == 1 && inside.ends_with(w); }) ||
                inside.find(U"门") != Chars::npos;
            return says_where ? std::optional<size_t>(q + 1) : std::nullopt;
        }
        return std::nullopt;
    }
};

}  // namespace

Walked walk_address(Chars s, size_t from) {
    const Reader r{s};
    Walked w{from};
    size_t p = from;
    bool only_divisions = true, below_city = false, road_numbered = false, crossed = false, has_road = false,
         has_place = false, has_unit_number = false, building_first = false;
    enum class Last { None, Division, Road, Crossing, Side, Place, Unit };
    Last last = Last::None;
    while (p < s.size()) {
        std::optional<size_t> e;
        Last now = Last::None;
        bool numbered = false;
        // One blank may part two parts, as forms and chats space an address out (某某市某区 某某街道 某路 8 号):
        // the part after it is read from there, and the walk ends before the blank when none is.
        const size_t at = p;
        if (last != Last::None && r.single_blank(p)) ++p;
        if (only_divisions && (e = r.division(p, last == Last::None))) {
            now = Last::Division;
            const char32_t word = s[*e - 1];
            if (!in_set(word, U"省市州盟") || s.substr(p, *e - p).ends_with(U"新区")) below_city = true;
            ++w.admins;
        } else if ((last == Last::Road || last == Last::Crossing) && (e = r.crossing(p))) {
            now = Last::Crossing;
            crossed = true;
        } else if (last != Last::None && (e = r.side(p))) {
            now = Last::Side;
        } else if ((e = r.road(p, numbered, last == Last::None ? 6 : 8, last != Last::None))) {
            now = Last::Road;
            has_road = true;
            road_numbered = road_numbered || numbered;
        } else if (last != Last::None && (e = r.unit(p))) {
            now = Last::Unit;
            if (std::any_of(s.begin() + static_cast<std::ptrdiff_t>(p), s.begin() + static_cast<std::ptrdiff_t>(*e),
                            digit))
                has_unit_number = true;
        } else if (last != Last::None && ((e = r.place(p)) || (p > at && (e = r.area_before_place(p))))) {
            now = Last::Place;
            has_place = true;
        } else if (last != Last::None && last != Last::Division && (e = r.room_number(p, p > at))) {
            now = Last::Unit;
            has_unit_number = true;
        } else if (last != Last::None && (e = r.where_in_brackets(p))) {
            now = Last::Side;
        } else if (last == Last::None && (e = r.numbered_building(p))) {
            now = Last::Place;
            has_place = building_first = true;
        }
        if (!e || *e <= p) {
            p = at;
            break;
        }
        // The first part is a division or a road.
        if (last == Last::None && now != Last::Division && now != Last::Road && !building_first) break;
        if (now != Last::Division) only_divisions = false;
        last = now;
        p = *e;
        ++w.parts;
    }
    w.end = p;
    const bool any_division = w.admins > 0;
    w.strong = road_numbered || crossed ||
               (below_city && (has_road || (has_place && w.parts - w.admins + w.admins / 2 >= 2))) ||
               ((any_division || building_first) && has_unit_number && w.parts >= 2) ||
               (has_road && has_place && w.parts >= 3);
    return w;
}

bool is_divisions(Chars cell) {
    const Reader r{cell};
    size_t p = 0, n = 0;
    while (p < cell.size()) {
        auto e = r.division(p, p == 0);
        if (!e) return false;
        p = *e;
        ++n;
    }
    return n > 0;
}

void walked_addresses(const CharText& t, Spans& out) {
    const Chars s(t.chars.data(), t.size());
    if (s.empty()) return;
    // The starts, in text order: the start of every run of name chars, a province or major city name
    // inside a run, and up to five chars before a division word inside a run. A start is found at most
    // five chars behind the char being looked at, so the starts are walked as soon as the look has
    // moved past them: only the few still pending are held, never a list as long as the text.
    constexpr size_t LOOK_BACK = 5;
    std::vector<size_t> pending;  // ascending, without repeats
    size_t covered = 0;
    auto walk_pending_before = [&](size_t limit) {
        size_t k = 0;
        for (; k < pending.size() && pending[k] < limit; ++k) {
            const size_t from = pending[k];
            if (from < covered) continue;
            const Walked w = walk_address(s, from);
            if (!w.strong || w.end - from < 6) continue;
            push(out, from, w.end, Kind::Address);
            covered = w.end;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(k));
    };
    auto add_start = [&](size_t at) {
        const auto it = std::ranges::lower_bound(pending, at);
        if (it == pending.end() || *it != at) pending.insert(it, at);
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (i > LOOK_BACK) walk_pending_before(i - LOOK_BACK);
        if (!name_at(s, i)) continue;
        if (i == 0 || !name_at(s, i - 1)) {
            // A run that a sentence's words lead into the place (为红谷滩区…, 位于于都县…): the name
            // starts after the prose chars that leave two chars or more of it before its division or
            // road word (于都县 and 向阳路 keep their first char).
            size_t from = i, word = i + 1;
            while (word < s.size() && word < i + 7 && name_at(s, word) &&
                   !in_set(s[word], U"省市区县旗州盟镇乡區縣鎮鄉路街道巷"))
                ++word;
            if (word < s.size() && word < i + 7 && name_at(s, word)) {
                const size_t keep = s[word] == U'州' ? 1 : 2;  // 苏州, 杭州
                while (from + 1 + keep <= word && in_set(s[from], addresses::PROSE_CHARS)) ++from;
            }
            add_start(from);
            continue;
        }
        // A division word deep in a run: up to five chars before it (the run's start is one already
        // when it is nearer).
        if (in_set(s[i], U"省市区县旗州盟镇乡區縣鎮鄉")) {
            size_t k = 0;
            while (k < LOOK_BACK && k + 1 <= i && name_at(s, i - k - 1)) ++k;
            if (k == LOOK_BACK && i > k && name_at(s, i - k - 1)) add_start(i - k);
        }
        // A province or major city name inside a run (甲方将郑州市…), and the char after a char of a
        // sentence (房屋位于昌吉市…).
        const bool after_prose = in_set(s[i - 1], addresses::PROSE_CHARS) && !in_set(s[i], addresses::PROSE_CHARS);
        const bool after_measure = i >= 2 && s[i - 2] == U'一' && in_set(s[i - 1], MEASURES_AFTER_ONE);
        if (place_name_at(s, i) || after_prose || after_measure) add_start(i);
    }
    walk_pending_before(s.size());
}

}  // namespace quorl::rules::addresses
