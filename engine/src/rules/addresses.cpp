// Chinese postal addresses and address-like place names: full addresses led by a province or city,
// district-road-number and prefecture-road-number addresses, residential estates, village groups,
// values written after an address label, and street-office communities or road areas. Court
// branches (the named tribunals of a court) live here too, though they yield organisations.
//
// Every pass appends Rule spans; overlaps between passes are left to span resolution.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "addresses_lists.h"
#include "addresses_walk.h"
#include "near_anchors.h"
#include "passes.h"
#include "tab_tables.h"
#include "detect/span_helpers.h"

namespace quorl::rules {
namespace {

// A char of the free part of an address: Han, ASCII letter or digit, '-', '#' or a parenthesis,
// minus the stop chars.
std::string address_char() { return "[\\p{Han}A-Za-z0-9\\-#（）()--[" + std::string(addresses::STOP) + "]]"; }

// A char of a road name between the district and the road word: Han or digit, minus the stop chars.
std::string road_char() { return "[\\p{Han}0-9--[" + std::string(addresses::STOP) + "]]"; }

const Regex& pattern_a1() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?:" + std::string(addresses::PROVINCES) + "|" + std::string(addresses::CITIES) +
               ")(?:省|市|自治区|特别行政区|壮族自治区|回族自治区|维吾尔自治区)?" + address_char() +
               "{0,40}?(?:" + std::string(addresses::SUFFIXES) + ")" + std::string(addresses::UNIT_TAIL);
    });
}

const Regex& pattern_a2() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return address_char() + "{1,5}(?:区|县|镇)" + road_char() +
               "{1,15}?(?:路|街|大道|道|巷|弄|胡同)[0-9一二三四五六七八九十]+号" + std::string(addresses::UNIT_TAIL);
    });
}

const Regex& pattern_a3() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return address_char() + "{2,4}(?:市|州|盟)(?:" + address_char() + "{1,5}(?:区|县|市|旗))?" + road_char() +
               "{1,15}?(?:路|街|大道|道|巷|弄|胡同)[0-9一二三四五六七八九十]+号" + std::string(addresses::UNIT_TAIL);
    });
}

// The courtyard of a house number (经三路北段56号院): 院 right after 号, where the word ends.
std::size_t with_courtyard(const CharText& t, std::size_t e) {
    if (e >= 1 && e < t.size() && t.chars[e - 1] == U'号' && t.chars[e] == U'院' &&
        (e + 1 == t.size() || !chars::is_cjk(t.chars[e + 1])))
        return e + 1;
    return e;
}

// Addresses shorter than six chars are too vague to mask on their own.
void push_long_matches(const CharText& t, const Regex& r, Spans& out) {
    r.for_each(t.text, [&](Match m) {
        std::size_t s = t.ch(m.start), e = with_courtyard(t, t.ch(m.end));
        if (e - s >= 6) push(out, s, e, Kind::Address);
    });
}

// A2 and A3 begin with a class of address chars, which the engine tests at every char of the text.
// Their matches hold a district word (区, 县, 镇) at most 5 chars from the start, or a city word (市, 州,
// 盟) at most 4 chars from the start, and never hold a blank or a stop char; so they are searched
// only from just before those words up to the next blank or stop char (near_anchors.h).
bool breaks_address(char32_t c) {
    static const std::u32string stop = [] {
        auto cs = utf8::decode(addresses::STOP);
        return std::u32string(cs.begin(), cs.end());
    }();
    return chars::is_white_space(c) || in_set(c, stop);
}

// Whether the chars from `at` start with a province or major city name and its administrative word
// (北京市, 河南省, 广西壮族自治区), not a road named after it (北京路).
bool starts_with_named_division(const CharText& t, std::size_t at) {
    for (std::size_t len = 2; len <= 4 && at + len < t.size(); ++len)
        if (in_set(t.chars[at + len], U"省市自特壮回维") && starts_with_place(t.slice(at, at + len))) return true;
    return false;
}

// `named` holds the addresses that start with a province or a major city (A1). A match of A2 or A3
// that holds the start of one that names the division (北京市, not 北京路) further in only adds the
// words in front of it (位于北京市…, 收货地址为天津市南开区…, 甲方将位于郑州市金水区…): it is not
// taken when it ends where that one ends, and starts where that one starts otherwise.
void push_long_matches_near(const CharText& t, const Regex& anchor, std::size_t before, const Regex& r,
                            const std::vector<std::pair<std::size_t, std::size_t>>& named, Spans& out) {
    for_each_near_until(t, anchor, before, breaks_address, r, [&](const Captures& caps, std::size_t base) {
        std::size_t s = t.ch(base + caps.whole().start), e = t.ch(base + caps.whole().end);
        if (e - s < 6) return;
        std::size_t from = s;
        // 一 and the measure word after it (去一趟海淀区…, 送一下朝阳区…) are the sentence's, not the
        // district's: no district name starts with them.
        if (t.chars[s] == U'一' && in_set(t.chars[s + 1], U"趟下次起直")) from = s + 2;
        // The words of the sentence before the district's or the city's name (位于红谷滩区…, 地址为青山湖区…)
        // are no part of it: the name starts after the last prose char that leaves two chars or more
        // of it before its division word (于都县 and 位于于都县 keep 于都), one before 州.
        std::size_t word = s + 1;
        while (word < e && word < s + 7 && !in_set(t.chars[word], U"区县镇市州盟")) ++word;
        if (word < e && word < s + 7) {
            // A city named X州 has one char before its word (苏州, 杭州).
            const std::size_t keep = t.chars[word] == U'州' ? 1 : 2;
            for (std::size_t i = from; i + 1 + keep <= word; ++i)
                if (in_set(t.chars[i], addresses::PROSE_CHARS)) from = i + 1;
        }
        // `named` is in text order: only those that start inside the match are looked at.
        for (auto it = std::ranges::upper_bound(named, std::pair{s, SIZE_MAX}); it != named.end() && it->first < e;
             ++it) {
            const auto& a = *it;
            if (!starts_with_named_division(t, a.first)) continue;
            if (a.second == e) return;
            from = std::max(from, a.first);
        }
        push(out, from, with_courtyard(t, e), Kind::Address);
    });
}

bool ends_with(std::u32string_view s, std::u32string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Place names that hold one of the stop chars of addresses (和平区, 从化区, 来宾市, 机场路 …): the stop
// chars keep "和", "从" or "机" of running text out of an address, but these names are places.
constexpr std::u32string_view PLACE_WORDS_WITH_STOP_CHARS[] = {
    U"和平", U"和田", U"和县", U"和龙", U"和静", U"和硕", U"和政", U"和顺", U"和林格尔", U"太和", U"永和", U"人和",
    U"和谐", U"和布克赛尔", U"从化", U"从江", U"来宾", U"来凤", U"来安", U"来广营", U"来福士", U"机场", U"电力",
    U"电子", U"联合", U"呼和浩特",
    // Streets, estates and buildings named with 和 (同和街道, 颐和国际, 中和路, 祥和花园).
    U"同和", U"颐和", U"中和", U"祥和", U"和睦", U"和兴", U"和美", U"和园", U"和苑"};
// The stop chars those names hold.
constexpr std::u32string_view STOP_CHARS_OF_PLACE_WORDS = U"和从来机电联";
// What a stop char of such a name reads as in the address search: a Chinese char of no list, as many
// bytes long in UTF-8 (3) as each of those stop chars.
constexpr char32_t OPENED_STOP_CHAR = U'丶';

// Whether the 和 at i is a char of a place's name rather than a conjunction: it stands between a name
// char and a division's unit (泰和县) or a street word (丰和中大道, 清和南街, 協和街), where no list joins
// two things. After a unit or a street word (朝阳区和海淀区, 解放路和南街) it joins two places.
bool he_inside_a_place_name(std::u32string_view chars, std::size_t i) {
    static constexpr std::u32string_view UNITS = U"省市区县镇乡";
    static constexpr std::u32string_view STREETS[] = {U"路", U"街", U"道", U"巷", U"大道", U"大街"};
    if (chars[i] != U'和' || i == 0 || !chars::is_cjk(chars[i - 1])) return false;
    if (in_set(chars[i - 1], UNITS) || in_set(chars[i - 1], U"路街道巷号的是在与和及或、")) return false;
    std::u32string_view after = chars.substr(i + 1);
    if (!after.empty() && in_set(after[0], UNITS)) return true;
    if (!after.empty() && in_set(after[0], U"东西南北中")) after.remove_prefix(1);
    return std::ranges::any_of(STREETS, [&](std::u32string_view w) { return after.starts_with(w); });
}

// The characters with the stop chars of those place names replaced (each by a char of the same
// UTF-8 length, so every position stays the same), or nothing when they hold none.
std::optional<std::vector<char32_t>> with_place_words_opened(const CharText& t) {
    static_assert(utf8::encoded_width(OPENED_STOP_CHAR) == utf8::encoded_width(U'和'));
    std::optional<std::vector<char32_t>> opened;
    const std::u32string_view chars(t.chars.data(), t.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!in_set(chars[i], STOP_CHARS_OF_PLACE_WORDS)) continue;
        if (he_inside_a_place_name(chars, i)) {
            if (!opened) opened.emplace(t.chars);
            (*opened)[i] = OPENED_STOP_CHAR;
            continue;
        }
        for (std::u32string_view word : PLACE_WORDS_WITH_STOP_CHARS) {
            const std::size_t k = word.find(chars[i]);
            if (k == std::u32string_view::npos || k > i || chars.substr(i - k, word.size()) != word) continue;
            if (!opened) opened.emplace(t.chars);
            (*opened)[i] = OPENED_STOP_CHAR;
            break;
        }
    }
    return opened;
}

// An English address given by its unit, floor and zone (Block C, 3/F, Lianhua Industrial Zone, Longhua
// District, Shenzhen 518109, China; 16/F Fortune Plaza, 9 Fuxi Street, Taiyuan): a unit part, then two
// pieces or more after commas, each of up to six words that start with a capital, a digit or # (no
// prose, no label), one of them a street, district, city, province, zone, postcode or country. A
// line that ends with a comma goes on with the next (a form wraps the address), and a semicolon, a
// closing quote or a tag ends the last piece (…, Taiyuan 030006; e-mail …, "…, Dubai.").
void latin_unit_addresses(const CharText& t, Spans& out) {
    static LazyRegex unit_slot;
    const Regex& unit = re(
        unit_slot,
        R"re(\b(?:Block|Blk\.?|Building|Bldg\.?|Tower|Unit|Room|Rm\.?|Flat|Suite|Floor|Villa|No\.)[ ]?[0-9A-Z][0-9A-Z\-]*,|\b\d{1,3}/F(?: [A-Z][A-Za-z]+){0,3},)re");
    static constexpr std::string_view PLACE_WORDS[] = {
        "District", "City",   "Province", "County",  "Zone",     "Town",  "China",  "Kong", "Singapore",
        "Macau",    "Taiwan", "USA",      "Kingdom", "Malaysia", "Japan", "Street", "Road", "Avenue"};
    const auto& ch = t.chars;
    const std::size_t n = ch.size();
    std::size_t covered = 0;
    unit.for_each(t.text, [&](const Match& m) {
        const std::size_t start = t.ch(m.start);
        if (start < covered) return;
        std::size_t e = t.ch(m.end) - 1, pieces = 0;  // at the comma the match ends with
        bool placed = false;
        while (e < n && ch[e] == U',') {
            std::size_t p = e + 1;
            while (p < n && ch[p] == U' ') ++p;
            if (p < n && ch[p] == U'\r') ++p;
            if (p < n && ch[p] == U'\n')
                for (++p; p < n && in_set(ch[p], U" \t");) ++p;
            std::size_t q = p, words = 0;
            bool ok = p < n;
            for (; ok && q < n && !in_set(ch[q], U",;\n\r\"”<"); ++q) {
                const char32_t c = ch[q];
                if (c == U' ') continue;
                if (!(chars::is_ascii_alnum(c) || in_set(c, U"#-/.'"))) ok = false;
                else if (ch[q - 1] == U' ' || q == p) {
                    ++words;
                    ok = chars::is_ascii_upper(c) || chars::is_ascii_digit(c) || c == U'#';
                }
            }
            std::size_t last = q;
            while (last > p && (ch[last - 1] == U' ' || ch[last - 1] == U'.')) --last;
            if (!ok || last == p || words > 6) break;
            const std::string piece = t.slice(p, last);
            placed = placed ||
                     std::ranges::any_of(PLACE_WORDS,
                                         [&](std::string_view w) { return piece.find(w) != std::string::npos; }) ||
                     std::ranges::count_if(piece, [](char c) { return c >= '0' && c <= '9'; }) >= 5;
            e = last;
            ++pieces;
        }
        if (pieces < 2 || !placed) return;
        push(out, start, e, Kind::Address);
        covered = e;
    });
}

// Whether the chars [p, e) are a place an address goes on from after a blank: an estate's, a
// building's or an island's name, or divisions ending in such a word (麓山某某国际 紫檀苑 12栋, 海口市某区某岛
// 某路28号): all Chinese, no prose char, ending in a place word.
bool place_before_a_blank(std::u32string_view run) {
    static constexpr std::u32string_view PLACE_ENDS[] = {
        U"国际", U"花园", U"小区", U"家园", U"新村", U"公寓", U"公馆", U"大厦", U"广场", U"天地", U"苑",
        U"园",   U"城",   U"府",   U"湾",   U"岛",   U"庭",   U"邸",   U"区",   U"县",   U"镇",   U"乡"};
    if (run.size() < 2 || run.size() > 12 || !std::ranges::all_of(run, chars::is_cjk)) return false;
    if (run.find_first_of(addresses::PROSE_CHARS) != std::u32string_view::npos) return false;
    return std::ranges::any_of(PLACE_ENDS, [&](std::u32string_view w) { return run.ends_with(w); });
}

}  // namespace

// An address whose first part stands before a blank (房号：麓山某某国际 紫檀苑 12栋2单元801): where the
// part fills the rest of a label's value or of its line, and names a place, the address starts with it.
void address_parts_before_blanks(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    for (Span& s : out) {
        if (s.kind != Kind::Address || s.start < 3 || !in_set(c[s.start - 1], U" \u3000")) continue;
        const std::size_t e = s.start - 1;
        std::size_t p = e;
        while (p > 0 && e - p < 13 && chars::is_cjk(c[p - 1])) --p;
        std::size_t q = p;
        while (q > 0 && in_set(c[q - 1], U" \t\u3000")) --q;
        if (q > 0 && !in_set(c[q - 1], U"：:\n")) continue;
        if (place_before_a_blank(std::u32string_view(c.data() + p, e - p))) s.start = p;
    }
}

namespace {

void full_addresses_of(const CharText& t, Spans& out) {
    const std::size_t first = out.size();
    push_long_matches(t, pattern_a1(), out);
    std::vector<std::pair<std::size_t, std::size_t>> named;
    for (std::size_t i = first; i < out.size(); ++i) named.emplace_back(out[i].start, out[i].end);
    static LazyRegex district_slot, city_slot;
    push_long_matches_near(t, re(district_slot, "区|县|镇"), 5, pattern_a2(), named, out);
    push_long_matches_near(t, re(city_slot, "市|州|盟"), 4, pattern_a3(), named, out);
    addresses::walked_addresses(t, out);
    latin_unit_addresses(t, out);
}

}  // namespace

void full_addresses(const CharText& t, Spans& out) {
    if (t.size() == 0) return;
    if (std::optional<std::vector<char32_t>> opened = with_place_words_opened(t)) {
        // Written out from the characters, so that its CharText needs no decoding.
        const std::string text = utf8::encode(*opened);
        const CharText same_places(text, std::move(*opened));
        full_addresses_of(same_places, out);
    } else {
        full_addresses_of(t, out);
    }
}

// Phrases that end like an estate's name but speak of a home in general (我们的精神家园).
constexpr std::u32string_view HOME_PHRASES[] = {U"精神家园", U"美好家园", U"共同家园", U"心灵家园", U"绿色家园"};

// The words of place an estate's name follows (住在, 停在, 位于, 你是…小区东门, 送到).
constexpr std::u32string_view ESTATE_PLACE_CHARS = U"在住于是到";

void estates(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r =
        re(slot, "(?:^|[的在住于位是到、，。：:\\s（(“\"《])([\\p{Han}]{2,6}?(?:小区|家园|新村|公寓|花园小区))");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        std::size_t s = t.ch(g.start), e = t.ch(g.end);
        // The match starts at the first lead char in front of the suffix, so a sentence can run into
        // it: the name starts after the last word of place before its last two chars (我住在阳光小区 →
        // 阳光小区; 车停在小区 → nothing).
        for (std::size_t i = e - 2; i > s; --i) {
            if (in_set(t.chars[i - 1], ESTATE_PLACE_CHARS)) {
                s = i;
                break;
            }
        }
        if (e - s < 4) return;
        std::u32string_view name(t.chars.data() + s, e - s);
        // The chars before the last two may not be pronouns, function words or verbs (这个小区 …).
        for (std::size_t i = 0; i + 2 < name.size(); ++i)
            if (in_set(name[i], addresses::ESTATE_STOP_CHARS)) return;
        for (auto generic : addresses::ESTATE_GENERIC_WORDS)
            if (ends_with(name, generic) && name.size() <= generic.size() + 1) return;
        for (auto phrase : HOME_PHRASES)
            if (ends_with(name, phrase)) return;
        push(out, s, e, Kind::Address);
    });
}

void court_branches(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(slot, "(?:本院|人民法院)(\\p{Han}{2,4}?(?:人民)?法庭)");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        std::string_view name = t.text.substr(g.start, g.end - g.start);
        for (auto generic : addresses::COURT_GENERIC_STARTS)
            if (name.starts_with(generic)) return;
        push(out, t.ch(g.start), t.ch(g.end), Kind::Org);
    });
}

void village_groups(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(slot, "[\\p{Han}]{1,4}村[一二三四五六七八九十\\d]{1,3}(?:组|社|队)(?:\\d{1,4}号)?");
    r.for_each(t.text, [&](Match m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        // The name starts after the last lead char inside the match (家住张村3组 → 张村3组).
        std::size_t p = e;
        while (p > s && !in_set(t.chars[p - 1], addresses::VILLAGE_LEAD_CHARS)) --p;
        if (p == e || t.chars[p] == U'村') return;
        push(out, p, e, Kind::Address);
    });
    // A group with a house number but no village named (位于 上屋组 14 号, （三组37号）): the name is a
    // numeral or two chars, and stands after a lead char or outside Han text (第三组2号, 评审组 2 号: no).
    static LazyRegex alone_slot;
    const auto& alone = re(alone_slot, "(?:[一二三四五六七八九十]{1,3}|\\p{Han}{2})(?:组|社)[ \\t]?\\d{1,4}[ \\t]?号");
    alone.for_each(t.text, [&](Match m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        // Two chars of which the second is a numeral are a lead char and a numbered group (住三组 → 三组).
        if (t.chars[s + 2] == U'组' || t.chars[s + 2] == U'社')
            if (in_set(t.chars[s + 1], U"一二三四五六七八九十") && in_set(t.chars[s], addresses::VILLAGE_LEAD_CHARS))
                ++s;
        if (t.chars[s] == U'第') return;
        if (s > 0 && chars::is_cjk(t.chars[s - 1]) && !in_set(t.chars[s - 1], addresses::VILLAGE_LEAD_CHARS)) return;
        const std::string name = t.slice(s, s + 2);
        for (auto team : addresses::TEAM_GROUP_WORDS)
            if (name == team) return;
        push(out, s, e, Kind::Address);
    });
}

void labeled_addresses(const CharText& t, Spans& out) {
    static LazyRegex slot;
    // A run of blanks or an ideographic space parts the fields of a form line (培训地点：某楼302室
    // 讲师：…): the value ends there, and the next field's label is searched from there (户籍所在地：…
    // 户籍所在地：… of two people on one line).
    const auto& r = re(
        slot,
        "(?:户口所在地|户籍所在地|户籍地址|户籍地|现住址|现居住地|现居地|家庭住址|家庭地址|通讯地址|通信地址|"
        "联系地址|居住地址|经常居住地|住所地|住址|迁入地址|迁出地址|迁入地|迁出地|收货地址|寄件地址|送货地址|办公地点|办公地址|报到地点|"
        "集合地点|考场|考点|上课地点|培训地点|会议地点|工作地点|籍[ 　]{0,4}贯|出生地|原籍|户籍)[ \\t]*[:：\\t][ \\t]*([^\\t\\n，。；;）)、 　](?:[^\\t\\n，。；;）)、 　]| [^\\t\\n，。；;）)、 　]){2,44})");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        std::size_t s = t.ch(g.start), e = t.ch(g.end);
        while (e > s && chars::is_white_space(t.chars[e - 1])) --e;
        if (e == s) return;
        std::size_t han = 0;
        for (std::size_t i = s; i < e; ++i) han += chars::is_cjk(t.chars[i]);
        if (han < 2) return;
        std::string value = t.slice(s, e);
        for (auto none : addresses::LABEL_EMPTY_VALUES)
            if (value.starts_with(none)) return;
        // The next header of a table's header row (籍贯⇥手机号⇥工种): a label, not the value.
        if (e - s <= 6 &&
            !std::any_of(t.chars.begin() + static_cast<std::ptrdiff_t>(s),
                         t.chars.begin() + static_cast<std::ptrdiff_t>(e), chars::is_ascii_digit) &&
            tab_tables::col_kind(value))
            return;
        if (continues_an_address(std::u32string_view(t.chars.data() + s, e - s))) push(out, s, e, Kind::Address);
    });
}

void communities(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(slot, "\\p{Han}{2,4}街道\\p{Han}{2,4}?社区|\\p{Han}{2,4}?路(?:[东西南北中]段)?片区");
    r.for_each(t.text, [&](Match m) {
        std::size_t s = t.ch(m.start), e = t.ch(m.end);
        // The name starts after the last lead char, but the last four chars are never searched.
        std::size_t p = e < 4 ? 0 : e - 4;
        while (p > s && !in_set(t.chars[p - 1], addresses::COMMUNITY_LEAD_CHARS)) --p;
        std::size_t start = std::max(p, s);
        if (e - start >= 4) push(out, start, e, Kind::Address);
    });
}

bool continues_an_address(std::u32string_view piece) {
    static const std::vector<std::u32string> words = [] {
        std::vector<std::u32string> w;
        for (std::string_view word : addresses::LABEL_PLACE_WORDS) {
            const auto cs = utf8::decode(word);
            w.emplace_back(cs.begin(), cs.end());
        }
        return w;
    }();
    if (std::ranges::any_of(piece, chars::is_ascii_digit)) return true;
    return std::ranges::any_of(words,
                               [&](const std::u32string& w) { return piece.find(w) != std::u32string_view::npos; });
}

bool starts_with_place(std::string_view s) {
    static const std::vector<std::string_view> places = [] {
        std::vector<std::string_view> v = split_bars(addresses::PROVINCES);
        std::ranges::copy(split_bars(addresses::CITIES), std::back_inserter(v));
        std::erase(v, std::string_view());
        return v;
    }();
    return std::ranges::any_of(places, [&](std::string_view name) { return s.starts_with(name); });
}

}  // namespace quorl::rules
