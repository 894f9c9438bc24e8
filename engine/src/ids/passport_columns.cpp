// Passport numbers in a column of a table aligned with blanks, under a header cell that names the
// passport (Passport, Passport / ID, 护照号): the rows give no label of their own.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ids.h"
#include "quorl/char_text.h"

namespace quorl::ids {
namespace {

struct Cell {
    std::size_t start = 0, end = 0;  // characters of the text
};

// The cells of the line [from, to): runs of characters set apart by a tab or by two blanks or more.
std::vector<Cell> cells_of(const CharText& t, std::size_t from, std::size_t to) {
    std::vector<Cell> cells;
    std::size_t i = from;
    while (i < to) {
        while (i < to && (t.chars[i] == U' ' || t.chars[i] == U'\t' || t.chars[i] == U'\u3000')) ++i;
        if (i >= to) break;
        Cell c{i, i};
        while (i < to && t.chars[i] != U'\t' && t.chars[i] != U'\u3000' &&
               !(t.chars[i] == U' ' && i + 1 < to && t.chars[i + 1] == U' '))
            ++i;
        c.end = i;
        while (c.end > c.start && t.chars[c.end - 1] == U' ') --c.end;
        cells.push_back(c);
    }
    return cells;
}

// True when the header cell names the passport's number, not its dates, its country or its holder
// (Passport Expiry, 护照有效期, Passport Country, 护照姓名).
bool names_passport(const CharText& t, const Cell& c) {
    const std::u32string_view cell(t.chars.data() + c.start, c.end - c.start);
    if (!cell.starts_with(U"Passport") && !cell.starts_with(U"PASSPORT") && !cell.starts_with(U"护照")) return false;
    for (std::u32string_view w : {U"xp", U"XP", U"ssue", U"SSUE", U"ate", U"ATE", U"alid", U"ALID", U"ountry",
                                  U"OUNTRY", U"ame", U"AME", U"有效", U"签发", U"日期", U"国", U"姓名", U"到期"})
        if (cell.find(w) != cell.npos) return false;
    return true;
}

// True for the shape of a passport number: six to ten capitals and digits, at most three capitals and
// at least six digits; digits alone only as eight or nine of them.
bool passport_shaped(std::u32string_view w) {
    if (w.size() < 6 || w.size() > 10) return false;
    std::size_t digits = 0, capitals = 0;
    for (char32_t c : w) {
        if (c >= U'0' && c <= U'9') {
            ++digits;
        } else if (c >= U'A' && c <= U'Z') {
            ++capitals;
        } else {
            return false;
        }
    }
    if (digits < 6 || capitals > 3) return false;
    return capitals > 0 || digits == 8 || digits == 9;
}

// Every passport-shaped word of the cell, the words set apart by blanks and slashes (552817734 / 552817741).
void push_numbers(const CharText& t, const Cell& c, std::vector<Span>& out) {
    std::size_t i = c.start;
    while (i < c.end) {
        while (i < c.end && (t.chars[i] == U' ' || t.chars[i] == U'/')) ++i;
        const std::size_t w = i;
        while (i < c.end && t.chars[i] != U' ' && t.chars[i] != U'/') ++i;
        if (i > w && passport_shaped(std::u32string_view(t.chars.data() + w, i - w)))
            out.push_back(Span{w, i, Kind::Passport, Source::Rule});
    }
}

}  // namespace

void passport_columns(const CharText& t, std::vector<Span>& out) {
    // Most texts name no passport at all: then no line needs to be cut into cells.
    if (t.text.find("assport") == std::string::npos && t.text.find("ASSPORT") == std::string::npos &&
        t.text.find("护照") == std::string::npos)
        return;
    const std::size_t n = t.size();
    std::size_t line = 0;
    while (line < n) {
        std::size_t end = line;
        while (end < n && t.chars[end] != U'\n') ++end;
        const std::vector<Cell> head = cells_of(t, line, end);
        std::size_t col = head.size();
        for (std::size_t k = 0; k < head.size() && head.size() >= 3; ++k)
            if (names_passport(t, head[k])) col = k;
        if (col == head.size()) {
            line = end + 1;
            continue;
        }
        // The rows below, up to a blank line: the cell that starts where the header's does, or else the
        // cell in the header's place when the row has as many cells as the header.
        const std::size_t offset = head[col].start - line;
        std::size_t row = end + 1;
        for (int rows = 0; rows < 200 && row < n; ++rows) {
            std::size_t row_end = row;
            while (row_end < n && t.chars[row_end] != U'\n') ++row_end;
            const std::vector<Cell> cells = cells_of(t, row, row_end);
            if (cells.empty()) break;
            const Cell* hit = nullptr;
            for (const Cell& c : cells)
                if (c.start - row == offset) hit = &c;
            if (!hit && cells.size() == head.size()) hit = &cells[col];
            if (hit) push_numbers(t, *hit, out);
            row = row_end + 1;
        }
        line = row;
    }
}

}  // namespace quorl::ids
