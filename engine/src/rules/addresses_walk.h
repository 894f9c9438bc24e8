// The address walk: an address read part by part, as people write it, instead of by one pattern.
//
// From a start it takes, one after another and as long as one fits: administrative divisions (省, 市,
// 区, 县, 旗, 镇, 乡, 街道), roads with their numbers (X路N号附N号), crossings (与Y路交叉口, 交口, 交汇处,
// 路口, 十字, 之间), sides and landmarks (东南侧, 往北50米, 对面, 旁, 院内, 北门), named places (estates,
// buildings, markets, stations, shops and stalls: …小区, …广场, …市场, …驿站, …便利店, …摊位), and
// building, unit and room parts (3号楼, 2单元, B座, 13-2-1102, 二楼208). A parenthesis that says where
// (（地铁站C口旁）) is taken too. No part holds a blank, a punctuation mark or a stop char of addresses.
#pragma once

#include <cstddef>
#include <string_view>

#include "quorl/char_text.h"
#include "passes.h"

namespace quorl::rules::addresses {

// Chars of a sentence that stand before a place but never inside a division's or a road's name after
// its first char (房屋位于…, 甲方将…, 公司所在…): a name holding one starts after it.
inline constexpr std::u32string_view PROSE_CHARS =
    U"于位将为对被把让向给以及而并且也就还又再才已曾很最更应须需可能会要想所该此其";

struct Walked {
    std::size_t end = 0;     // where the walk stopped (== from when nothing was taken)
    std::size_t parts = 0;   // the parts taken
    std::size_t admins = 0;  // of which administrative divisions
    bool strong = false;     // the parts make an address on their own (see walk_address)
};

// The walk from `from` over `chars`; its first part is a division or a road. It is strong when it
// holds a road with its number, a crossing, a division below the city (区, 县, 镇 …) with a road or with
// named places (two divisions and a village, a district and an estate with its block), a division
// with a building or room number in digits, or a road, a named place and a third part.
Walked walk_address(std::u32string_view chars, std::size_t from);

// Whether `cell` is wholly one or more administrative divisions (广州市天河区, 郫都区, 凉山州西昌市).
bool is_divisions(std::u32string_view cell);

// The walk's pass: every strong walk of six chars or more, from the start of a Han run, from after a
// stop char or blank, from a province or major city name, or from up to five chars before a division
// word. Run by full_addresses (on its text with place names opened).
void walked_addresses(const CharText& t, Spans& out);

}  // namespace quorl::rules::addresses
