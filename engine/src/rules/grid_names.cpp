// Names in grids (see grid_names.h). The line is read once per pass; each test looks at a few chars.
#include "grid_names.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "detect/detectors.h"
#include "detect/span_helpers.h"
#include "detect/vocabulary.h"
#include "persons_lists.h"
#include "persons_shared.h"
#include "tab_tables.h"

namespace quorl::rules::grid {
namespace {

using chars::is_ascii_digit;
using chars::is_cjk;

// The words of a grid's header and of its summary and note rows that the column classifier does not
// name (it names 姓名, 电话, 金额 …): a spaced form of them (性  别, 合  计, 签  字) is a label, and a
// surname char among them (金 of 金额, 单 of 单价, 籍 of 籍贯) starts no name there.
constexpr std::u32string_view LABEL_WORDS[] = {
    U"姓名", U"名字", U"性别", U"年龄", U"民族", U"籍贯",     U"序号",     U"编号",   U"备注",   U"合计",   U"小计",
    U"总计", U"共计", U"累计", U"金额", U"数额", U"款额",     U"礼金",     U"礼品",   U"日期",   U"时间",   U"签名",
    U"签字", U"签到", U"签章", U"盖章", U"部门", U"单位",     U"职务",     U"职称",   U"职位",   U"岗位",   U"科室",
    U"班级", U"年级", U"单价", U"数量", U"说明", U"事由",     U"党派",     U"宗教",   U"关系",   U"家庭",   U"学历",
    U"照片", U"相片", U"人数", U"经办", U"经手", U"审核",     U"复核",     U"摘要",   U"项目",   U"类别",   U"类型",
    U"状态", U"成绩", U"分数", U"名次", U"得分", U"意见",     U"评语",     U"等级",   U"原因",   U"用途",   U"身份",
    U"余额", U"期限", U"次数", U"天数", U"面积", U"规格",     U"品名",     U"价格",   U"总价",   U"出纳",   U"会计",
    U"主管", U"组长", U"班长", U"队长", U"科长", U"政治面貌", U"文化程度", U"填表人", U"制表人", U"登记人", U"证明人"};

// The words of a header that name a column of people (its cells are names): the person headers the
// column classifier knows, and the columns of sign-in sheets and gift and donation lists.
constexpr std::u32string_view NAME_COLUMN_WORDS[] = {U"姓名",   U"名字",   U"签名",   U"签到",   U"签字",
                                                     U"经办人", U"收款人", U"捐款人", U"捐赠人", U"领款人",
                                                     U"随礼人", U"送礼人", U"礼金人", U"签收人", U"报名人"};

// The first cells of a table's summary and note rows, which stand in its name column.
constexpr std::u32string_view SUMMARY_WORDS[] = {U"合计", U"小计", U"总计", U"共计", U"累计", U"平均",
                                                 U"备注", U"说明", U"空白", U"待定", U"以下", U"以上"};

bool in_words(std::u32string_view w, std::span<const std::u32string_view> words) {
    return std::ranges::find(words, w) != words.end();
}

std::u32string closed_up(std::u32string_view v) {
    std::u32string out;
    for (char32_t ch : v)
        if (!is_grid_blank(ch)) out.push_back(ch);
    return out;
}

bool name_blank(char32_t c) { return c == U' ' || c == U'\u3000'; }

// The pieces of a line between runs of blanks.
std::vector<Piece> split(std::u32string_view line) {
    std::vector<Piece> out;
    for (std::size_t i = 0; i < line.size();) {
        if (is_grid_blank(line[i]) || line[i] == U'\r') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && !is_grid_blank(line[j]) && line[j] != U'\r') ++j;
        out.push_back({i, j - i});
        i = j;
    }
    return out;
}

std::u32string_view text_of(std::u32string_view line, Piece p) { return line.substr(p.start, p.size); }

// A whole name without blanks: a surname and one or two given-name chars, no common word at its start.
// `clear` asks for a surname that is no common word char (where nothing but the row vouches for it).
bool whole_name(std::u32string_view v, bool clear) {
    const std::size_t k = leading_surname(v);
    if (k == 0 || v.size() < k + 1 || v.size() > k + 2) return false;
    if (k == 1 && clear && !is_clear_surname(v[0])) return false;
    if (!std::all_of(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(), persons::is_given_char)) return false;
    if (grid_label_word(v)) return false;
    return !starts_with_name_stop_word(v.data(), v.data() + v.size());
}

// A name of a row that no header vouches for: a whole name or a spaced one of a clear surname, and
// no place (张家港, 石家庄).
bool row_name(std::u32string_view v) {
    if (spaced_name(v, false)) return true;
    if (!whole_name(v, true)) return false;
    if (in_set(v.back(), U"省市区县镇乡村路街港湾庄屯寨")) return false;
    return !starts_with_place(utf8::encode(v.data(), v.data() + v.size()));
}

// A cell of a name column: a name of any surname of the tables, spaced or not, or a transliterated one
// (扎西多吉, 阿依古丽·吐尔逊); a short value led by a clear surname even where it reads as a word too (许可).
bool column_name(std::u32string_view v) {
    if (v.empty() || std::ranges::any_of(SUMMARY_WORDS, [&](std::u32string_view w) { return v.starts_with(w); }))
        return false;
    if (spaced_name(v, true)) return true;
    if (grid_label_word(v)) return false;
    const std::size_t k = leading_surname(v);
    if (k > 0 && v.size() >= k + 1 && v.size() <= k + 2 &&
        std::all_of(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(), persons::is_given_char) &&
        (!starts_with_name_stop_word(v.data(), v.data() + v.size()) || (v.size() <= 3 && is_clear_surname(v[0]))))
        return true;
    return v.size() >= 2 && reads_as_transliterated_name(v);
}

// An amount beside a name in a gift or donation list: digits, maybe decimals, a currency sign before or
// a unit after (500元, ¥300, 1000.00, 200块).
bool amount(std::u32string_view v) {
    std::size_t i = 0;
    if (i < v.size() && in_set(v[i], U"¥￥$")) ++i;
    const std::size_t digits = i;
    while (i < v.size() && (is_ascii_digit(v[i]) || in_set(v[i], U",，."))) ++i;
    if (i == digits || !is_ascii_digit(v[digits])) return false;
    const std::u32string_view unit = v.substr(i);
    return unit.empty() || unit == U"元" || unit == U"块" || unit == U"万元" || unit == U"万" || unit == U"元整";
}

// A mobile or identity number beside a name (毋晨阳  410184199706223514): eleven digits or more, maybe an X
// at the end of an identity number.
bool personal_number(std::u32string_view v) {
    std::size_t digits = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (is_ascii_digit(v[i])) ++digits;
        else if (!((v[i] == U'X' || v[i] == U'x') && i + 1 == v.size())) return false;
    }
    return digits >= 11 && digits <= 18;
}

// The number of an item: 1, 1., 1、, (1), ①.
bool serial(std::u32string_view v) {
    if (v.size() == 1 && v[0] >= U'①' && v[0] <= U'⑳') return true;
    std::size_t i = 0;
    if (i < v.size() && in_set(v[i], U"(（")) ++i;
    const std::size_t digits = i;
    while (i < v.size() && is_ascii_digit(v[i])) ++i;
    if (i == digits || i - digits > 3) return false;
    const std::u32string_view rest = v.substr(i);
    return rest.empty() || rest == U"." || rest == U"、" || rest == U"．" || rest == U")" || rest == U"）";
}

// The display column where each piece starts, a Chinese char counted as two columns as a fixed-width
// font shows it, and its width.
std::vector<std::pair<std::size_t, std::size_t>> display_columns(std::u32string_view line,
                                                                 const std::vector<Piece>& pieces) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t col = 0, i = 0;
    auto width = [](char32_t c) -> std::size_t { return is_cjk(c) || c == U'\u3000' ? 2 : c == U'\t' ? 4 : 1; };
    for (const Piece& p : pieces) {
        for (; i < p.start; ++i) col += width(line[i]);
        std::size_t w = 0;
        for (; i < p.start + p.size; ++i) w += width(line[i]);
        out.emplace_back(col, w);
        col += w;
    }
    return out;
}

// Rows of names alone, or of names and amounts, with maybe an item's number: a row of three names or
// more (张建国　李秀英　王磊), a row of two names each with its amount (刘德福 500元  陈桂兰 300元), a name
// with its mobile or identity number and nothing else, or a run of three rows or more of one name each with
// its amount or its number (1. 王芳 / 2. 李明 …).
struct RowReading {
    std::vector<Piece> names;
    bool strong = false;  // a list on its own
    bool weak = false;    // a list when rows like it stand around it
};

RowReading read_row(std::u32string_view line, const std::vector<Piece>& pieces) {
    RowReading r;
    std::size_t amounts_beside_names = 0, numbers_beside_names = 0;
    bool numbered = false;
    std::set<std::u32string_view> distinct;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::u32string_view v = text_of(line, pieces[i]);
        if (row_name(v)) {
            r.names.push_back(pieces[i]);
            distinct.insert(v);
            // Its amount after it (刘德福 500元) or, where the row starts with one, before it (¥200 蔡文斌).
            const bool amount_first = !pieces.empty() && amount(text_of(line, pieces[0]));
            if (!amount_first && i + 1 < pieces.size() && amount(text_of(line, pieces[i + 1]))) ++amounts_beside_names;
            if (amount_first && i > 0 && amount(text_of(line, pieces[i - 1]))) ++amounts_beside_names;
            if ((i + 1 < pieces.size() && personal_number(text_of(line, pieces[i + 1]))) ||
                (i > 0 && personal_number(text_of(line, pieces[i - 1]))))
                ++numbers_beside_names;
        } else if (serial(v)) {
            numbered = numbered || i == 0;
        } else if (!amount(v) && !personal_number(v)) {
            return {};
        }
    }
    const std::size_t n = r.names.size();
    if (n == 0) return {};
    // A name beside its own mobile or identity number is a person on its own.
    r.strong = (n >= 3 && distinct.size() >= 2) || (n >= 2 && amounts_beside_names == n && distinct.size() == n) ||
               (n == 1 && numbers_beside_names == 1);
    r.weak = amounts_beside_names == n || (numbered && n == 1);
    return r;
}

// A header of labels over a grid: every cell a label word, at least one naming a column of people.
struct Header {
    std::vector<Piece> pieces;
    std::vector<std::pair<std::size_t, std::size_t>> columns;
    std::vector<std::size_t> name_columns;
};

std::optional<Header> read_header(std::u32string_view line, const std::vector<Piece>& pieces) {
    if (pieces.empty()) return std::nullopt;
    Header h;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::u32string_view v = text_of(line, pieces[i]);
        const std::u32string closed = closed_up(v);
        if (!grid_label_word(closed)) return std::nullopt;
        const std::string word = utf8::encode(closed.data(), closed.data() + closed.size());
        if (in_words(closed, NAME_COLUMN_WORDS) || tab_tables::col_kind(word) == Kind::Person)
            h.name_columns.push_back(i);
    }
    if (h.name_columns.empty()) return std::nullopt;
    h.pieces = pieces;
    h.columns = display_columns(line, pieces);
    return h;
}

// The piece of a row under the header's column `col`: the piece of the same place when the row has as
// many pieces as the header, else the one that starts under the header cell (give or take one column).
std::optional<Piece> under(const Header& h, std::size_t col, std::u32string_view line,
                           const std::vector<Piece>& pieces) {
    if (pieces.size() == h.pieces.size()) return pieces[col];
    const auto at = display_columns(line, pieces);
    const std::size_t hs = h.columns[col].first;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (at[i].first + 1 >= hs && at[i].first <= hs + 1) return pieces[i];
    return std::nullopt;
}

// A spaced name as a person field's value (姓  名：沈 国平, 经办人 王  芳, 母亲程 璐): after the label, to the
// end of the value.
void spaced_field_values(const CharText& t, std::vector<Span>& out) {
    const auto& c = t.chars;
    for (std::size_t p = 1; p < c.size(); ++p) {
        if (!name_blank(c[p]) || name_blank(c[p - 1])) continue;
        std::size_t g = p;
        while (g < c.size() && name_blank(c[g])) ++g;
        std::size_t e = g;
        while (e < c.size() && e - g < 3 && is_cjk(c[e])) ++e;
        if (e == g || e - g > 2 || (e < c.size() && is_cjk(c[e]))) continue;
        for (std::size_t k = 1; k <= 2 && k <= p; ++k) {
            const std::size_t s = p - k;
            if (!spaced_name(std::u32string_view(c.data() + s, e - s), true)) continue;
            // After the label and its separator, or right after a kinsman or a role (母亲程 璐（电话…）).
            if ((label_end_before(t, s) < s && after_person_label(t, s)) ||
                persons_internal::person_label_word_ends_at(t, s)) {
                out.push_back({s, e, Kind::Person, Source::Rule});
                break;
            }
        }
    }
}

}  // namespace

bool is_grid_blank(char32_t c) { return c == U' ' || c == U'\u3000' || c == U'\t'; }

bool grid_label_word(std::u32string_view closed) {
    if (closed.size() < 2 || closed.size() > 6) return false;
    if (in_words(closed, LABEL_WORDS) || in_words(closed, NAME_COLUMN_WORDS)) return true;
    return tab_tables::col_kind(utf8::encode(closed.data(), closed.data() + closed.size())).has_value();
}

bool spaced_name(std::u32string_view v, bool any_surname) {
    const std::size_t b = v.find_first_of(U" \u3000");
    if (b == std::u32string_view::npos || b == 0 || b > 2) return false;
    std::size_t g = b;
    while (g < v.size() && name_blank(v[g])) ++g;
    if (g - b > 4) return false;
    const std::u32string_view surname = v.substr(0, b), given = v.substr(g);
    if (given.empty() || given.size() > 2) return false;
    if (!std::ranges::all_of(surname, is_cjk)) return false;
    if (b == 2) {
        if (leading_surname(surname) != 2) return false;
    } else if (!(any_surname ? is_any_surname(surname[0]) : is_clear_surname(surname[0]))) {
        return false;
    }
    if (!std::ranges::all_of(given, persons::is_given_char)) return false;
    const std::u32string closed = std::u32string(surname) + std::u32string(given);
    if (grid_label_word(closed)) return false;
    return !starts_with_name_stop_word(closed.data(), closed.data() + closed.size());
}

std::vector<Piece> join_spaced(std::u32string_view line, const std::vector<Piece>& pieces) {
    std::vector<Piece> out;
    out.reserve(pieces.size());
    auto single_han = [&](std::size_t i) { return pieces[i].size == 1 && is_cjk(line[pieces[i].start]); };
    // A word is spaced out evenly (联 系 电 话); a wider gap parts two words (姓  名    签  到).
    auto evenly_spaced = [&](std::size_t i, std::size_t j) {
        for (std::size_t k = i + 2; k < j; ++k)
            if (pieces[k].start - pieces[k - 1].start != pieces[i + 1].start - pieces[i].start) return false;
        return true;
    };
    // Two label words one after the other (姓 名 性 别) are two cells, and so is a label word before the
    // start of the next one (姓 名 性): a word the classifier names only by a part it holds begins no
    // longer label than the word it starts with.
    auto two_label_words = [](std::u32string_view w) {
        for (std::size_t k = 2; k + 2 <= w.size(); ++k)
            if (grid_label_word(w.substr(0, k)) && grid_label_word(w.substr(k))) return true;
        if (in_words(w, LABEL_WORDS) || in_words(w, NAME_COLUMN_WORDS)) return false;
        for (std::size_t k = 2; k < w.size(); ++k)
            if (grid_label_word(w.substr(0, k))) return true;
        return false;
    };
    auto span_of = [&](std::size_t i, std::size_t j) {
        return Piece{pieces[i].start, pieces[j].start + pieces[j].size - pieces[i].start};
    };
    for (std::size_t i = 0; i < pieces.size();) {
        // A label word spaced out char by char (姓  名, 经 办 人): the longest one.
        if (single_han(i)) {
            std::size_t run = i;
            while (run < pieces.size() && run - i < 6 && single_han(run)) ++run;
            bool joined = false;
            for (std::size_t j = run; j >= i + 2 && !joined; --j) {
                const Piece whole = span_of(i, j - 1);
                if (evenly_spaced(i, j) && grid_label_word(closed_up(text_of(line, whole))) &&
                    !two_label_words(closed_up(text_of(line, whole)))) {
                    out.push_back(whole);
                    i = j;
                    joined = true;
                }
            }
            if (joined) continue;
        }
        // A lone surname and its given name (王  芳, 沈 国平, 欧阳 明辉); never across a TAB.
        if (i + 1 < pieces.size() && pieces[i].size <= 2 && pieces[i + 1].size <= 2) {
            const Piece whole = span_of(i, i + 1);
            if (spaced_name(text_of(line, whole), true)) {
                out.push_back(whole);
                i += 2;
                continue;
            }
        }
        out.push_back(pieces[i]);
        ++i;
    }
    return out;
}

void names_in_grids(const CharText& t, std::vector<Span>& out) {
    const std::size_t first = out.size();
    const auto& c = t.chars;
    std::optional<Header> header;
    // The rows of a run of weak rows, pushed when the run holds three rows or more.
    std::vector<std::pair<std::size_t, std::vector<Piece>>> run;
    auto close_run = [&] {
        if (run.size() >= 3)
            for (const auto& [offset, names] : run)
                for (const Piece& p : names)
                    out.push_back({offset + p.start, offset + p.start + p.size, Kind::Person, Source::Rule});
        run.clear();
    };
    for (std::size_t a = 0; a <= c.size();) {
        std::size_t b = a;
        while (b < c.size() && c[b] != U'\n') ++b;
        const std::u32string_view line(c.data() + a, b - a);
        const std::vector<Piece> pieces = join_spaced(line, split(line));

        // A line of TABs or bars is a table the table passes read (and close) by their own rules.
        const bool separated = line.find_first_of(U"\t|") != std::u32string_view::npos;
        if (std::optional<Header> h = separated ? std::nullopt : read_header(line, pieces)) {
            header = std::move(h);
            close_run();
        } else if (pieces.empty()) {
            header.reset();
            close_run();
        } else {
            // Each row names a person under every name column, or the grid has ended (a note, a summary
            // row, a line of prose).
            if (header && !separated) {
                std::vector<Piece> names;
                for (std::size_t col : header->name_columns)
                    if (const std::optional<Piece> p = under(*header, col, line, pieces);
                        p && column_name(text_of(line, *p)))
                        names.push_back(*p);
                if (names.empty()) header.reset();
                for (const Piece& p : names)
                    out.push_back({a + p.start, a + p.start + p.size, Kind::Person, Source::Rule});
            } else {
                header.reset();
            }
            const RowReading r = read_row(line, pieces);
            if (r.strong)
                for (const Piece& p : r.names)
                    out.push_back({a + p.start, a + p.start + p.size, Kind::Person, Source::Rule});
            if (r.weak || r.strong) run.emplace_back(a, r.names);
            else close_run();
        }
        if (b == c.size()) break;
        a = b + 1;
    }
    close_run();
    spaced_field_values(t, out);
    // A row of a list under a name header is read both ways: each name is given once.
    std::set<std::pair<std::size_t, std::size_t>> seen;
    const auto kept = std::stable_partition(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                            [&](const Span& s) { return seen.emplace(s.start, s.end).second; });
    out.erase(kept, out.end());
}

}  // namespace quorl::rules::grid
