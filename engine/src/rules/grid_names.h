// Names in grids: rosters, sign-in sheets, gift and donation lists and other columns aligned with blanks.
//
// People pad names to line up a column: a two-char name to the width of three (王  芳), a blank between
// the surname and the given name (沈 国平, 欧阳 明辉), and they space out the header words the same way
// (姓  名, 合  计). Read at every blank, such a line parts a name into a surname and a given name, and a
// header word into two chars. The cells of a grid line are therefore read in two steps: the pieces
// between blanks, then the spaced header words and the spaced names joined back into one cell each. A
// name so joined is one value: its span covers the blanks inside, so that the mask covers the whole
// stretch and never leaves the surname readable.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"

namespace quorl::rules::grid {

// A cell of a line: its first char and its length, both in chars within the line.
struct Piece {
    std::size_t start = 0;
    std::size_t size = 0;
};

// Whether c parts cells of a grid line: a space, an ideographic space or a TAB.
bool is_grid_blank(char32_t c);

// Whether `closed` (a word without blanks) is a word of a grid's header or of its summary rows (姓名,
// 性别, 合计, 备注, 签字, 日期, 金额, 序号 …) or a header word the table columns know: a label, never a
// name, whatever surname its first char is.
bool grid_label_word(std::u32string_view closed);

// Whether `v` is a name written with blanks between its surname and its given name, as a grid pads it:
// a surname (a compound one, or a single one of any table with `any_surname`, else one that is no common
// word), one to four blanks, one or two given-name chars; its chars closed up no label and no common word.
bool spaced_name(std::u32string_view v, bool any_surname);

// The pieces of `line` with the spaced words joined back: a run of single Chinese chars that spell a
// grid's label word (姓  名, 经 办 人) becomes one piece, and so does a lone surname followed by one or two
// given-name chars that read as a name with it (王  芳, 沈 国平, 欧阳 明辉). Pieces must be in order.
std::vector<Piece> join_spaced(std::u32string_view line, const std::vector<Piece>& pieces);

// The names padded with blanks in a list of names (丁  伟　蔡 嘉欣　司马 云, 汪  洁、卓 思 远): the items
// parted by blanks or by 、，,；; that are names with blanks inside, each whole, in order.
std::vector<Piece> padded_names_of_list(std::u32string_view list);

// Names that their neighbours vouch for: a name before its phone or identity number (佘宇航 370203…), a
// padded name before a note in brackets or alone in them (马  蓉（女儿）, 二狗（邹  健）), a full name in
// brackets after a form of address of its surname (晋师傅（晋永强）). names_in_grids runs it too.
void names_by_their_neighbours(const CharText& t, std::vector<Span>& out);

// The pass of names in grids without a header the table passes read: rows of names alone, or of names
// and amounts (张建国　李秀英　王磊, 刘德福 500元  陈桂兰 300元); the cells of a name column under a
// header of labels (姓  名 …, 签到); and a spaced name as a person field's value (姓  名：沈 国平).
void names_in_grids(const CharText& t, std::vector<Span>& out);

}  // namespace quorl::rules::grid
