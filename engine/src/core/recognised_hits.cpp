// How the recogniser's hits are refined against the rules' once every pass has found its own.
#include "recognised_hits.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "narrow.h"
#include "resolve_steps.h"
#include "detect/detectors.h"
#include "quorl/rules.h"
#include "detect/vocabulary.h"
#include "detect/wordtests.h"
#include "util/view_counts.h"

namespace quorl::recognised_hits {
namespace {

// Whether a text ends with a demonstrative, or one with its measure word (苏州那, 苏州那家), or starts
// with the two (这家公司): no organisation's name does.
bool has_a_demonstrative(std::u32string_view text) {
    constexpr std::u32string_view DEMONSTRATIVES = U"那这哪该此", MEASURES = U"家个所间位";
    if (!text.empty() && chars::in_set(text.back(), DEMONSTRATIVES)) return true;
    const std::size_t n = text.size();
    return n >= 2 && ((chars::in_set(text[n - 1], MEASURES) && chars::in_set(text[n - 2], DEMONSTRATIVES)) ||
                      (chars::in_set(text[0], DEMONSTRATIVES) && chars::in_set(text[1], MEASURES)));
}

// A recogniser person loses what is no letter at its edges (李铁。, 纳诺1, ·方骏): the model reads a
// name's neighbour now and then as part of it. Its other hits lose what is neither a letter nor a digit
// (。本院 of "予以支持。本院认为", which would mask the full stop and hide the generic 本院 from the
// organisation tests). Nothing of a span but such chars: it is dropped, and so is a field label.
void trim_recognised_hits(std::vector<Span>& candidates, const CharText& t) {
    auto keeps = [](const Span& s, char32_t c) {
        if (chars::is_alphabetic(c)) return true;
        return s.kind != Kind::Person && (chars::is_ascii_digit(c) || (c >= U'０' && c <= U'９'));
    };
    for (Span& s : candidates) {
        if (s.source != Source::Ner || s.end > t.size()) continue;
        while (s.start < s.end && !keeps(s, t.chars[s.start])) ++s.start;
        while (s.end > s.start && !keeps(s, t.chars[s.end - 1])) --s.end;
        // An organisation read from the verb before it (联系人力资源部) starts after the verb, and one
        // read with a description of the firm before its name (维修公司上海鑫源…有限公司) after that.
        if (s.kind == Kind::Org) {
            s.start += leading_org_object_verb(std::u32string_view(t.chars.data() + s.start, s.end - s.start));
            s.start += orgs::description_before_name(std::u32string_view(t.chars.data() + s.start, s.end - s.start));
        }
        // A name read on into the conjunction before the next party (原告汤晨与被告曾婷宏) ends before it.
        if (s.kind == Kind::Person && s.end - s.start >= 3 && chars::in_set(t.chars[s.end - 1], U"与和及同跟诉") &&
            rules::before_person_label(t, s.end))
            --s.end;
    }
    // A hit that ends with a field label's word is the label (银行卡号 of a form row parted at its tabs),
    // no organisation holds a demonstrative at its edge (苏州那 of "苏州那家公司") or is a meeting room, and
    // no hit starts or ends inside a Latin word (Shi of "Ship to": the model reads word pieces).
    static constexpr std::u32string_view LABEL_ENDINGS[] = {U"卡号", U"账号", U"号码", U"编号", U"电话",
                                                            U"地址", U"邮箱", U"姓名", U"日期", U"单元号"};
    std::erase_if(candidates, [&](const Span& s) {
        if (s.source != Source::Ner || s.start >= s.end) return s.source == Source::Ner;
        const std::u32string_view text(t.chars.data() + s.start, s.end - s.start);
        if (std::ranges::any_of(LABEL_ENDINGS, [&](std::u32string_view w) { return text.ends_with(w); })) return true;
        // So is a hit that the label's last char or two would complete (证件号 of 证件号码, a cell read
        // on its own).
        std::size_t word_end = s.end;
        while (word_end < t.size() && word_end - s.end < 2 && chars::is_cjk(t.chars[word_end])) ++word_end;
        if (word_end > s.end && (word_end == t.size() || !chars::is_cjk(t.chars[word_end]))) {
            const std::u32string_view word(t.chars.data() + s.start, word_end - s.start);
            if (std::ranges::any_of(LABEL_ENDINGS, [&](std::u32string_view w) {
                    return word.ends_with(w) && w.size() > word_end - s.end;
                }))
                return true;
        }
        const bool cut_before =
            s.start > 0 && chars::is_ascii_alpha(t.chars[s.start - 1]) && chars::is_ascii_alpha(text.front());
        const bool cut_after =
            s.end < t.size() && chars::is_ascii_alpha(t.chars[s.end]) && chars::is_ascii_alpha(text.back());
        if (cut_before || cut_after) return true;
        if (s.kind != Kind::Org) return false;
        // A meeting room is no organisation (研发中心5楼大会议室), nor is a description of a firm that
        // would join the name after it (维修公司 of 维修公司上海鑫源装饰工程有限公司).
        if (orgs::is_description(text)) return true;
        return std::ranges::any_of(MEETING_ROOMS, [&](std::u32string_view w) { return text.ends_with(w); }) ||
               has_a_demonstrative(text);
    });
}

// A recogniser person that is the value of a product field (品牌型号：本田雅阁, 车型：丰田凯美瑞) is a
// make or model, which the model now and then reads as a name (本田 is a surname too): it is dropped.
void drop_recognised_persons_in_product_fields(std::vector<Span>& candidates, const CharText& t) {
    static constexpr std::u32string_view PRODUCT_LABELS[] = {U"品牌型号", U"厂牌型号", U"规格型号", U"车辆型号",
                                                             U"品牌",     U"型号",     U"车型",     U"品名",
                                                             U"商品名称", U"产品名称"};
    std::erase_if(candidates, [&](const Span& s) {
        if (s.kind != Kind::Person || s.source != Source::Ner || s.start > t.size()) return false;
        const std::size_t p = rules::label_end_before(t, s.start);
        if (p == s.start || (t.chars[p] != U'：' && t.chars[p] != U':')) return false;  // a field needs its colon
        const std::u32string_view before(t.chars.data(), p);
        return std::ranges::any_of(PRODUCT_LABELS, [&](std::u32string_view w) { return before.ends_with(w); });
    });
}

// The uncertain hits worth showing: what is no letter at their edges goes (“无线 becomes 无线), two chars
// or more must be left, an organisation may not hold a demonstrative at its edge (苏州那家), and a Chinese
// person must start with a surname that is no common word char, as the rules' persons do, or with 阿
// (阿芳, 阿姆斯特朗): most of the model's doubtful persons are ordinary words (刊登, 圣洁).
void keep_likely_uncertain_hits(std::vector<Span>& uncertain, const CharText& t) {
    std::erase_if(uncertain, [&](Span& s) {
        if (s.end > t.size()) return true;
        while (s.start < s.end && !chars::is_alphabetic(t.chars[s.start])) ++s.start;
        while (s.end > s.start && !chars::is_alphabetic(t.chars[s.end - 1])) --s.end;
        if (s.end - s.start < 2) return true;
        if (s.kind == Kind::Org)
            return has_a_demonstrative(std::u32string_view(t.chars.data() + s.start, s.end - s.start));
        if (s.kind != Kind::Person) return false;
        const auto from = t.chars.begin() + static_cast<std::ptrdiff_t>(s.start);
        if (!std::all_of(from, t.chars.begin() + static_cast<std::ptrdiff_t>(s.end), chars::is_cjk)) return false;
        return *from != U'阿' && !rules::is_clear_surname(*from);
    });
}

// A recogniser person cut short of its name (周振 of 周振应, 野中广 of 野中广务), where the text goes on
// into a name that the recogniser found as a person at other places, at least as often as this one:
// it becomes that name. News and letters name a person many times; the model, reading each place on
// its own, now and then misses a char at the edge of one of them. Up to two chars are added, on
// either side; of several such names the one found most often wins, then the longer one.
void complete_recognised_names(std::vector<Span>& candidates, const CharText& t) {
    using View = std::u32string_view;
    auto view = [&](std::size_t a, std::size_t b) { return View(t.chars.data() + a, b - a); };
    auto is_name = [&](const Span& s) {
        return s.kind == Kind::Person && s.source == Source::Ner && s.end <= t.size() && s.end - s.start >= 2 &&
               s.end - s.start <= 16;
    };
    std::vector<std::pair<std::size_t, std::size_t>> places;  // each place counts once (windows overlap)
    for (const Span& s : candidates)
        if (is_name(s)) places.emplace_back(s.start, s.end);
    std::ranges::sort(places);
    places.erase(std::ranges::unique(places).begin(), places.end());
    ViewCounts found;
    for (auto [a, b] : places) found.add(view(a, b));
    if (found.size() < 2) return;
    for (Span& s : candidates) {
        if (!is_name(s)) continue;
        const std::size_t own = found.count(view(s.start, s.end));
        std::size_t best_count = 0, best_start = s.start, best_end = s.end;
        for (std::size_t left = 0; left <= 2 && left <= s.start; ++left) {
            for (std::size_t right = 0; left + right <= 2 && s.end + right <= t.size(); ++right) {
                if (left + right == 0) continue;
                const std::size_t count = found.count(view(s.start - left, s.end + right));
                if (count == 0 || count < own) continue;
                const std::size_t len = s.end + right - (s.start - left);
                if (count > best_count || (count == best_count && len > best_end - best_start)) {
                    best_count = count;
                    best_start = s.start - left;
                    best_end = s.end + right;
                }
            }
        }
        s.start = best_start;
        s.end = best_end;
    }
}

// A recogniser person (or a rule's transliterated one) that leaves out the surname right before it: the model reads a
// surname that is also a word (应, 敬, 蒲, 敖) or the first char of a compound one (长孙) as a word of its own, and
// finds 晓梅 of 服务员应晓梅, 文斌 of 登记人：敬文斌, 孙嘉懿 of 长孙嘉懿. "[人名1]" after a readable surname
// tells the reader whose name it was; the name takes that char when
// - the char and the name's first char make a compound surname, or the char is a single surname and
//   the name does not start with a common surname of its own (then it is a whole name already), and
// - a word ends before that char: the text's or the line's start, no Chinese char, a label or role
//   word (登记人：, 当事人), or a role char (服务员, 顾客, 保安).
// Where the lone surname of a padded name starts, when [start, end) is the given name after its padding:
// one or two Chinese chars after one to four blanks of one kind, and before them a surname of one or two
// chars standing alone (after the text's or the line's start, a blank, a colon, a quote or a bracket).
// `start` when there is none.
std::size_t surname_before_padding(const CharText& t, std::size_t start, std::size_t end) {
    const auto& c = t.chars;
    if (end - start > 2 || end > c.size() || (end < c.size() && chars::is_cjk(c[end]))) return start;
    if (!std::all_of(c.begin() + static_cast<std::ptrdiff_t>(start), c.begin() + static_cast<std::ptrdiff_t>(end),
                     chars::is_cjk))
        return start;
    std::size_t a = start;
    while (a > 0 && start - a < 4 && (c[a - 1] == U' ' || c[a - 1] == U'\u3000') && c[a - 1] == c[start - 1]) --a;
    if (a == start || a == 0 || c[a - 1] == U' ' || c[a - 1] == U'\u3000') return start;
    std::size_t l = a;
    while (l > 0 && a - l < 3 && chars::is_cjk(c[l - 1])) --l;
    if (a - l == 0 || a - l > 2 || rules::leading_surname(std::u32string_view(c.data() + l, a - l)) != a - l)
        return start;
    if (l > 0 && chars::is_cjk(c[l - 1])) return start;
    return l;
}

void extend_recognised_names_over_their_surname(std::vector<Span>& candidates, const CharText& t) {
    static constexpr std::u32string_view ROLE_ENDS = U"员人长师客者生官警工姐哥爷嫂友";
    for (Span& s : candidates) {
        if (s.kind != Kind::Person || s.start == 0 || s.end > t.size()) continue;
        const std::size_t n = s.end - s.start;
        // A rule's person starts with a surname of its tables unless it is a transliterated name, which
        // the same misreading cuts (顾客敖登格日乐女士: 登格日乐 before 女士).
        if (s.source != Source::Ner &&
            (s.source != Source::Rule || rules::leading_surname(std::u32string_view(t.chars.data() + s.start, n)) > 0))
            continue;
        const auto from = t.chars.begin() + static_cast<std::ptrdiff_t>(s.start);
        // A name padded inside (狐  斌 of 令狐  斌, read on the closed-up copy) counts its chars alone.
        const auto cjk = static_cast<std::size_t>(
            std::count_if(from, t.chars.begin() + static_cast<std::ptrdiff_t>(s.end), chars::is_cjk));
        if (cjk < 2 || cjk > 4 || !chars::is_cjk(t.chars[s.start]) || !chars::is_cjk(t.chars[s.end - 1])) continue;
        if (cjk != n && !std::all_of(from, t.chars.begin() + static_cast<std::ptrdiff_t>(s.end),
                                     [](char32_t c) { return chars::is_cjk(c) || c == U' ' || c == U'\u3000'; }))
            continue;
        const char32_t before = t.chars[s.start - 1];
        // A padded name (郝 明远, "段  巧云") read from its given name on: the surname before the padding.
        if (const std::size_t at = surname_before_padding(t, s.start, s.end); at < s.start) {
            s.start = at;
            continue;
        }
        if (!chars::is_cjk(before)) continue;
        const bool compound = rules::leading_surname(std::u32string_view(t.chars.data() + s.start - 1, 2)) == 2 &&
                              rules::leading_surname(std::u32string_view(t.chars.data() + s.start, n)) < 2;
        const bool single = !compound && rules::leading_surname(std::u32string_view(&before, 1)) == 1 &&
                            !rules::is_common_surname(t.chars[s.start]) &&
                            (n <= 3 || rules::leading_surname(std::u32string_view(t.chars.data() + s.start, n)) == 0);
        if (!compound && !single) continue;
        const std::size_t at = s.start - 1;
        const bool word_ends = at == 0 || !chars::is_cjk(t.chars[at - 1]) || rules::after_person_label(t, at) ||
                               ROLE_ENDS.find(t.chars[at - 1]) != std::u32string_view::npos;
        if (word_ends) s.start = at;
    }
}

// Whether [start, end) is a whole cell of a table row: its cells parted by tabs, '|' or ASCII commas (the
// separators the table pass reads) or aligned with runs of spaces (text taken from a PDF, the table
// persons pass). On each side, give or take single spaces, a separator or the line's edge, and a
// separator on one side at least.
bool is_table_cell(const CharText& t, std::size_t start, std::size_t end) {
    auto space = [](char32_t c) { return c == U' ' || c == U'\u3000'; };
    // What stands on one side: a separator, the line's edge, or neither.
    enum class Side { Separator, Edge, Text };
    auto side = [&](std::size_t spaces, bool at_edge, char32_t c) {
        if (c == U'\t' || c == U'|' || c == U',' || spaces >= 2) return Side::Separator;
        if (at_edge || c == U'\n' || c == U'\r') return Side::Edge;
        return Side::Text;
    };
    std::size_t b = start, e = end;
    while (b > 0 && space(t.chars[b - 1])) --b;
    while (e < t.size() && space(t.chars[e])) ++e;
    const Side before = side(start - b, b == 0, b > 0 ? t.chars[b - 1] : U'\n');
    const Side after = side(e - end, e == t.size(), e < t.size() ? t.chars[e] : U'\n');
    return before != Side::Text && after != Side::Text && (before == Side::Separator || after == Side::Separator);
}

// With the recogniser's reading of the text at hand, a Chinese person that a rule found by the company
// the word keeps (王总, 农民在…, 向东的车), not right after a label or role word nor a whole table cell,
// stands only where the recogniser saw a person on at least one of its chars: the rules take any char
// of the surname list for a surname, and on running text most of their finds that the recogniser does
// not share are ordinary words (任主任, 明显的车).
void drop_rule_persons_the_recogniser_does_not_share(std::vector<Span>& candidates, const CharText& text) {
    // The labels, lines and forms of address are read as the rules read them: traditional characters as
    // simplified (兒子 何樂軒 as 儿子 何乐轩), on a copy whose chars are the text's one for one.
    const std::optional<std::string> folded = folded_text(text.chars);
    const std::optional<CharText> folded_copy = folded ? std::optional<CharText>(std::in_place, *folded) : std::nullopt;
    const CharText& t = folded_copy ? *folded_copy : text;
    std::vector<bool> seen(t.size() + 1, false);
    for (const Span& s : candidates)
        if (s.kind == Kind::Person && s.source == Source::Ner && s.start < s.end && s.end <= t.size())
            std::fill(seen.begin() + static_cast<std::ptrdiff_t>(s.start),
                      seen.begin() + static_cast<std::ptrdiff_t>(s.end), true);
    std::erase_if(candidates, [&](const Span& s) {
        if (s.kind != Kind::Person || s.source != Source::Rule || s.start >= s.end || s.end > t.size()) return false;
        const auto from = t.chars.begin() + static_cast<std::ptrdiff_t>(s.start);
        const auto to = t.chars.begin() + static_cast<std::ptrdiff_t>(s.end);
        if (!std::all_of(from, to, chars::is_cjk)) return false;
        // A name right after a label or role word (联系人张三, 原告王某) is the rules' surest kind, and
        // so is a whole cell of a table (under its 姓名 column).
        if (rules::after_person_label(t, s.start) || is_table_cell(t, s.start, s.end)) return false;
        // So is a name that its line's shape gives away (a chat's speaker, the head of a numbered item).
        if (rules::named_by_its_line(t, s.start, s.end)) return false;
        if (rules::is_form_of_address(t, s.start, s.end)) return false;
        // So is the full name in brackets after a Latin one (Zoe（祝晴）, ZHANG Wei (张伟)).
        if (s.start >= 2 && s.end < t.size() && (t.chars[s.start - 1] == U'（' || t.chars[s.start - 1] == U'(') &&
            chars::is_ascii_alpha(t.chars[s.start - 2]) && (t.chars[s.end] == U'）' || t.chars[s.end] == U')'))
            return false;
        return std::none_of(seen.begin() + static_cast<std::ptrdiff_t>(s.start),
                            seen.begin() + static_cast<std::ptrdiff_t>(s.end), [](bool b) { return b; });
    });
}

// A rule or list organisation that holds a recogniser's person after its first char, where the
// recogniser saw no organisation, ran its name over a stretch of a sentence (主任陈云林和海峡两岸关系协会,
// 南昌市交警支队杨子进支队): it starts after the person, so that the name is not swallowed by it.
// One that is a recognised person and a word for government after it is dropped.
void start_orgs_after_recognised_persons(std::vector<Span>& candidates, const CharText& t) {
    std::vector<std::pair<std::size_t, std::size_t>> persons;
    std::vector<bool> in_org(t.size() + 1, false);  // chars of the recogniser's organisations
    for (const Span& s : candidates) {
        if (s.source != Source::Ner || s.start >= s.end || s.end > t.size()) continue;
        if (s.kind == Kind::Person) persons.emplace_back(s.start, s.end);
        if (s.kind == Kind::Org)
            std::fill(in_org.begin() + static_cast<std::ptrdiff_t>(s.start),
                      in_org.begin() + static_cast<std::ptrdiff_t>(s.end), true);
    }
    if (persons.empty()) return;
    std::ranges::sort(persons);
    // A recognised person's government (瓦杰帕伊政府, 内塔尼亚胡政府) names the person, not an
    // organisation of its own: the person stands, the organisation goes.
    static constexpr std::u32string_view GOVERNMENTS[] = {U"政府", U"内阁", U"政权", U"当局"};
    std::erase_if(candidates, [&](const Span& s) {
        if (s.kind != Kind::Org || (s.source != Source::Rule && s.source != Source::Dict) || s.end > t.size() ||
            in_org[s.start])
            return false;
        for (auto it = std::ranges::lower_bound(persons, std::pair{s.start, std::size_t{0}});
             it != persons.end() && it->first == s.start && it->second < s.end; ++it) {
            const std::u32string_view rest(t.chars.data() + it->second, s.end - it->second);
            if (std::ranges::find(GOVERNMENTS, rest) != std::end(GOVERNMENTS)) return true;
        }
        return false;
    });
    for (Span& s : candidates) {
        if (s.kind != Kind::Org || (s.source != Source::Rule && s.source != Source::Dict)) continue;
        // The last person that lies wholly inside the organisation, after its first char.
        auto it = std::ranges::upper_bound(persons, std::pair{s.start, std::numeric_limits<std::size_t>::max()});
        std::size_t cut = 0;
        for (; it != persons.end() && it->first < s.end; ++it) {
            if (it->second >= s.end || in_org[it->first]) continue;
            // Two chars inside one shop's name that the recogniser reads as a name (北京和睦[家康]复诊所)
            // start with no clear surname: the name stays whole.
            if (it->second - it->first == 2 && !rules::is_clear_surname(t.chars[it->first])) continue;
            if (orgs::person_in_trade_name(std::u32string_view(t.chars.data() + s.start, s.end - s.start),
                                           it->first - s.start))
                continue;
            cut = it->second;
        }
        if (cut > 0) s.start = cut;
    }
}

}  // namespace

bool pads_a_name(const CharText& t, std::size_t at) {
    const auto& c = t.chars;
    auto blank = [&](std::size_t p) { return c[p] == U' ' || c[p] == U'\u3000' || c[p] == U'\t'; };
    auto width = [&](std::size_t a, std::size_t b) {
        std::size_t w = 0;
        for (std::size_t p = a; p < b; ++p) w += c[p] == U'\t' ? 8 : c[p] == U'\u3000' ? 2 : 1;
        return w;
    };
    if (at >= c.size() || (c[at] != U' ' && c[at] != U'\u3000')) return false;
    std::size_t a = at, b = at;
    while (a > 0 && c[a - 1] == c[at]) --a;
    while (b < c.size() && c[b] == c[at]) ++b;
    if (a == 0 || b == c.size() || blank(a - 1) || blank(b) || width(a, b) > 4) return false;
    // The pieces on either side, each one or two Chinese chars.
    std::size_t l = a, r = b;
    while (l > 0 && a - l < 3 && chars::is_cjk(c[l - 1])) --l;
    while (r < c.size() && r - b < 3 && chars::is_cjk(c[r])) ++r;
    if (a - l == 0 || a - l > 2 || r - b == 0 || r - b > 2) return false;
    // The piece before the blanks is a surname, single or compound.
    if (rules::leading_surname(std::u32string_view(c.data() + l, a - l)) != a - l) return false;
    // Before the name a blank, a label's colon or the line's edge (姓名：王  芳); after it a blank or the
    // line's edge, never a colon (甲方：陈思　　乙方：贺璐 parts two fields). A run of blanks beyond either
    // piece is no narrower than this one.
    auto edge = [&](std::size_t p) { return p >= c.size() || c[p] == U'\n' || c[p] == U'\r'; };
    // A quote or a bracket may enclose the name ("贲  丽华", 【段  巧云】).
    auto opens = [&](std::size_t p) { return chars::in_set(c[p], U"：:\"“'‘「『【（([<《"); };
    auto closes = [&](std::size_t p) { return chars::in_set(c[p], U"\"”'’」』】）)]>》"); };
    if (l > 0 && !blank(l - 1) && !edge(l - 1) && !opens(l - 1)) return false;
    // A comma, a stop or a bracket that opens a note may end the name too (苏  勇（…）, 姜 慧，1982年…).
    if (!edge(r) && !blank(r) && !closes(r) && !chars::in_set(c[r], U"，,、；;。（(")) return false;
    std::size_t before = l, after = r;
    while (before > 0 && blank(before - 1)) --before;
    while (after < c.size() && blank(after)) ++after;
    return (before == l || width(before, l) >= width(a, b)) && (after == r || width(r, after) >= width(a, b));
}

void part_persons_at_spaces(std::vector<Span>& hits, const CharText& t) {
    resolve_steps::part_recogniser_spans(hits, t, [&](std::size_t i, const Span& s) -> std::size_t {
        return s.kind == Kind::Person && i > s.start && i + 1 < s.end && t.chars[i] == U' ' &&
               chars::is_cjk(t.chars[i - 1]) && chars::is_cjk(t.chars[i + 1]);
    });
}

// A recogniser person that a line holds alone but for one given-name char after it (欧阳晓 of a line
// 欧阳晓蕾, as a directory heads each entry with its name): the name is the whole line, a surname of the
// tables and two given-name chars, so that no char of it stays readable.
void complete_names_alone_on_their_line(std::vector<Span>& candidates, const CharText& t) {
    auto blank = [](char32_t c) { return c == U' ' || c == U'\u3000' || c == U'\t' || c == U'\r'; };
    for (Span& s : candidates) {
        if (s.kind != Kind::Person || s.source != Source::Ner || s.end >= t.size() || s.end <= s.start) continue;
        std::size_t a = s.start;
        while (a > 0 && blank(t.chars[a - 1])) --a;
        if (a > 0 && t.chars[a - 1] != U'\n') continue;
        std::size_t b = s.end + 1;
        while (b < t.size() && blank(t.chars[b])) ++b;
        if (b < t.size() && t.chars[b] != U'\n') continue;
        const char32_t last = t.chars[s.end];
        if (!chars::is_cjk(last) || !rules::persons::is_given_char(last)) continue;
        const std::u32string_view whole(t.chars.data() + s.start, s.end + 1 - s.start);
        const std::size_t k = rules::leading_surname(whole);
        if (k == 0 || whole.size() != k + 2 || !std::ranges::all_of(whole, chars::is_cjk)) continue;
        s.end += 1;
    }
}

void refine(std::vector<Span>& candidates, std::vector<Span>& uncertain, const CharText& t) {
    trim_recognised_hits(candidates, t);
    drop_recognised_persons_in_product_fields(candidates, t);
    complete_recognised_names(candidates, t);
    complete_names_alone_on_their_line(candidates, t);
    extend_recognised_names_over_their_surname(candidates, t);
    drop_rule_persons_the_recogniser_does_not_share(candidates, t);
    start_orgs_after_recognised_persons(candidates, t);
    keep_likely_uncertain_hits(uncertain, t);
}

}  // namespace quorl::recognised_hits
