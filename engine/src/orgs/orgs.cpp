// The organisation pass: the suffix rule's spans, then the built-in list's hits.
#include "orgs.h"

#include <algorithm>

#include "orgs_lists.h"
#include "quorl/error.h"
#include "detect/span_helpers.h"
#include "detect/wordtests.h"

namespace quorl::orgs {

namespace {

bool ascii_alnum_byte(char c) { return chars::is_ascii_alnum(static_cast<unsigned char>(c)); }

// The last chars of the part of an address a landmark follows (东门, 楼下, 12号, 旁, 院内 …): a public
// platform's station named right after one (北门菜鸟驿站, 楼下丰巢柜) is a landmark of the address, not
// an organisation.
constexpr std::u32string_view LANDMARK_AFTER = U"门旁号楼侧面内口角院栋座下路街道巷弄村区";

// Whether what follows a listed name at `e` makes it a product's make rather than a party: a service
// of the maker (腾讯会议, 百度地图) or a model of one or two chars and Latin capitals (比亚迪汉EV, 宋PRO).
bool names_a_product_after(const CharText& t, std::size_t e) {
    static constexpr std::u32string_view SERVICES[] = {U"会议", U"地图", U"文档", U"网盘", U"视频", U"音乐"};
    const std::u32string_view after(t.chars.data() + e, t.size() - e);
    if (std::ranges::any_of(SERVICES, [&](std::u32string_view w) { return after.starts_with(w); })) return true;
    std::size_t k = 0;
    while (k < after.size() && k < 3 && chars::is_cjk(after[k])) ++k;
    return k >= 1 && k <= 2 && k + 1 < after.size() && chars::is_ascii_upper(after[k]) &&
           chars::is_ascii_upper(after[k + 1]);
}

}  // namespace

bool ends_as_no_body(std::u32string_view name) {
    if (name.empty()) return false;
    // A number's label ends in 号 or 码 after no numeral (工号, 机构代码; not 三号 of a ship or a stall).
    if (name.size() >= 2 && chars::in_set(name.back(), U"号码") &&
        !chars::in_set(name[name.size() - 2], U"0123456789一二三四五六七八九十百零〇"))
        return true;
    // Posts, people and things: words a name of a body never ends with (长 of 局长 and 校长 included).
    static constexpr std::u32string_view WORD_ENDS[] = {U"总监", U"经理", U"主管", U"主任", U"助理", U"秘书",
                                                        U"专员", U"总裁", U"董事", U"顾问", U"老师", U"师傅"};
    if (std::ranges::any_of(WORD_ENDS, [&](std::u32string_view w) { return name.ends_with(w); })) return true;
    return chars::in_set(name.back(), U"长生客们机票卡证单表税费");
}

std::string_view gazetteer_text() { return lists::GAZETTEER; }

std::vector<std::string> parse_gazetteer(std::string_view text) {
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        std::string_view line = text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
        from = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('#')) continue;
        for (std::string_view piece : rules::split_bars(line)) {
            std::string_view name = utf8::trim(piece);
            if (!name.empty()) names.emplace_back(name);
        }
    }
    return names;
}

const Gazetteer& gazetteer() {
    static const Gazetteer list = [] {
        std::vector<std::string> names = parse_gazetteer(lists::GAZETTEER);
        auto matcher = AhoCorasick::build(names, AhoCorasick::Options{.ascii_case_insensitive = true});
        if (!matcher) panic("organisation list: " + matcher.error().full());
        return Gazetteer{std::move(*matcher), std::move(names)};
    }();
    return list;
}

std::vector<Span> detect(const CharText& text, bool use_list) {
    const ScanScope scope(text);
    std::vector<Span> out = suffix_rule(text);
    if (!use_list) return out;
    const Gazetteer& list = gazetteer();
    list.matcher.for_each(text.text, [&](const AhoCorasick::Hit& h) {
        const std::size_t s = text.ch(h.start), e = text.ch(h.end);
        // A name that starts with an ASCII letter or digit must not be cut out of a longer ASCII word.
        if (ascii_alnum_byte(list.names[h.word].front())) {
            if (s > 0 && chars::is_ascii_alnum(text.chars[s - 1])) return;
            if (e < text.size() && chars::is_ascii_alnum(text.chars[e])) return;
        }
        if (s > 0 && chars::in_set(text.chars[s - 1], LANDMARK_AFTER) &&
            is_public_platform(std::string_view(list.names[h.word])))
            return;
        // Right after a house number and read on by more of a name (…路80号某某大学南校区), the list name
        // is the start of the place the address is given by.
        if (s > 0 && text.chars[s - 1] == U'号' && e < text.size() && chars::is_cjk(text.chars[e])) return;
        // A bank's card or account (招商银行卡, 建设银行账户) is the thing, not the party, as the suffix
        // rule reads it too.
        if (e < text.size() && chars::in_set(text.chars[e], U"卡账") && list.names[h.word].ends_with("银行")) return;
        if (names_a_product_after(text, e)) return;
        out.push_back(Span{s, e, Kind::Org, Source::Dict});
    });
    return out;
}

}  // namespace quorl::orgs
