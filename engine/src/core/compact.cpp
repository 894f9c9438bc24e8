// Text compaction (see compact.h).
#include "compact.h"

#include <string_view>

#include "narrow.h"
#include "quorl/char_text.h"
#include "quorl/utf8.h"
#include "detect/detectors.h"

namespace quorl {
namespace {

using chars::is_ascii_alnum;
using chars::is_ascii_digit;
using chars::is_cjk;
using chars::is_white_space;

// Currency signs before an amount, and the units after a number that make it a number of its own.
constexpr char32_t CURRENCY_SIGNS[] = U"￥¥$€£";
constexpr char32_t UNITS[] = U"号楼栋幢层室单户月日年岁期";
// The units of a house, building, floor or room number.
constexpr std::u32string_view ADDRESS_UNITS = U"号楼栋幢层室单座";

bool is_blank(char32_t c) { return c == U' ' || c == U'\u3000'; }
bool cjk_or_digit(char32_t c) { return is_cjk(c) || is_ascii_digit(c); }
bool cjk_or_alnum(char32_t c) { return is_cjk(c) || is_ascii_alnum(c); }
bool capital(char32_t c) { return c >= U'A' && c <= U'Z'; }

struct Line {
    std::uint32_t begin, end;  // [begin, end) in the input, without the line feed
    bool has_break;            // a line feed follows at `end`
};

// The characters compaction reads: the input itself, or the input with runs of blank lines
// collapsed (its characters at the places a map gives), so that no collapsed copy is made.
struct Plain {
    const std::vector<char32_t>& c;
    char32_t operator[](std::size_t i) const { return c[i]; }
    std::size_t size() const { return c.size(); }
    std::uint32_t input_index(std::size_t i) const { return static_cast<std::uint32_t>(i); }
};
struct Collapsed {
    const std::vector<char32_t>& c;
    const std::vector<std::uint32_t>& map;
    char32_t operator[](std::size_t i) const { return c[map[i]]; }
    std::size_t size() const { return map.size(); }
    std::uint32_t input_index(std::size_t i) const { return map[i]; }
};

template <class Chars>
std::vector<Line> split_lines(const Chars& c) {
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] == U'\n') {
            lines.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i), true});
            start = i + 1;
        }
    }
    lines.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(c.size()), false});
    return lines;
}

// A spaced line has at least four ideographs, and at least half as many ideograph–space–ideograph
// triples as ideographs.
template <class Chars>
bool is_spaced(const Chars& c, const Line& l) {
    std::size_t h = 0, t = 0;
    for (std::size_t i = l.begin; i < l.end; ++i) {
        if (is_cjk(c[i])) ++h;
        if (i + 2 < l.end && is_cjk(c[i]) && c[i + 1] == U' ' && is_cjk(c[i + 2])) ++t;
    }
    return h >= 4 && 2 * t >= h;
}

// Does the next line start like a numbered item: one or two digits and one of the item marks?
template <class Chars>
bool starts_numbered_item(const Chars& c, const Line& m) {
    std::size_t i = m.begin;
    while (i < m.end && is_ascii_digit(c[i])) ++i;
    std::size_t run = i - m.begin;
    if (run < 1 || run > 2 || i >= m.end) return false;
    return std::u32string_view(U".)、．）").find(c[i]) != std::u32string_view::npos;
}

// Does the line end in a number that stands whole: a mobile number (11 digits, 1 then 3–9), or an
// amount after a currency sign ("-￥300")? Its digits end there, and a digit on the next line is
// something else (a house number, a count), never the rest of it.
template <class Chars>
bool ends_in_whole_number(const Chars& c, const Line& l) {
    std::size_t i = l.end;
    while (i > l.begin && is_ascii_digit(c[i - 1])) --i;
    const std::size_t run = l.end - i;
    if (run == 11 && c[i] == U'1' && c[i + 1] >= U'3' && c[i + 1] <= U'9') return true;
    return run > 0 && i > l.begin && std::u32string_view(CURRENCY_SIGNS).find(c[i - 1]) != std::u32string_view::npos;
}

// Do the next line's leading digits carry a unit (2号楼, 3月, 5栋)? Then they are a number of their own.
template <class Chars>
bool starts_with_unit_number(const Chars& c, const Line& m) {
    std::size_t i = m.begin;
    while (i < m.end && is_ascii_digit(c[i])) ++i;
    return i > m.begin && i < m.end && std::u32string_view(UNITS).find(c[i]) != std::u32string_view::npos;
}

// Is the blank at `i` one that a PDF text layer sets between an ideograph and a house, floor or room
// number, or between such a number and its unit (科技园南路 18 号海岸大厦 2501 室)? Closed up, the
// address reads as one.
template <class Chars>
bool blank_in_address_number(const Chars& c, const Line& l, std::size_t i) {
    // The unit as written in either script (28樓, 3座).
    auto unit_at = [&](std::size_t k) {
        return k < l.end && ADDRESS_UNITS.find(simplified_of(c[k])) != std::u32string_view::npos;
    };
    // A number from k: digits, where a text recogniser may have set a blank between two of them (1 7),
    // or one capital (a block's or a flat's letter: 17 楼 F 座). Its end, or k.
    auto number_from = [&](std::size_t k) {
        std::size_t j = k;
        while (j < l.end && (is_ascii_digit(c[j]) || (j > k && is_blank(c[j]) && j + 1 < l.end &&
                                                      is_ascii_digit(c[j - 1]) && is_ascii_digit(c[j + 1]))))
            ++j;
        if (j == k && j < l.end && capital(c[j])) ++j;
        return j;
    };
    // The same number ending at k: its start, or k.
    auto number_to = [&](std::size_t k) {
        std::size_t b = k;
        while (b > l.begin && (is_ascii_digit(c[b - 1]) || (b < k && is_blank(c[b - 1]) && b - 1 > l.begin &&
                                                            is_ascii_digit(c[b - 2]) && is_ascii_digit(c[b]))))
            --b;
        if (b == k && b > l.begin && capital(c[b - 1]) && (b - 1 == l.begin || !is_ascii_alnum(c[b - 2]))) --b;
        return b;
    };
    auto unit_after = [&](std::size_t j) { return unit_at(j) || (j < l.end && is_blank(c[j]) && unit_at(j + 1)); };
    auto ideograph_before = [&](std::size_t b) {
        return b > l.begin && (is_cjk(c[b - 1]) || (is_blank(c[b - 1]) && b - 1 > l.begin && is_cjk(c[b - 2])));
    };
    // An ideograph, the blank, a number, an optional blank and a unit.
    if (i > l.begin && is_cjk(c[i - 1])) {
        const std::size_t j = number_from(i + 1);
        if (j > i + 1 && unit_after(j)) return true;
    }
    // A blank inside the number, which an ideograph (and a blank) comes before and a unit after.
    if (i > l.begin && is_ascii_digit(c[i - 1]) && i + 1 < l.end && is_ascii_digit(c[i + 1]))
        return ideograph_before(number_to(i)) && unit_after(number_from(i + 1));
    // An ideograph, an optional blank, a number, the blank and a unit; or a number that begins a line
    // (the line before may be a wrap that ends in the ideograph), the blank and a unit.
    if (unit_at(i + 1)) {
        const std::size_t b = number_to(i);
        if (b == i) return false;
        return b == l.begin || ideograph_before(b);
    }
    return false;
}

// Is the blank at `i` one that a text recogniser set inside the body word that ends a name (电子商务有限公 司,
// 江城人民医 院)? One blank between two ideographs that make the word, after more of the name. Closed up,
// the name reads whole.
template <class Chars>
bool blank_in_body_word(const Chars& c, const Line& l, std::size_t i) {
    static constexpr std::u32string_view WORDS[] = {U"公司", U"有限", U"集团", U"银行", U"支行", U"分行",
                                                    U"医院", U"大学", U"学院", U"中心", U"学校"};
    if (i < l.begin + 2 || i + 1 >= l.end || !is_cjk(c[i - 2]) || !is_cjk(c[i - 1]) || !is_cjk(c[i + 1])) return false;
    const char32_t pair[] = {c[i - 1], c[i + 1]};
    return std::ranges::find(WORDS, std::u32string_view(pair, 2)) != std::end(WORDS);
}

// Is the blank at `i` part of the run that pads a name to line it up (令狐  斌, 姜 慧, 邱  晨老师)? The
// run is of one kind of blank, at most two columns wide (a label is spread wider: 籍    贯); before it a
// surname stands alone (a single or a compound one, opening its piece), after it a char a given name may
// hold. Closed up, the name reads as the detectors and the recogniser know names, and what they find on
// the copy covers the blanks.
template <class Chars>
bool blank_padding_a_name(const Chars& c, const Line& l, std::size_t i) {
    std::size_t b = i, e = i;
    while (b > l.begin && c[b - 1] == c[i]) --b;
    while (e < l.end && c[e] == c[i]) ++e;
    if ((e - b) * (c[i] == U'\u3000' ? 2 : 1) > 2 || e >= l.end || !is_cjk(c[e]) ||
        !rules::persons::is_given_char(c[e]))
        return false;
    // The given name is the piece after the blanks, one or two chars, or those before a polite title
    // (邱  晨老师); a longer piece is a word of its own (岳    财务审核 parts two fields).
    std::size_t g = e;
    while (g < l.end && is_cjk(c[g])) ++g;
    if (g - e > 2) {
        static constexpr std::u32string_view TITLES[] = {U"老师", U"先生", U"女士", U"小姐", U"同学",
                                                         U"医生", U"经理", U"主任", U"师傅", U"阿姨"};
        const bool titled = g - e <= 4 && std::ranges::any_of(TITLES, [&](std::u32string_view w) {
                                return g - e - w.size() >= 1 && c[g - 2] == w[0] && c[g - 1] == w[1];
                            });
        if (!titled) return false;
        g -= 2;
    }
    std::size_t s = b;
    while (s > l.begin && b - s < 3 && is_cjk(c[s - 1])) --s;
    // The surname opens its piece: the line's start, a blank, a TAB, a label's colon, a quote, an opening
    // bracket or a list mark before it (初二（4）班 期中 is no name: the bracket closes a word's part).
    if (s == b || b - s > 2 ||
        (s > l.begin && !is_white_space(c[s - 1]) && !chars::in_set(c[s - 1], U"：:=\"“'‘「『【（([<《、，,；;-—")))
        return false;
    // A given name padded from its own surname is no surname of the next piece (马  福 包车).
    if (s > l.begin && is_blank(c[s - 1]) && blank_padding_a_name(c, l, s - 1)) return false;
    const std::u32string surname = b - s == 2 ? std::u32string{c[s], c[s + 1]} : std::u32string{c[s]};
    if (rules::leading_surname(surname) != surname.size()) return false;
    // A label word spread to the width of a longer one (籍    贯, 单  位) is no name.
    std::u32string closed = surname;
    for (std::size_t k = e; k < g; ++k) closed.push_back(c[k]);
    return !rules::is_grid_label_word(closed) && !rules::is_person_word(closed);
}

template <class Chars>
bool holds_tab(const Chars& c, const Line& l) {
    for (std::size_t i = l.begin; i < l.end; ++i)
        if (c[i] == U'\t') return true;
    return false;
}

// Two rows of one comma-separated table (a CSV export): both lines hold the same number, two or
// more, of ASCII commas.
template <class Chars>
bool csv_rows(const Chars& c, const Line& l, const Line& m) {
    auto commas = [&](const Line& x) {
        std::size_t n = 0;
        for (std::size_t i = x.begin; i < x.end; ++i) n += c[i] == U',';
        return n;
    };
    const std::size_t n = commas(l);
    return n >= 2 && commas(m) == n;
}

// The clause marks of a line (，。；).
template <class Chars>
std::size_t clause_marks(const Chars& c, const Line& l) {
    std::size_t n = 0;
    for (std::size_t i = l.begin; i < l.end; ++i) n += c[i] == U'，' || c[i] == U'。' || c[i] == U'；';
    return n;
}

template <class Chars>
bool keep_break(const Chars& c, const Line& l, const Line& m, bool l_spaced) {
    // 1. An empty line, or one ending in white space (a CR of CR-LF text), keeps its break.
    if (l.end == l.begin || is_white_space(c[l.end - 1])) return true;
    char32_t last = c[l.end - 1];
    // 2. A digit run split over the break is joined, unless the line already ends in a whole number
    //    or the next line's digits carry a unit: joining those would put a number over the break
    //    (电话13812345678 / 2号楼).
    if ((is_ascii_digit(last) || last == U'-') && l.end - l.begin >= 2 && m.end > m.begin &&
        is_ascii_digit(c[m.begin])) {
        if (ends_in_whole_number(c, l) || starts_with_unit_number(c, m)) return true;
        // Rows of a table end where their line ends: the next row's first cell (its number) is no
        // part of the last cell of this one (…2栋603⏎2→LT0027). A cell never ends in a hyphen after
        // a letter or digit, though: that is a code wrapped at its hyphen (编码：ZZ-2025-⏎0177).
        const bool hyphen_cut = last == U'-' && (is_ascii_digit(c[l.end - 2]) || chars::is_ascii_alpha(c[l.end - 2]));
        if (!hyphen_cut && (holds_tab(c, l) || holds_tab(c, m) || csv_rows(c, l, m))) return true;
        std::size_t digits = 0;
        for (std::size_t i = l.end; i > l.begin; --i) {
            char32_t x = c[i - 1];
            if (is_ascii_digit(x)) ++digits;
            else if (x != U'-' && x != U' ') break;
        }
        if (digits >= 2 && !starts_numbered_item(c, m)) return false;
    }
    // 3. Only a break between two word characters can be a wrap.
    if (!(cjk_or_alnum(last) && m.end > m.begin && cjk_or_alnum(c[m.begin]))) return true;
    // 4. Tables and word lists keep their lines. A blank between an ideograph and a Latin letter or
    //    digit is no gap between words: PDF text layers set one there in running text (身份证号
    //    440305…，手机 1867…).
    if (csv_rows(c, l, m)) return true;
    if (!l_spaced) {
        std::size_t gaps = 0;
        for (std::size_t i = l.begin; i < l.end; ++i) {
            if (c[i] == U'\t') return true;
            if (c[i] == U' ' && i > l.begin && i + 1 < l.end && !is_white_space(c[i - 1]) &&
                !is_white_space(c[i + 1]) && is_cjk(c[i - 1]) == is_cjk(c[i + 1]))
                ++gaps;
        }
        // Words set apart in running prose (…，户籍地 某省⏎某市某区 某大街…，) are no word list: a line of
        //    two clauses or more that the next line goes on in clauses is a paragraph wrapped.
        if (gaps > 1 && !(clause_marks(c, l) >= 2 && clause_marks(c, m) >= 1)) return true;
    }
    // 5. A numbered item starts a new line. Digits and a space followed by a unit are no item number
    //    but a number with its unit set apart, as PDF text layers write them (…科技园南路⏎18 号海岸大厦).
    {
        std::size_t i = m.begin;
        while (i < m.end && is_ascii_digit(c[i])) ++i;
        if (i > m.begin && i < m.end && std::u32string_view(U" ).、．）").find(c[i]) != std::u32string_view::npos) {
            std::size_t k = i;
            while (k < m.end && is_blank(c[k])) ++k;
            const bool unit_follows =
                k > i && k < m.end && std::u32string_view(UNITS).find(c[k]) != std::u32string_view::npos;
            if (!unit_follows) return true;
        }
        // Also when numbered in Chinese numerals: 一、会议内容, 十二、附则.
        i = m.begin;
        while (i < m.end && i < m.begin + 3 &&
               std::u32string_view(U"一二三四五六七八九十").find(c[i]) != std::u32string_view::npos)
            ++i;
        if (i > m.begin && i < m.end && c[i] == U'、') return true;
    }
    // 6. So does a label line ("字段：…"), also one in Latin letters or both ("QQ：…", "E-mail：…",
    //    "微信/QQ：…"): a number that ends the line before is not joined to the next field's label.
    for (std::size_t i = m.begin; i < m.end && i < m.begin + 10; ++i) {
        if (c[i] == U':' || c[i] == U'：') {
            if (i == m.begin) break;
            bool label = true;
            for (std::size_t k = m.begin; k < i; ++k)
                label = label && (is_cjk(c[k]) || chars::is_ascii_alpha(c[k]) ||
                                  std::u32string_view(U"-/（）() ").find(c[k]) != std::u32string_view::npos);
            if (label) return true;
            break;
        }
    }
    // 7. Otherwise the line was wrapped mid-sentence.
    return false;
}

// The map of the compacted copy of `c` (see compact_map), nothing when it would not change.
template <class Chars>
std::optional<CompactMap> map_inner(const Chars& c, bool aggressive) {
    const auto lines = split_lines(c);
    // One walk decides; with `out` it also writes the map. The first walk has no `out`, so a text
    // that compaction leaves alone costs no copy.
    auto walk = [&](CompactMap* out) {
        bool changed = false;
        for (std::size_t li = 0; li < lines.size(); ++li) {
            const Line& l = lines[li];
            const bool spaced = is_spaced(c, l);
            for (std::size_t i = l.begin; i < l.end; ++i) {
                if (aggressive && !spaced && is_blank(c[i]) && blank_in_address_number(c, l, i)) {
                    changed = true;
                    continue;
                }
                if (aggressive && !spaced && is_blank(c[i]) && blank_in_body_word(c, l, i)) {
                    changed = true;
                    continue;
                }
                if (!spaced && is_blank(c[i]) && blank_padding_a_name(c, l, i)) {
                    changed = true;
                    continue;
                }
                if (spaced && is_blank(c[i])) {
                    // Removed when the nearest non-blank chars on both sides are ideographs or digits.
                    std::size_t b = i;
                    while (b > l.begin && is_white_space(c[b - 1])) --b;
                    std::size_t a = i + 1;
                    while (a < l.end && is_white_space(c[a])) ++a;
                    if (b > l.begin && a < l.end && cjk_or_digit(c[b - 1]) && cjk_or_digit(c[a])) {
                        changed = true;
                        continue;
                    }
                }
                if (out) out->push_back(c.input_index(i));
            }
            if (!l.has_break) continue;
            if (!aggressive || keep_break(c, l, lines[li + 1], spaced)) {
                if (out) out->push_back(c.input_index(l.end));
            } else {
                changed = true;
            }
            if (!out && changed) return true;  // the deciding walk can stop at the first change
        }
        return changed;
    };
    if (!walk(nullptr)) return std::nullopt;
    CompactMap map;
    walk(&map);
    map.shrink_to_fit();
    return map;
}

std::optional<Compacted> with_text(const std::vector<char32_t>& c, const std::optional<CompactMap>& runs) {
    if (!runs) return std::nullopt;
    Compacted out;
    out.map = runs->expanded();
    std::size_t bytes = 0;
    for (std::uint32_t i : out.map) bytes += utf8::encoded_width(c[i]);
    out.text.reserve(bytes);
    for (std::uint32_t i : out.map) utf8::append(out.text, c[i]);
    return out;
}

}  // namespace

std::optional<CompactMap> compact_map(const std::vector<char32_t>& c, bool compact) {
    if (!compact) return map_inner(Plain{c}, false);

    // Paragraph test: how many blank-line separated paragraphs end mid-sentence?
    std::size_t n = 0, x = 0;
    auto count_piece = [&](std::size_t begin, std::size_t end) {
        while (end > begin && is_white_space(c[end - 1])) --end;
        if (end == begin) return;
        ++n;
        if (cjk_or_alnum(c[end - 1])) ++x;
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        if (c[i] == U'\n' && c[i + 1] == U'\n') {
            count_piece(start, i);
            start = i + 2;
            ++i;
        }
    }
    count_piece(start, c.size());

    if (!(n >= 8 && 10 * x >= 6 * n)) return map_inner(Plain{c}, true);

    // Wrapped lines with a blank line after each: collapse the blank lines first (as a map only).
    std::vector<std::uint32_t> collapse_map;
    collapse_map.reserve(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        collapse_map.push_back(static_cast<std::uint32_t>(i));
        if (c[i] != U'\n') continue;
        std::size_t j = i + 1;
        bool has_lf = false;
        while (j < c.size() && (c[j] == U'\n' || c[j] == U' ' || c[j] == U'\u3000')) {
            has_lf = has_lf || c[j] == U'\n';
            ++j;
        }
        if (has_lf) i = j - 1;
    }
    if (auto inner = map_inner(Collapsed{c, collapse_map}, true)) return inner;
    CompactMap collapsed;
    for (const std::uint32_t i : collapse_map) collapsed.push_back(i);
    collapsed.shrink_to_fit();
    return collapsed;
}

std::optional<Compacted> compact_inner(const std::vector<char32_t>& c, bool aggressive) {
    return with_text(c, map_inner(Plain{c}, aggressive));
}

std::optional<Compacted> compact_text(const std::vector<char32_t>& c, bool compact) {
    return with_text(c, compact_map(c, compact));
}

}  // namespace quorl
