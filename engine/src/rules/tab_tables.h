// Tables: the separator-table and space-aligned person-table passes of step 8 of the rule hub
// (tab_tables::detect, declared in rules/passes.h), the header-cell classifier they share, and their
// word lists.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/kinds.h"

namespace quorl::rules::tab_tables {

// A cell of a table's line: its first char within the line and its text.
struct Cell {
    std::size_t start;  // char offset within the line
    std::u32string_view text;
};

// The cells of a line aligned with spaces: the pieces between runs of blanks. With `wide`, only a run
// of two blanks or more, a TAB or an ideographic space parts cells (a name and a number set apart by
// one blank stay one cell); otherwise every run does. A spaced header word or name is one cell.
std::vector<Cell> split_at_blanks(std::u32string_view line, bool wide);
// A cell's chars as UTF-8.
std::string utf8(std::u32string_view s);
// The count of white-space chars a line starts with.
std::size_t leading_white(std::u32string_view s);
// Whether a cell may hold a person's name (Chinese, Latin or masked), before the column's kind is known.
bool person_value(std::u32string_view t);
// The cells of a line parted by `sep` (a TAB, '|' or ','); quotes of CSV cells are taken off.
std::vector<Cell> split_cells(std::u32string_view line, char32_t sep);

// The kind of the values under a header cell, or nullopt for a column that is not read. The cell is
// trimmed of white space first; an empty cell or one of more than 20 chars has no kind.
std::optional<Kind> col_kind(std::string_view header_cell);

// A name in Latin letters: one to three words, each a capital and small letters (Anna Weber) or, for the
// family name of two words or more, all capitals (TANAKA Yui, PARK Ji-hoon); apostrophes and hyphens inside.
bool latin_name(std::u32string_view t);

// Header words of a column of person names (also used to recognise space-aligned person tables).
extern const std::array<std::string_view, 38> PERSON_HEADER_WORDS;
// Header words of a column of amounts.
extern const std::array<std::string_view, 39> MONEY_HEADER_WORDS;
// Header words of a column of other identifiers (student, staff, order, policy numbers …).
extern const std::array<std::string_view, 23> ID_HEADER_WORDS;
// Header words of columns of persons beyond those of the space-aligned tables (英文名, 被访人, 业主 …).
extern const std::array<std::string_view, 45> MORE_PERSON_HEADER_WORDS;
// Header words of columns of accounts of a service (宽带账号, 用户名 …), and of rooms and houses (房号 …).
extern const std::array<std::string_view, 6> ACCOUNT_HEADER_WORDS;
extern const std::array<std::string_view, 5> ROOM_HEADER_WORDS;

}  // namespace quorl::rules::tab_tables
