// Tables, the third pass: columns of one kind. Where most cells of a table's column were found as one
// kind, the rest of the column that has the kind's shape is filled in (fill_columns).
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "passes.h"
#include "detect/detectors.h"
#include "detect/span_helpers.h"
#include "detect/vocabulary.h"
#include "tab_tables.h"

namespace quorl::rules::tab_tables {
namespace {

using chars::is_ascii_alnum;
using chars::is_ascii_digit;
using chars::is_cjk;

// --- Columns of one kind ---

// The cells of one line of a table: parted at TABs, or (without a TAB) at runs of two blanks or more
// or an ideographic space; no cells when the line is no row.
std::vector<Cell> row_cells(std::u32string_view line, bool& tabs) {
    tabs = line.find(U'\t') != std::u32string_view::npos;
    if (tabs) return split_cells(line, U'\t');
    std::vector<Cell> row = split_at_blanks(line, true);
    if (row.size() < 2) row.clear();
    return row;
}

// The tables of a text: runs of three lines or more that are all rows parted at TABs, or all rows
// aligned with blanks with the same count of cells. A blank line or a line of another form ends a
// table. `each(from, to)` gets the char range of each table's lines.
template <class Each>
void for_each_table(const CharText& t, Each&& each) {
    std::u32string_view all(t.chars.data(), t.size());
    std::size_t rows = 0, width = 0, from = 0, to = 0;
    bool tabs = false;
    auto close = [&] {
        if (rows >= 3) each(from, to);
        rows = 0;
    };
    for (std::size_t offset = 0; offset <= all.size();) {
        std::size_t nl = all.find(U'\n', offset);
        if (nl == std::u32string_view::npos) nl = all.size();
        bool tab_row = false;
        const std::vector<Cell> row = row_cells(all.substr(offset, nl - offset), tab_row);
        if (row.empty() || tab_row != tabs || (!tab_row && row.size() != width)) close();
        if (!row.empty()) {
            if (rows == 0) from = offset;
            tabs = tab_row;
            width = row.size();
            to = nl;
            ++rows;
        }
        offset = nl + 1;
    }
    close();
}

// Calls f(row, column, start, end) for every non-empty cell of the table lines [from, to), its chars
// trimmed of white space.
template <class F>
void each_cell(const CharText& t, std::size_t from, std::size_t to, F&& f) {
    std::u32string_view all(t.chars.data(), to);
    std::size_t row = 0;
    for (std::size_t offset = from; offset <= to; ++row) {
        std::size_t nl = all.find(U'\n', offset);
        if (nl == std::u32string_view::npos) nl = to;
        bool tabs = false;
        const std::vector<Cell> cells = row_cells(all.substr(offset, nl - offset), tabs);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::u32string_view v = trim_white(cells[c].text);
            if (v.empty()) continue;
            const std::size_t start = offset + cells[c].start + leading_white(cells[c].text);
            f(row, c, start, start + v.size());
        }
        offset = nl + 1;
    }
}

bool fillable(Kind k) {
    switch (k) {
        case Kind::Person:
        case Kind::Address:
        case Kind::Phone:
        case Kind::Landline:
        case Kind::IdNumber:
        case Kind::BankCard:
        case Kind::QQ:
        case Kind::WeChat:
        case Kind::Email:
        case Kind::LicensePlate:
        case Kind::Passport:
        case Kind::OtherId:
        case Kind::Account: return true;
        default: return false;
    }
}

// Whether a cell has the shape of a value of kind `k`, in a column whose found values of that kind hold
// from `lo` to `hi` ASCII letters and digits.
bool has_shape(Kind k, std::u32string_view v, std::size_t lo, std::size_t hi) {
    if (col_kind(utf8(v))) return false;  // a header word (姓名, 电话) is no value
    const auto alnum = static_cast<std::size_t>(std::ranges::count_if(v, is_ascii_alnum));
    switch (k) {
        case Kind::Person: {
            if (!person_value(v) || v.size() > 16) return false;
            const bool latin_or_dotted = latin_name(v) || std::ranges::any_of(v, [](char32_t c) {
                                             return c == U'·' || c == U'•' || c == U'*' || c == U'＊' || c == U'×';
                                         });
            return latin_or_dotted || (v.size() <= 4 && leading_surname(v) > 0);
        }
        case Kind::Address:
            return v.size() >= 4 && std::ranges::any_of(v, is_cjk) && std::ranges::any_of(v, [](char32_t c) {
                       return in_set(c, U"省市区县镇乡村路街道巷弄号楼栋幢座室苑");
                   });
        case Kind::Email: return v.find(U'@') != std::u32string_view::npos && v.find(U' ') == std::u32string_view::npos;
        default:
            // An identifier: letters, digits and joiners only, as long as the column's others give or
            // take two (QQ numbers of nine and ten digits).
            return alnum >= std::max<std::size_t>(lo, 7) - 2 && alnum <= hi + 2 &&
                   std::ranges::all_of(v, [](char32_t c) { return is_ascii_alnum(c) || in_set(c, U"-_ "); });
    }
}

// Whether a header cell of kind `header` names a column of values of kind `kind` (a 电话 column holds
// landlines too, a QQ/微信 column QQ numbers and mobile numbers).
bool header_names(std::optional<Kind> header, Kind kind) {
    if (!header) return false;
    if (*header == Kind::WeChat) return kind == Kind::WeChat || kind == Kind::QQ || kind == Kind::Phone;
    if (*header == Kind::Phone) return kind == Kind::Phone || kind == Kind::Landline;
    return *header == kind;
}

// The spans by start, to find what covers or touches a cell.
class SpanIndex {
public:
    explicit SpanIndex(const std::vector<Span>& spans) : spans_(spans), order_(spans.size()) {
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        std::ranges::stable_sort(order_, {}, [&](std::size_t i) { return spans_[i].start; });
        for (const Span& s : spans_) longest_ = std::max(longest_, s.end - std::min(s.start, s.end));
    }

    // Calls f(i) for the index of every span that overlaps [a, b).
    template <class F>
    void each_overlapping(std::size_t a, std::size_t b, F&& f) const {
        auto it = std::ranges::lower_bound(order_, a > longest_ ? a - longest_ : 0, {},
                                           [&](std::size_t i) { return spans_[i].start; });
        for (; it != order_.end() && spans_[*it].start < b; ++it)
            if (spans_[*it].end > a) f(*it);
    }

    // The kind of the span that covers [a, b) whole, if any, and whether any span touches it.
    std::optional<Kind> cover(std::size_t a, std::size_t b, bool& touched) const {
        std::optional<Kind> kind;
        touched = false;
        each_overlapping(a, b, [&](std::size_t i) {
            touched = true;
            if (spans_[i].start <= a && spans_[i].end >= b) kind = spans_[i].kind;
        });
        return kind;
    }

private:
    const std::vector<Span>& spans_;
    std::vector<std::size_t> order_;
    std::size_t longest_ = 0;
};

}  // namespace

void fill_columns(std::vector<Span>& spans, const CharText& t) {
    if (t.chars.empty() || spans.size() < 2) return;
    const SpanIndex index(spans);
    auto each_overlapping = [&](std::size_t a, std::size_t b, auto&& f) { index.each_overlapping(a, b, f); };
    auto cover = [&](std::size_t a, std::size_t b, bool& touched) { return index.cover(a, b, touched); };

    // Per column of a table: how many cells each kind covers, and, for the kind of the column, the
    // least and most ASCII letters and digits of its values, whether they differ, and its header cell.
    struct Column {
        std::array<std::uint32_t, KIND_COUNT> count{};
        std::uint32_t total = 0;
        std::optional<Kind> kind;
        std::size_t lo = SIZE_MAX, hi = 0;
        std::size_t first_start = 0, first_end = 0;
        bool differ = false;
        std::size_t head_start = 0, head_end = 0;
        bool has_head = false;
    };
    std::vector<bool> dropped(spans.size(), false);
    std::vector<Span> added;
    std::vector<Column> cols;
    for_each_table(t, [&](std::size_t from, std::size_t to) {
        // A first row of which no cell is found is the header (姓名 | 所在小区 | 值班日): never a value.
        bool header = true;
        each_cell(t, from, to, [&](std::size_t row, std::size_t, std::size_t a, std::size_t b) {
            bool touched = false;
            if (row == 0) cover(a, b, touched);
            if (touched) header = false;
        });
        cols.clear();
        each_cell(t, from, to, [&](std::size_t row, std::size_t col, std::size_t a, std::size_t b) {
            if (col >= cols.size()) cols.resize(col + 1);
            Column& c = cols[col];
            if (header && row == 0) {
                c.has_head = true;
                c.head_start = a;
                c.head_end = b;
                return;
            }
            bool touched = false;
            ++c.total;
            if (const auto k = cover(a, b, touched)) ++c.count[static_cast<std::size_t>(*k)];
        });
        bool any = false;
        for (Column& c : cols) {
            // The kind most of the column's cells are found as; two kinds as often make no kind.
            const auto best = static_cast<std::size_t>(std::ranges::max_element(c.count) - c.count.begin());
            const std::uint32_t n = c.count[best];
            const Kind kind = static_cast<Kind>(best);
            if (n < 2 || 2 * n < c.total || !fillable(kind) || std::ranges::count(c.count, n) > 1) continue;
            // A header over the column must name that kind (工种 over 普工, 木工 names none).
            if (c.has_head && !header_names(col_kind(t.slice(c.head_start, c.head_end)), kind)) continue;
            c.kind = kind;
            any = true;
        }
        // A roster without a header: no cell of a column is found, but every one is shaped like a name
        // (a surname and one to three chars), they all differ, and the rows hold phone or identity
        // numbers. The column is the names' (1 → 韦小宝 → 男 → 138…).
        if (!header && std::ranges::any_of(cols, [](const Column& c) {
                return c.count[static_cast<std::size_t>(Kind::Phone)] +
                           c.count[static_cast<std::size_t>(Kind::Landline)] +
                           c.count[static_cast<std::size_t>(Kind::IdNumber)] >=
                       2;
            })) {
            std::vector<std::vector<std::pair<std::size_t, std::size_t>>> cells(cols.size());
            each_cell(t, from, to, [&](std::size_t, std::size_t col, std::size_t a, std::size_t b) {
                if (col < cells.size()) cells[col].emplace_back(a, b);
            });
            for (std::size_t col = 0; col < cols.size(); ++col) {
                Column& c = cols[col];
                const auto& cs = cells[col];
                if (c.kind || cs.size() < 3 || c.total != cs.size()) continue;
                std::set<std::u32string_view> seen;
                const bool names = std::ranges::all_of(cs, [&](const std::pair<std::size_t, std::size_t>& ab) {
                    const std::u32string_view v(t.chars.data() + ab.first, ab.second - ab.first);
                    bool touched = false;
                    const std::optional<Kind> k = cover(ab.first, ab.second, touched);
                    // A place (南宁, 柳州, 江北区) is shaped like a name too: a column of them is no names'.
                    const bool place =
                        starts_with_place(utf8(v)) || (!v.empty() && in_set(v.back(), U"省市区县镇乡村路街"));
                    return (!touched || k == Kind::Person) && !place && has_shape(Kind::Person, v, 0, 0) &&
                           seen.insert(v).second;
                });
                if (!names) continue;
                for (const auto& [a, b] : cs) {
                    bool touched = false;
                    if (cover(a, b, touched) != Kind::Person) added.push_back(Span{a, b, Kind::Person, Source::Rule});
                }
            }
        }
        if (!any) return;
        each_cell(t, from, to, [&](std::size_t row, std::size_t col, std::size_t a, std::size_t b) {
            Column& c = cols[col];
            bool touched = false;
            if (!c.kind || (header && row == 0) || cover(a, b, touched) != c.kind) return;
            const std::u32string_view v(t.chars.data() + a, b - a);
            const auto alnum = static_cast<std::size_t>(std::ranges::count_if(v, is_ascii_alnum));
            c.lo = std::min(c.lo, alnum);
            c.hi = std::max(c.hi, alnum);
            if (c.first_end == 0) {
                c.first_start = a;
                c.first_end = b;
            } else if (v != std::u32string_view(t.chars.data() + c.first_start, c.first_end - c.first_start)) {
                c.differ = true;
            }
        });
        // The values found must differ (普工 found twice is a word the detectors misread, not a column
        // of names). Then each other cell of the kind's shape becomes a value of it; only what lies
        // inside the cell and is of a soft kind gives way, and a value of any other kind, or one
        // reaching out of the cell, leaves the cell as it was found.
        each_cell(t, from, to, [&](std::size_t row, std::size_t col, std::size_t a, std::size_t b) {
            const Column& c = cols[col];
            bool touched = false;
            if (!c.kind || !c.differ || (header && row == 0) || cover(a, b, touched) == c.kind) return;
            if (!has_shape(*c.kind, std::u32string_view(t.chars.data() + a, b - a), c.lo, c.hi)) return;
            bool yields = true;
            each_overlapping(a, b, [&](std::size_t i) {
                const Span& s = spans[i];
                yields = yields && s.start >= a && s.end <= b &&
                         (s.kind == Kind::Person || s.kind == Kind::Org || s.kind == Kind::Address ||
                          s.kind == Kind::Number || s.kind == Kind::Region);
            });
            if (!yields) return;
            each_overlapping(a, b, [&](std::size_t i) { dropped[i] = true; });
            added.push_back(Span{a, b, *c.kind, Source::Rule});
        });
    });
    if (added.empty()) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (!dropped[i]) spans[kept++] = spans[i];
    spans.resize(kept);
    spans.insert(spans.end(), added.begin(), added.end());
    std::ranges::stable_sort(spans, {}, &Span::start);
}

}  // namespace quorl::rules::tab_tables
