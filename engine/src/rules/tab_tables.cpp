// Tables: values whose sense comes from their column header rather than from words around them.
//
// Two passes, one after the other:
//   1. Separator tables — lines split by a tab, a '|' or a comma, or aligned with runs of spaces. A
//      header row names the columns (col_kind); every later data cell under a named column becomes a
//      span of that kind once it passes a light check for the kind. A row of a table without a header
//      that holds a cell of administrative divisions only (成都市武侯区) right before a cell that goes on
//      with the address gives that cell as an address too.
//   2. Person tables aligned with spaces — a header with a sequence-number or ID column and a person
//      column; numbered data rows yield the names (and, for ID-first tables, the IDs).
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "passes.h"
#include "detect/detectors.h"
#include "detect/span_helpers.h"
#include "detect/vocabulary.h"
#include "addresses_walk.h"
#include "grid_names.h"
#include "persons_lists.h"
#include "tab_tables.h"

namespace quorl::rules::tab_tables {
namespace {

using chars::is_ascii_alnum;
using chars::is_ascii_digit;
using chars::is_cjk;
using chars::is_white_space;

bool has(std::string_view s, std::string_view word) { return s.find(word) != std::string_view::npos; }
bool has_any(std::string_view s, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return has(s, w); });
}
template <std::size_t N>
bool has_any(std::string_view s, const std::array<std::string_view, N>& words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return has(s, w); });
}

}  // namespace

std::string utf8(std::u32string_view s) { return utf8::encode(s.data(), s.data() + s.size()); }

std::size_t leading_white(std::u32string_view s) {
    std::size_t n = 0;
    while (n < s.size() && is_white_space(s[n])) ++n;
    return n;
}

namespace {

// The stop words as a list; an empty list while the vocabulary is empty (never an empty entry, which
// would match every name).
const std::vector<std::string_view>& stop_words() {
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> v = split_bars(NAME_STOP_WORDS);
        std::erase(v, std::string_view());
        return v;
    }();
    return words;
}
bool starts_with_stop_word(std::string_view name) {
    const auto& words = stop_words();
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return name.starts_with(w); });
}

}  // namespace

// A name in Latin letters: one to three words, each a capital and small letters (Anna Weber) or, for the
// family name of two words or more, all capitals (TANAKA Yui, PARK Ji-hoon); apostrophes and hyphens inside.
bool latin_name(std::u32string_view t) {
    if (t.size() > 30 || std::count(t.begin(), t.end(), U' ') > 2) return false;
    const bool several = t.find(U' ') != std::u32string_view::npos;
    if (!several && t.size() < 2) return false;  // a letter alone (X, a crossed-out cell) is no name
    std::size_t start = 0;
    while (true) {
        std::size_t sp = t.find(U' ', start);
        std::u32string_view word = t.substr(start, sp == std::u32string_view::npos ? t.npos : sp - start);
        if (word.empty() || !chars::is_ascii_upper(word.front())) return false;
        const bool capitals = several && word.size() >= 2 && std::ranges::all_of(word, [](char32_t c) {
                                  return chars::is_ascii_upper(c) || c == U'-';
                              });
        for (char32_t c : word.substr(1))
            if (!capitals && !chars::is_ascii_lower(c) && c != U'\'' && c != U'-') return false;
        if (sp == std::u32string_view::npos) return true;
        start = sp + 1;
    }
}

std::optional<Kind> col_kind(std::string_view header_cell) {
    std::vector<char32_t> decoded = utf8::decode(header_cell);
    std::u32string_view trimmed = trim_white(std::u32string_view(decoded.data(), decoded.size()));
    if (trimmed.empty() || trimmed.size() > 20) return std::nullopt;
    // A header word spaced out to the width of its column (姓  名, 联 系 电 话) reads as the word.
    std::u32string closed;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const bool inner_blank = is_white_space(trimmed[i]) && i > 0 && is_cjk(trimmed[i - 1]) && [&] {
            std::size_t j = i;
            while (j < trimmed.size() && is_white_space(trimmed[j])) ++j;
            return j < trimmed.size() && is_cjk(trimmed[j]);
        }();
        if (inner_blank) {
            while (i + 1 < trimmed.size() && is_white_space(trimmed[i + 1])) ++i;
            continue;
        }
        closed.push_back(trimmed[i]);
    }
    std::string c = utf8(closed);

    if (has_any(c, {"身份证", "证件号", "身份号码"})) return Kind::IdNumber;
    // A social-insurance column is a card number, unless it is a base, a share or a payment.
    if (has_any(c, {"社保", "医保卡", "医保号", "社会保障号"}) &&
        !has_any(c, {"部分", "基数", "单位", "个人)", "个人）", "缴", "扣", "金额", "费"}))
        return Kind::SocialCard;
    if (has_any(c, {"公积金账号", "公积金个人账号", "公积金账户"})) return Kind::OtherId;
    // An account of a service, not of a bank (宽带账号, 登录账号, 用户名).
    if (has_any(c, ACCOUNT_HEADER_WORDS)) return Kind::Account;
    if (has_any(c, {"银行卡", "账号", "卡号", "帐号", "账户"}) && !has_any(c, {"会员卡", "会员号"}))
        return Kind::BankCard;
    // QQ numbers and WeChat ids, also in one column (QQ/微信): the value tells which it is.
    if (has_any(c, {"QQ", "qq", "微信", "WeChat", "Wechat", "wechat"})) return Kind::WeChat;
    if (has_any(c, {"车牌", "号牌"})) return Kind::LicensePlate;
    if (has_any(c, {"护照号", "Passport"})) return Kind::Passport;
    if (has_any(c, {"手机", "电话", "联系方式", "联系电话"})) return Kind::Phone;
    if (has_any(c, {"邮箱", "Email", "email", "E-mail"})) return Kind::Email;
    if (has_any(c, {"地址", "住址", "住所", "家庭住址"}) || has_any(c, ROOM_HEADER_WORDS)) return Kind::Address;
    if (has_any(c, ID_HEADER_WORDS)) return Kind::OtherId;
    if (c == "民族") return Kind::Ethnicity;
    if (has_any(c, MONEY_HEADER_WORDS) &&
        !has_any(c, {"日期", "时间", "比例", "%", "人数", "数量", "说明", "备注", "方式", "类型", "原因"}))
        return Kind::Money;
    // A header that names the people of the column by their part (被访人, 送达人, 收银员) is a person column too.
    const bool names_a_part = trimmed.size() >= 2 && (trimmed.back() == U'人' || trimmed.back() == U'员') &&
                              std::ranges::all_of(trimmed, is_cjk);
    if (has_any(c, PERSON_HEADER_WORDS) || has_any(c, MORE_PERSON_HEADER_WORDS) || names_a_part) {
        if (has_any(c, {"单位", "公司", "名称", "昵称", "部门"})) return std::nullopt;
        return Kind::Person;
    }
    return std::nullopt;
}

namespace {

// --- Separator tables ---

struct TableState {
    std::vector<std::optional<Kind>> kinds;  // one per header cell; empty = no table open
    char32_t sep = U'\t';                    // ' ' for a table aligned with spaces
    bool after_header = false;
    // The header line of a table aligned with spaces and its cells, to line up rows with empty cells.
    std::u32string_view header;
    std::vector<Cell> header_cells;
};

bool is_blank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000'; }

// The cells of a line aligned with spaces: the pieces between runs of blanks. With `wide`, only a run
// of two blanks or more, a TAB or an ideographic space parts cells (a name and a number set apart by
// one blank stay one cell); otherwise every run does.
}  // namespace

std::vector<Cell> split_at_blanks(std::u32string_view line, bool wide) {
    std::vector<Cell> cells;
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size()) {
        if (!is_blank(line[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && is_blank(line[j])) ++j;
        const bool parts = !wide || j - i >= 2 || line[i] != U' ';
        if (parts) {
            cells.push_back(Cell{start, line.substr(start, i - start)});
            start = j;
        }
        i = j;
    }
    if (start < line.size()) {
        std::u32string_view last = line.substr(start);
        while (!last.empty() && (is_blank(last.back()) || last.back() == U'\r')) last.remove_suffix(1);
        if (!last.empty()) cells.push_back(Cell{start, last});
    }
    // A header word or a name spaced out to line up its column (姓  名, 王  芳) is one cell.
    std::vector<grid::Piece> pieces;
    pieces.reserve(cells.size());
    for (const Cell& c : cells) pieces.push_back({c.start, c.text.size()});
    const std::vector<grid::Piece> joined = grid::join_spaced(line, pieces);
    if (joined.size() == cells.size()) return cells;
    cells.clear();
    for (const grid::Piece& p : joined) cells.push_back(Cell{p.start, line.substr(p.start, p.size)});
    return cells;
}

namespace {

// The separator of a row, or 0 when the line is not a row.
char32_t row_separator(std::u32string_view line, const TableState& st) {
    if (!st.kinds.empty()) return line.find(st.sep) != std::u32string_view::npos ? st.sep : 0;
    if (line.find(U'\t') != std::u32string_view::npos) return U'\t';
    std::size_t lead = leading_white(line);
    const auto bars = std::count(line.begin(), line.end(), U'|');
    if (lead < line.size() && line[lead] == U'|' && bars >= 3) return U'|';
    // A batch or export file's rows with bars only between the cells (序号|户名|账号|金额): four cells at
    // least and no sentence among them.
    if (bars >= 3 && line.find(U'。') == std::u32string_view::npos) return U'|';
    if (std::count(line.begin(), line.end(), U',') >= 3 && line.find(U'，') == std::u32string_view::npos) return U',';
    return 0;
}

}  // namespace

std::vector<Cell> split_cells(std::u32string_view line, char32_t sep) {
    std::vector<Cell> cells;
    std::size_t start = 0;
    if (sep == U'|') {
        start = leading_white(line);
        if (start < line.size() && line[start] == U'|') ++start;
    }
    bool quoted = false;
    for (std::size_t i = start; i <= line.size(); ++i) {
        if (i < line.size()) {
            char32_t c = line[i];
            if (sep == U',' && c == U'"') quoted = !quoted;
            if (c != sep || quoted) continue;
        }
        cells.push_back(Cell{start, line.substr(start, i - start)});
        start = i + 1;
    }
    if (sep == U',') {
        for (Cell& c : cells)
            if (c.text.size() >= 2 && c.text.front() == U'"' && c.text.back() == U'"') {
                c.start += 1;
                c.text = c.text.substr(1, c.text.size() - 2);
            }
    }
    // The piece after the closing bar of "| a | b |" is not a cell unless it holds something.
    if (sep == U'|' && !cells.empty() && trim_white(cells.back().text).empty()) cells.pop_back();
    return cells;
}

namespace {

bool is_rule_line(std::u32string_view line) {
    // A carriage return of a CRLF text is allowed at the end, so that "|---|---|\r" is still a rule.
    if (!line.empty() && line.back() == U'\r') line.remove_suffix(1);
    return std::all_of(line.begin(), line.end(), [](char32_t c) { return in_set(c, U"|-: \t"); });
}

bool is_numeric_cell(std::u32string_view cell) {
    std::u32string_view t = trim_white(cell);
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](char32_t c) { return is_ascii_digit(c) || in_set(c, U",-.，"); });
}

// The first cells of a table's summary and note rows (合计, 平均, 备注 …), which stand in its name column.
constexpr std::u32string_view SUMMARY_WORDS[] = {U"合计", U"小计", U"总计", U"共计", U"累计", U"平均", U"均值",
                                                 U"备注", U"说明", U"空白", U"待定", U"签字", U"签名", U"盖章"};

}  // namespace

namespace {

bool padded_han(std::u32string_view t) {
    std::u32string closed;
    std::size_t part = 0, parts = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (is_blank(t[i])) {
            if (parts == 0) return false;
            part = 0;
            continue;
        }
        if (!is_cjk(t[i]) || ++part > 2) return false;
        if (part == 1) ++parts;
        closed.push_back(t[i]);
    }
    if (parts < 2 || part == 0 || closed.size() < 2 || closed.size() > 4) return false;
    return !starts_with_stop_word(utf8(closed)) && !grid::grid_label_word(closed) && !is_blank(t.front());
}

}  // namespace

bool person_value(std::u32string_view t) {
    std::size_t n = t.size();
    if (std::ranges::any_of(SUMMARY_WORDS, [&](std::u32string_view w) { return t.starts_with(w); })) return false;
    // A partly masked name: 张*, 李**, 王×明.
    if (n >= 2 && n <= 4 && is_cjk(t.front()) &&
        std::any_of(t.begin() + 1, t.end(), [](char32_t c) { return in_set(c, U"*＊×"); }) &&
        std::all_of(t.begin(), t.end(), [](char32_t c) { return is_cjk(c) || in_set(c, U"*＊×"); }))
        return true;
    if (latin_name(t)) return true;
    // A surname and its given name set apart by blanks, as a table aligns names of two, three and four
    // chars (黄 兰, 王  芳, 沈 国平, 欧阳 明辉).
    if (grid::spaced_name(t, true)) return true;
    // A name with no surname of the tables padded the same way (玉  香, 阿依 莎, 吉克 阿木): the header vouches
    // for two to four Han chars in parts of one or two, closed up no word.
    if (padded_han(t)) return true;
    // A Chinese surname before a Latin given name (林 Su-ming).
    if (const std::size_t sp = t.find(U' '); sp != std::u32string_view::npos && sp >= 1 && sp <= 2) {
        const std::u32string_view surname = t.substr(0, sp), rest = t.substr(sp + 1);
        const bool surname_led = std::ranges::all_of(surname, is_cjk) && is_any_surname(surname.front());
        if (surname_led && latin_name(rest)) return true;
    }
    bool dotted = std::any_of(t.begin(), t.end(), [](char32_t c) { return c == U'·' || c == U'•'; });
    if (!((n >= 2 && n <= 6) || (n <= 16 && dotted))) return false;
    if (!std::all_of(t.begin(), t.end(), [](char32_t c) { return is_cjk(c) || c == U'·' || c == U'•'; })) return false;
    // Under a header that names people, a short value led by a surname is a name even where it reads as a
    // word too (许可, 毛毛): the column says what it is.
    return !starts_with_stop_word(utf8(t)) || (n <= 3 && is_clear_surname(t.front()));
}

namespace {

// Where a name that starts a cell and a blank ends it ends (欧阳 明辉 市场部, 王芳 财务部), or 0: a surname of
// the tables and its given name, spaced or not, the longest such.
std::size_t name_before_blank(std::u32string_view t) {
    for (std::size_t i = t.size(); i-- > 1;) {
        if (!is_blank(t[i]) || is_blank(t[i - 1])) continue;
        const std::u32string_view head = t.substr(0, i);
        if (grid::spaced_name(head, true)) return i;
        const std::size_t k = leading_surname(head);
        if (k > 0 && head.size() >= k + 1 && head.size() <= k + 2 &&
            std::all_of(head.begin() + static_cast<std::ptrdiff_t>(k), head.end(), persons::is_given_char) &&
            !starts_with_stop_word(utf8(head)) && !grid::grid_label_word(head))
            return i;
    }
    return 0;
}

// Where the name after a department or a role and a blank starts in a cell (财务部 王芳, 财务部 沈 国平),
// or 0: the longest name that ends the cell, so that a spaced name is never cut after its surname.
std::size_t name_after_blank(std::u32string_view t) {
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (!is_blank(t[i]) || is_blank(t[i - 1])) continue;
        std::size_t j = i;
        while (j < t.size() && is_blank(t[j])) ++j;
        if (j < t.size() && person_value(t.substr(j))) return j;
    }
    return 0;
}

bool money_value(std::u32string_view t) {
    if (t.empty() || std::none_of(t.begin(), t.end(), is_ascii_digit)) return false;
    if (!std::all_of(t.begin(), t.end(),
                     [](char32_t c) { return is_ascii_digit(c) || in_set(c, U"¥￥$.,，元- 退款赔付"); }))
        return false;
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return c >= U'1' && c <= U'9'; });
}

// Whether a cell reads as a value of kind `k` written beside its label: a name led by a clear surname or
// in Latin letters for a person, five ASCII letters or digits for a number or an identifier, an @ for an
// e-mail.
bool value_of_kind(Kind k, std::u32string_view t) {
    t = trim_white(t);
    const auto alnum = static_cast<std::size_t>(std::ranges::count_if(t, is_ascii_alnum));
    switch (k) {
        case Kind::Person: {
            // A name in Latin letters, a transliterated one (阿依努尔·吐尔逊) or one padded with blanks (王  芳).
            if (latin_name(t) || reads_as_transliterated_name(t) || grid::spaced_name(t, true)) return true;
            const std::size_t s = leading_surname(t);
            return s > 0 && t.size() >= s + 1 && t.size() <= s + 2 && (s == 2 || is_clear_surname(t.front())) &&
                   std::all_of(t.begin() + static_cast<std::ptrdiff_t>(s), t.end(), persons::is_given_char) &&
                   !starts_with_stop_word(utf8(t));
        }
        case Kind::Phone:
        case Kind::IdNumber:
        case Kind::BankCard:
        case Kind::SocialCard:
        case Kind::OtherId:
        case Kind::WeChat:
        case Kind::Account: return alnum >= 5;
        case Kind::Email: return t.find(U'@') != std::u32string_view::npos;
        default: return false;
    }
}

// Whether a row that names kinds is a form's line of labels and their values (姓名⇥诸葛某⇥性别⇥男,
// 手机⇥138…⇥微信⇥abc_1) rather than a table's header: a named cell with a value of its kind right after it.
bool form_row(const std::vector<Cell>& cells, const std::vector<std::optional<Kind>>& kinds) {
    for (std::size_t i = 0; i + 1 < cells.size() && i + 1 < kinds.size(); ++i)
        if (kinds[i] && !kinds[i + 1] && value_of_kind(*kinds[i], cells[i + 1].text)) return true;
    return false;
}

// Pushes the spans of one data row under the open header.
void data_cells(std::size_t line_offset, const std::vector<Cell>& cells, const TableState& st, Spans& out) {
    for (std::size_t i = 0; i < cells.size() && i < st.kinds.size(); ++i) {
        if (!st.kinds[i]) continue;
        Kind k = *st.kinds[i];
        const Cell& cell = cells[i];
        std::size_t lead = leading_white(cell.text);
        std::u32string_view t = trim_white(cell.text);
        std::size_t n = t.size();
        std::size_t a = static_cast<std::size_t>(std::count_if(t.begin(), t.end(), is_ascii_alnum));
        std::size_t skip = 0;
        std::optional<Kind> push;
        switch (k) {
            case Kind::Person:
                if (person_value(t)) {
                    push = k;
                } else if (const std::size_t br = t.find_first_of(U"（(");
                           br != std::u32string_view::npos && br >= 2 && person_value(t.substr(0, br))) {
                    // A note in brackets after the name (毛毛（同事）): the name alone.
                    push = k;
                    n = br;
                } else if (const std::size_t end = name_before_blank(t); end > 0) {
                    // A name that a single blank parts from the next cell (欧阳 明辉 市场部): the name alone.
                    push = k;
                    n = end;
                } else if (const std::size_t sp = name_after_blank(t); sp > 0) {
                    // A department or a role before the name (财务部 王芳): the name alone.
                    push = k;
                    skip = sp;
                }
                break;
            case Kind::WeChat:
                // A QQ number (digits), a mobile number or a WeChat id (letters first).
                if (a == n && n >= 5 && n <= 12 && std::all_of(t.begin(), t.end(), is_ascii_digit))
                    push = (n == 11 && t.front() == U'1') ? Kind::Phone : Kind::QQ;
                else if (a >= 5 && is_ascii_alnum(t.front()) && std::all_of(t.begin(), t.end(), [](char32_t ch) {
                             return is_ascii_alnum(ch) || in_set(ch, U"_-");
                         }))
                    push = Kind::WeChat;
                break;
            case Kind::Account:
            case Kind::LicensePlate:
            case Kind::Passport:
                if (n >= 5 && a >= 3) push = k;
                break;
            case Kind::Phone:
                // A date with separators (2033-06-01 of the column beside the phones) is no number.
                if (n == 10 && a == 8 && in_set(t[4], U"-/.") && t[7] == t[4] && (t[0] == U'1' || t[0] == U'2')) break;
                if (a >= 5) push = (a == 11 && t.front() == U'1') ? Kind::Phone : Kind::Landline;
                break;
            case Kind::IdNumber:
            case Kind::BankCard:
            case Kind::OtherId:
            case Kind::SocialCard:
                // A figure with decimals (412.50) under a card column is an amount, not a number.
                if (a >= 5 && !(money_value(t) && n >= 3 && t[n - 3] == U'.')) push = k;
                break;
            case Kind::Email:
                if (t.find(U'@') != std::u32string_view::npos) push = k;
                break;
            case Kind::Address:
                if (n >= 4) push = k;
                break;
            case Kind::Ethnicity:
                if (n >= 2 && n <= 6 && t.back() == U'族') push = k;
                break;
            case Kind::Money:
                if (money_value(t)) {
                    push = k;
                    // A leading 退款, 赔付 or minus sign stays outside the span.
                    while (skip < n && !is_ascii_digit(t[skip]) && !in_set(t[skip], U"¥￥$")) ++skip;
                }
                break;
            default: break;
        }
        if (!push) continue;
        std::size_t base = line_offset + cell.start + lead;
        out.push_back(Span{base + skip, base + n, *push, Source::Rule});
    }
}

// Whether a cell reads as a field with its value (电话：138…, 姓名：张三): a colon with text after it.
bool field_with_value(std::u32string_view cell) {
    const std::u32string_view t = trim_white(cell);
    const std::size_t colon = t.find_first_of(U"：:");
    return colon != std::u32string_view::npos && colon > 0 && colon + 1 < t.size();
}

// The kinds of a header row's cells, when the row is a header: no cell a number or longer than 20
// chars, at least one named column (two for a comma row).
std::optional<std::vector<std::optional<Kind>>> header_kinds(const std::vector<Cell>& cells, char32_t sep) {
    std::vector<std::optional<Kind>> kinds;
    kinds.reserve(cells.size());
    std::size_t known = 0;
    for (const Cell& c : cells) {
        if (is_numeric_cell(c.text) || c.text.size() >= 21) return std::nullopt;
        kinds.push_back(col_kind(utf8(c.text)));
        if (kinds.back()) ++known;
    }
    if (known == 0 || (sep == U',' && known < 2)) return std::nullopt;
    return kinds;
}

// A header aligned with spaces: two named columns or more, most of its cells named, and no cell that
// reads as a field with its value (姓名：张三) or holds a digit.
std::optional<std::vector<std::optional<Kind>>> space_header_kinds(const std::vector<Cell>& cells) {
    if (cells.size() < 2) return std::nullopt;
    for (const Cell& c : cells)
        if (c.text.size() > 8 || std::ranges::any_of(c.text, [](char32_t ch) {
                return in_set(ch, U"：:，,。") || is_ascii_digit(ch) || (ch >= U'０' && ch <= U'９');
            }))
            return std::nullopt;
    auto kinds = header_kinds(cells, U' ');
    if (!kinds) return std::nullopt;
    const auto known =
        static_cast<std::size_t>(std::ranges::count_if(*kinds, [](const auto& k) { return k.has_value(); }));
    // The columns that name no kind still read as a header's when they are the common words of one
    // (序号, 类型, 备注, 入住 …); and a register names its person column among many it does not read
    // (房号 姓名 证件类型 证件号码 国籍 入住 离店 备注): a person column and one more named column are
    // enough there.
    static constexpr std::string_view PLAIN_WORDS[] = {"序号", "编号", "类型", "备注", "性别", "年龄", "日期", "时间",
                                                       "国籍", "地区", "入住", "离店", "部门", "职务", "岗位", "班级",
                                                       "科室", "状态", "数量", "说明", "籍贯", "民族", "关系", "签名"};
    const auto plain = static_cast<std::size_t>(std::ranges::count_if(cells, [](const Cell& c) {
        const std::string w = utf8(trim_white(c.text));
        return std::ranges::any_of(PLAIN_WORDS, [&](std::string_view p) { return has(w, p); });
    }));
    const bool persons = std::ranges::any_of(*kinds, [](const auto& k) { return k == Kind::Person; });
    if (known < 2 || ((known + plain) * 2 < cells.size() && !persons)) return std::nullopt;
    return kinds;
}

// A row without a header: a cell of administrative divisions only, right before a cell that goes on
// with the address (成都市武侯区 | 玉林北路17号), in a row of three cells or more that holds a number of
// seven digits or more (a phone or an identity number), is an address.
void divisions_before_address(std::size_t line_offset, const std::vector<Cell>& cells, Spans& out) {
    if (cells.size() < 3) return;
    const bool numbered = std::ranges::any_of(cells, [](const Cell& c) {
        return std::ranges::count_if(c.text, [](char32_t ch) { return is_ascii_digit(ch); }) >= 7;
    });
    if (!numbered) return;
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
        const std::u32string_view cell = trim_white(cells[i].text);
        if (cell.size() < 2 || !addresses::is_divisions(cell)) continue;
        const std::u32string_view next = trim_white(cells[i + 1].text);
        if (addresses::walk_address(next, 0).parts == 0) continue;
        const std::size_t base = line_offset + cells[i].start + leading_white(cells[i].text);
        out.push_back(Span{base, base + cell.size(), Kind::Address, Source::Rule});
    }
}

// The column at which each cell starts, a Chinese char counting two columns as a fixed-width font shows
// it (`wide_chars`) or one as the text holds it.
std::vector<std::size_t> cell_columns(std::u32string_view line, const std::vector<Cell>& cells, bool wide_chars) {
    std::vector<std::size_t> out;
    std::size_t col = 0, i = 0;
    for (const Cell& c : cells) {
        for (; i < c.start; ++i) col += wide_chars && is_cjk(line[i]) ? 2 : 1;
        out.push_back(col);
    }
    return out;
}

// A row that leaves cells of the header empty (a register without a note for every guest): each of its
// cells is put under the header cell that starts at the same column, a Chinese char counted as two
// columns or as one; no cells when some cell stands under no header cell.
std::vector<Cell> aligned_row(std::u32string_view line, const std::vector<Cell>& cells, std::u32string_view header,
                              const std::vector<Cell>& header_cells) {
    for (const bool wide_chars : {true, false}) {
        const std::vector<std::size_t> head = cell_columns(header, header_cells, wide_chars);
        const std::vector<std::size_t> at = cell_columns(line, cells, wide_chars);
        std::vector<Cell> row(head.size(), Cell{0, {}});
        bool all = true;
        for (std::size_t i = 0; i < cells.size() && all; ++i) {
            const auto j = static_cast<std::size_t>(std::ranges::find(head, at[i]) - head.begin());
            all = j < head.size() && row[j].text.empty();
            if (all) row[j] = cells[i];
        }
        if (all) return row;
    }
    return {};
}

// One line under a header aligned with spaces: its cells, split as the header's count asks or lined up
// with the header's cells, or no cells for a row that cannot be lined up with it; nullopt when the line
// ends the table.
std::optional<std::vector<Cell>> space_row(std::u32string_view line, std::u32string_view header,
                                           const std::vector<Cell>& header_cells) {
    const std::size_t columns = header_cells.size();
    std::vector<Cell> wide = split_at_blanks(line, true);
    if (wide.size() == columns) return wide;
    // Lined up with the header first: a row with an empty cell may split at single blanks into as many
    // cells as the header has (林 Su-ming).
    if (wide.size() >= 2 && wide.size() < columns)
        if (std::vector<Cell> row = aligned_row(line, wide, header, header_cells); !row.empty()) return row;
    std::vector<Cell> narrow = split_at_blanks(line, false);
    if (narrow.size() == columns) return narrow;
    if (wide.size() < 2) return std::nullopt;
    return std::vector<Cell>{};
}

void separator_tables(const CharText& t, Spans& out) {
    TableState st;
    std::u32string_view all(t.chars.data(), t.size());
    std::size_t offset = 0;
    while (true) {
        std::size_t nl = all.find(U'\n', offset);
        std::size_t end = nl == std::u32string_view::npos ? all.size() : nl;
        std::u32string_view line = all.substr(offset, end - offset);

        if (!st.kinds.empty() && st.sep == U' ') {
            if (std::optional<std::vector<Cell>> row = space_row(line, st.header, st.header_cells)) {
                data_cells(offset, *row, st, out);
                st.after_header = false;
            } else {
                if (!(line.size() <= 12 && st.after_header)) st.kinds.clear();
                st.after_header = false;
            }
            if (nl == std::u32string_view::npos) break;
            offset = nl + 1;
            continue;
        }
        char32_t sep = row_separator(line, st);
        if (!sep && st.kinds.empty()) {
            std::vector<Cell> wide = split_at_blanks(line, true);
            std::optional<std::vector<std::optional<Kind>>> kinds = space_header_kinds(wide);
            st.header_cells = wide;
            if (!kinds) {
                std::vector<Cell> narrow = split_at_blanks(line, false);
                if (narrow.size() > wide.size()) kinds = space_header_kinds(narrow);
                st.header_cells = std::move(narrow);
            }
            if (kinds) {
                st.header = line;
                st.kinds = std::move(*kinds);
                st.sep = U' ';
                st.after_header = true;
            } else {
                divisions_before_address(offset, wide, out);
                st.after_header = false;
            }
            if (nl == std::u32string_view::npos) break;
            offset = nl + 1;
            continue;
        }
        std::vector<Cell> cells;
        if (sep) cells = split_cells(line, sep);
        if (cells.size() < 2) {
            // A short line right after the header (a blank line, a unit note) keeps the table open.
            if (!(line.size() <= 12 && st.after_header)) st.kinds.clear();
            st.after_header = false;
        } else if (sep == U'|' && is_rule_line(line)) {
            // "|---|:---:|" under a header changes nothing.
        } else {
            std::vector<std::optional<Kind>> kinds;
            kinds.reserve(cells.size());
            // A row of fields with their values (a form's line set out in columns: 联系人：李梅⇥电话：138…)
            // names no columns: the rows below it are no phones. A note before the header's first word
            // (# 格式：序号|收款人账号|…) names nothing itself and leaves the row a header.
            bool numeric = false, long_cell = false, field = false;
            std::size_t known = 0;
            for (const Cell& c : cells) {
                kinds.push_back(col_kind(utf8(c.text)));
                if (kinds.back()) ++known;
                if (is_numeric_cell(c.text)) numeric = true;
                if (c.text.size() >= 21) long_cell = true;
                if (kinds.back() && field_with_value(c.text)) field = true;
            }
            bool open = !st.kinds.empty();
            if (numeric || known == 0 || long_cell || field || open) {
                if (open) {
                    data_cells(offset, cells, st, out);
                    st.after_header = false;
                } else if (sep == U'\t') {
                    divisions_before_address(offset, cells, out);
                }
            } else if ((sep != U',' || known >= 2) && !form_row(cells, kinds)) {
                st.kinds = std::move(kinds);
                st.sep = sep;
                st.after_header = true;
            }
        }
        if (nl == std::u32string_view::npos) break;
        offset = nl + 1;
    }
}

// --- Person tables aligned with spaces ---

struct Token {
    std::size_t start;  // char offset in the text
    std::u32string_view text;
};

constexpr std::array<std::u32string_view, 7> ID_FIRST_WORDS = {U"准考证号", U"证书编号", U"证件号", U"学号",
                                                               U"工号",     U"考号",     U"编号"};

bool table_person(std::u32string_view tok) {
    if (grid::spaced_name(tok, true)) return true;
    if (tok.size() < 2 || tok.size() > 5) return false;
    if (!std::all_of(tok.begin(), tok.end(), [](char32_t c) { return is_cjk(c) || c == U'·'; })) return false;
    return !starts_with_stop_word(utf8(tok));
}

// The tokens of one line with the spaced header words and names joined back (序号 姓  名, 1 王  芳).
void join_spaced_tokens(const CharText& t, std::vector<Token>& tokens) {
    if (tokens.size() < 2) return;
    const std::size_t from = tokens.front().start;
    const std::u32string_view line(t.chars.data() + from, tokens.back().start + tokens.back().text.size() - from);
    std::vector<grid::Piece> pieces;
    pieces.reserve(tokens.size());
    for (const Token& tk : tokens) pieces.push_back({tk.start - from, tk.text.size()});
    const std::vector<grid::Piece> joined = grid::join_spaced(line, pieces);
    if (joined.size() == tokens.size()) return;
    tokens.clear();
    for (const grid::Piece& p : joined) tokens.push_back(Token{from + p.start, line.substr(p.start, p.size)});
}

// Whether two tokens side by side under a name column are one name the row's blank parted, as a row one
// token longer than its header shows (吉克 阿木, 阿说 阿呷: a minority name with no surname of the tables,
// padded as the other names are): both short Han runs, three or four chars together, no word.
bool parted_name(std::u32string_view a, std::u32string_view b) {
    auto han = [](std::u32string_view v) { return !v.empty() && v.size() <= 2 && std::ranges::all_of(v, is_cjk); };
    if (!han(a) || !han(b) || a.size() + b.size() < 3) return false;
    const std::u32string whole = std::u32string(a) + std::u32string(b);
    return !starts_with_stop_word(utf8(whole)) && !grid::grid_label_word(whole);
}

// The display column where the char at `at` stands in its line, a Chinese char counted as two columns as a
// fixed-width font shows it.
std::size_t display_col(const CharText& t, std::size_t at) {
    std::size_t from = at;
    while (from > 0 && t.chars[from - 1] != U'\n') --from;
    std::size_t col = 0;
    for (std::size_t i = from; i < at; ++i) {
        const char32_t c = t.chars[i];
        col += is_cjk(c) || c == U'\u3000' ? 2 : c == U'\t' ? 4 : 1;
    }
    return col;
}

void person_tables(const CharText& t, Spans& out) {
    std::vector<std::size_t> person_cols;  // empty = no table open
    std::vector<std::size_t> header_cols;  // the display column of each header word
    std::size_t header_end = 0;            // and where its last word ends
    bool id_first = false;
    std::vector<Token> tokens;
    std::size_t tok_start = 0;
    bool in_token = false;
    const std::size_t n = t.size();
    // The text's chars followed by one extra line feed, so the last line ends like the others.
    for (std::size_t i = 0; i <= n; ++i) {
        char32_t c = i < n ? t.chars[i] : U'\n';
        // A carriage return (CRLF text) separates too, so the last token of a line is not "张三\r".
        bool sep = c == U' ' || c == U'\u3000' || c == U'\t' || c == U'\n' || c == U'\r';
        if (!sep && !in_token) {
            tok_start = i;
            in_token = true;
        } else if (sep && in_token) {
            tokens.push_back(Token{tok_start, std::u32string_view(t.chars.data() + tok_start, i - tok_start)});
            in_token = false;
        }
        if (c != U'\n') continue;
        join_spaced_tokens(t, tokens);
        auto closed_up = [](const Token& tk) {
            std::u32string w(tk.text);
            std::erase_if(w, is_blank);
            return w;
        };

        std::vector<std::size_t> cols;  // only a line of 3 tokens or more can be a header
        for (std::size_t k = 0; tokens.size() >= 3 && k < tokens.size(); ++k) {
            if (tokens[k].text.size() > 10) continue;
            std::string s = utf8(closed_up(tokens[k]));
            if (has_any(s, PERSON_HEADER_WORDS) && !has(s, "身份证") && !has(s, "电话")) cols.push_back(k);
        }
        bool first_is_id = !tokens.empty() && std::find(ID_FIRST_WORDS.begin(), ID_FIRST_WORDS.end(),
                                                        closed_up(tokens.front())) != ID_FIRST_WORDS.end();
        bool seq_column = std::any_of(tokens.begin(), tokens.end(), [&](const Token& tk) {
            const std::u32string w = closed_up(tk);
            return w == U"序" || w == U"号" || w == U"序号" || w == U"编号";
        });
        if (tokens.size() >= 3 && !cols.empty() && (seq_column || first_is_id)) {
            person_cols = std::move(cols);
            id_first = first_is_id;
            header_cols.clear();
            for (const Token& tk : tokens) header_cols.push_back(display_col(t, tk.start));
            header_end = display_col(t, tokens.back().start + tokens.back().text.size());
        } else if (!person_cols.empty() && !tokens.empty() &&
                   std::all_of(tokens.front().text.begin(), tokens.front().text.end(), is_ascii_digit)) {
            const Token& first = tokens.front();
            if (id_first && first.text.size() >= 6)
                out.push_back(Span{first.start, first.start + first.text.size(), Kind::OtherId, Source::Rule});
            for (std::size_t k : person_cols) {
                if (k >= tokens.size()) continue;
                const Token& tk = tokens[k];
                // The row one token longer than its header, the token after the pair under the header's
                // next word and its last token under the header's last: the pair is the name column's one
                // cell, not a note after the row's last cell.
                const bool one_longer = tokens.size() == header_cols.size() + 1 && k + 2 < tokens.size() &&
                                        display_col(t, tokens.back().start) + 2 >= header_cols.back() &&
                                        display_col(t, tokens.back().start) < header_end;
                if (one_longer && parted_name(tk.text, tokens[k + 1].text) &&
                    display_col(t, tokens[k + 1].start) < header_cols[k + 1] &&
                    display_col(t, tokens[k + 2].start) + 2 >= header_cols[k + 1] &&
                    display_col(t, tokens[k + 2].start) <= header_cols[k + 1] + 2) {
                    const Token& next = tokens[k + 1];
                    out.push_back(Span{tk.start, next.start + next.text.size(), Kind::Person, Source::Rule});
                    continue;
                }
                if (table_person(tk.text))
                    out.push_back(Span{tk.start, tk.start + tk.text.size(), Kind::Person, Source::Rule});
            }
        }
        tokens.clear();
    }
}

}  // namespace

void detect(const CharText& t, Spans& out) {
    const std::size_t first = out.size();
    separator_tables(t, out);
    const std::size_t tables = out.size();
    person_tables(t, out);
    // A space-aligned person table is read by both passes: its cells are given once.
    auto seen = [&](const Span& s) {
        return std::any_of(out.begin() + static_cast<std::ptrdiff_t>(first),
                           out.begin() + static_cast<std::ptrdiff_t>(tables),
                           [&](const Span& o) { return o.start == s.start && o.end == s.end && o.kind == s.kind; });
    };
    std::vector<Span> persons(out.begin() + static_cast<std::ptrdiff_t>(tables), out.end());
    out.resize(tables);
    for (const Span& s : persons)
        if (!seen(s)) out.push_back(s);
}

std::vector<std::pair<std::size_t, std::size_t>> address_column_cells(const CharText& t) {
    Spans cells;
    separator_tables(t, cells);
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const Span& s : cells)
        if (s.kind == Kind::Address) out.emplace_back(s.start, s.end);
    return out;
}

}  // namespace quorl::rules::tab_tables
