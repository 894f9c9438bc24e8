// Values that structured exports label by a column header or a key (documents_columns.cpp): CSV, tab
// and markdown tables, JSON objects and key=value lines written by programs, where a number stands
// far from any Chinese label the sentence passes read.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "passes.h"

namespace quorl::rules::docs {

// The kind of the values under a column header or a key that names a member, staff, student, exam,
// card number or a chat account (会员编号, 工号, member_id, memberNo, staff_id, wx, qq), or nullopt.
// ASCII names are read without case and without the '_', '-', '.' and blanks between their words.
std::optional<Kind> keyed_kind(std::u32string_view key);

// The cells of separated tables whose column holds codes of goods or places, not of people (货号,
// 型号, 品名, SKU, 车位): the code passes leave what lies inside them.
class GoodsCells {
public:
    explicit GoodsCells(const CharText& t);
    // Whether chars [s, e) lie inside one such cell.
    bool covers(std::size_t s, std::size_t e) const;

private:
    std::vector<std::pair<std::size_t, std::size_t>> cells_;  // sorted, disjoint
};

// Whether chars [s, e) start with a date written year first with hyphens or slashes (2027-12-31,
// 2026-12-15T10:21:44+08:00): nothing but a time or the end follows the date's last digit.
bool starts_with_date(const std::vector<char32_t>& ch, std::size_t s, std::size_t e);

// Every value of a keyed column (a CSV, tab, markdown or blank-aligned table whose header names an
// identifier), of a code-shaped column in a table of people (a letter prefix and six or more digits,
// one value per row), of a JSON key and of a key=value key that names one.
void keyed_values(const CharText& t, Spans& out);

}  // namespace quorl::rules::docs
