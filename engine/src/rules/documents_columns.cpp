// Values labelled by a column header or a key of a structured export.
//
// A program's export (a CSV file, a tab or markdown table, a JSON object, key=value lines) writes the
// label once, in the header row or as a key, and the value bare: "M20260311" under 会员编号 or after
// "memberNo=" has nothing around it that a sentence pass reads as a label. Here the tables are cut
// into blocks of rows of one separator and one width, the header row of a block names its columns,
// and keys are read where they stand.
#include "documents_columns.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "detect/span_helpers.h"
#include "detect/wordtests.h"
#include "numbers.h"
#include "tab_tables.h"

namespace quorl::rules::docs {
namespace {

using chars::is_ascii_alnum;
using chars::is_ascii_alpha;
using chars::is_ascii_digit;
using chars::is_cjk;

// Header words and keys, Chinese ones found anywhere in the key, ASCII ones compared whole after
// lower-casing and dropping what stands between their words.
constexpr std::array<std::string_view, 27> CN_ID_WORDS = {
    "会员编号", "会员卡号", "会员号",   "会员ID",   "工号",     "员工编号", "员工号",   "职工号",     "职工编号",
    "人员编号", "学号",     "学生编号", "学籍号",   "准考证号", "准考证",   "考生号",   "考生编号",   "考号",
    "校园卡号", "一卡通号", "工卡号",   "员工卡号", "借书证号", "读者证号", "客户编号", "会员卡编号", "户号",
};
constexpr std::array<std::string_view, 3> CN_PLATE_WORDS = {"电动车牌", "电动车号牌", "电瓶车牌"};
constexpr std::array<std::string_view, 45> ASCII_ID_KEYS = {
    "memberid",      "memberno",    "membernum",  "membernumber", "membercode", "membercard", "membercardno",
    "vipno",         "vipid",       "vipcard",    "vipcardno",    "staffid",    "staffno",    "staffnum",
    "staffnumber",   "staffcode",   "empid",      "empno",        "employeeid", "employeeno", "employeenumber",
    "employeecode",  "workerid",    "jobno",      "jobnumber",    "studentid",  "studentno",  "studentnum",
    "studentnumber", "stuid",       "stuno",      "examno",       "examid",     "examnumber", "candidateno",
    "candidateid",   "admissionno", "ticketno",   "idno",         "idnumber",   "idcard",     "idcardno",
    "cardno",        "cardid",      "cardnumber",
};
constexpr std::array<std::string_view, 7> ASCII_WECHAT_KEYS = {"wechat", "wechatid", "weixin", "weixinid",
                                                               "wx",     "wxid",     "wxno"};
constexpr std::array<std::string_view, 5> ASCII_QQ_KEYS = {"qq", "qqno", "qqnum", "qqnumber", "qqid"};
// Columns of goods and places: the codes under them name a product, a model or a parking space.
constexpr std::array<std::string_view, 20> CN_GOODS_WORDS = {
    "货号", "型号", "品名",     "SKU",      "sku",  "商品编码", "商品编号", "条码", "款号", "规格",
    "物料", "料号", "产品编码", "产品编号", "车位", "库位",     "货位",     "批号", "批次", "货品",
};
constexpr std::array<std::string_view, 10> ASCII_GOODS_KEYS = {
    "sku", "model", "modelno", "productcode", "productid", "itemno", "itemcode", "partno", "barcode", "batchno",
};

template <std::size_t N>
bool contains_any(std::string_view s, const std::array<std::string_view, N>& words) {
    return std::ranges::any_of(words, [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
}

// An ASCII key lower-cased with everything but its letters and digits dropped ("Member No." →
// "memberno"); empty for a key with any other char in it.
std::string ascii_key(std::u32string_view key) {
    std::string out;
    for (char32_t c : key) {
        if (c >= 0x80) return {};
        if (is_ascii_alnum(c)) out.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c));
        else if (c != U'_' && c != U'-' && c != U'.' && c != U' ') return {};
    }
    return out;
}

bool names_goods(std::u32string_view cell) {
    const std::string u8 = utf8::encode(cell.data(), cell.data() + cell.size());
    return contains_any(u8, CN_GOODS_WORDS) || is_one_of(ascii_key(cell), ASCII_GOODS_KEYS);
}

// Whether chars [s, e) read as a value of `kind` under a keyed column or after a key.
std::optional<Kind> value_kind(const std::vector<char32_t>& ch, std::size_t s, std::size_t e, Kind kind) {
    const std::size_t n = e - s;
    if (n == 0 || n > 40) return std::nullopt;
    std::size_t digits = 0, han = 0;
    for (std::size_t i = s; i < e; ++i) {
        if (is_ascii_digit(ch[i])) ++digits;
        else if (is_cjk(ch[i])) ++han;
        else if (!is_ascii_alpha(ch[i]) && !in_set(ch[i], U"_-./")) return std::nullopt;
    }
    std::string ascii;
    for (std::size_t i = s; i < e; ++i)
        if (ch[i] < 0x80) ascii.push_back(static_cast<char>(ch[i]));
    switch (kind) {
        case Kind::LicensePlate:
            // A city's or a province's name and the plate's digits (南昌1234567, 杭州A12345).
            if (han < 1 || han > 4 || digits < 5 || !is_cjk(ch[s])) return std::nullopt;
            return kind;
        case Kind::QQ:
            if (han || digits != n || n < 5 || n > 12) return std::nullopt;
            return kind;
        case Kind::WeChat:
            // A mobile number written as the account is the digit pass's phone.
            if (han || n < 5 || (digits == n && n == 11 && ch[s] == U'1')) return std::nullopt;
            if (digits == n) return n <= 12 ? std::optional<Kind>(Kind::QQ) : std::nullopt;
            return kind;
        default:
            if (han || digits == 0 || n < 3 || starts_with_date(ch, s, e)) return std::nullopt;
            if (n == 18 && id_checksum_ok(ascii)) return Kind::IdNumber;
            // A long run of digits (a bank card under card_no) is the digit pass's to classify.
            if (digits == n && n >= 15) return std::nullopt;
            return Kind::OtherId;
    }
}

// --- Separated tables ---

struct Cell {
    std::size_t start, end;  // the value's chars, trimmed of blanks and of the quotes around it
};

struct Row {
    char32_t sep = 0;
    std::vector<Cell> cells;
    bool rule = false;      // a markdown rule row (|---|:---:|)
    bool indented = false;  // the line opens with a blank
    bool ragged = false;    // a row of a blank-aligned table whose cells wrap onto the next line
};

// A gap of a table aligned with blanks: two or more blanks, or an ideographic space.
bool blank(char32_t c) { return c == U' ' || c == U'\u3000'; }
std::size_t gap_at(const std::vector<char32_t>& ch, std::size_t i, std::size_t to) {
    std::size_t j = i;
    while (j < to && blank(ch[j])) ++j;
    return (j - i >= 2 || (j > i && ch[i] == U'\u3000')) ? j - i : 0;
}

// The separator of a line: a tab, a bar that opens the line, two or more ASCII commas, or (U' ') two or
// more gaps of blanks between cells.
char32_t separator_of(const std::vector<char32_t>& ch, std::size_t ls, std::size_t le) {
    const std::u32string_view line(ch.data() + ls, le - ls);
    if (line.find(U'\t') != std::u32string_view::npos) return U'\t';
    const std::u32string_view trimmed = trim_white(line);
    if (!trimmed.empty() && trimmed.front() == U'|' && std::ranges::count(trimmed, U'|') >= 3) return U'|';
    if (std::ranges::count(line, U',') >= 2) return U',';
    std::size_t from = ls, to = le, gaps = 0;
    while (from < to && chars::is_white_space(ch[from])) ++from;
    while (to > from && chars::is_white_space(ch[to - 1])) --to;
    for (std::size_t i = from; i < to;) {
        const std::size_t g = gap_at(ch, i, to);
        gaps += g > 0;
        i += g > 0 ? g : 1;
    }
    return gaps >= 2 ? U' ' : 0;
}

Row read_row(const std::vector<char32_t>& ch, std::size_t ls, std::size_t le) {
    Row row;
    row.sep = separator_of(ch, ls, le);
    row.indented = le > ls && blank(ch[ls]);
    if (!row.sep) return row;
    std::size_t from = ls, to = le;
    if (row.sep == U' ') {
        while (from < to && chars::is_white_space(ch[from])) ++from;
        while (to > from && chars::is_white_space(ch[to - 1])) --to;
    }
    if (row.sep == U'|') {
        while (ch[from] != U'|') ++from;
        ++from;
        while (to > from && ch[to - 1] != U'|') --to;
        if (to > from) --to;
    }
    auto add = [&](std::size_t a, std::size_t b) {
        while (a < b && chars::is_white_space(ch[a])) ++a;
        while (b > a && chars::is_white_space(ch[b - 1])) --b;
        if (b - a >= 2 && (ch[a] == U'"' || ch[a] == U'\'') && ch[b - 1] == ch[a]) ++a, --b;
        row.cells.push_back(Cell{a, b});
    };
    bool quoted = false;
    std::size_t a = from;
    for (std::size_t i = from; i < to; ++i) {
        if (row.sep == U' ') {
            if (const std::size_t g = gap_at(ch, i, to)) {
                add(a, i);
                a = i + g;
                i += g - 1;
            }
            continue;
        }
        if (row.sep == U',' && ch[i] == U'"') quoted = !quoted;
        if (ch[i] == row.sep && !quoted) {
            add(a, i);
            a = i + 1;
        }
    }
    add(a, to);
    row.rule = row.sep == U'|' && std::ranges::all_of(row.cells, [&](const Cell& c) {
                   return c.end > c.start && std::all_of(ch.begin() + static_cast<std::ptrdiff_t>(c.start),
                                                         ch.begin() + static_cast<std::ptrdiff_t>(c.end),
                                                         [](char32_t x) { return x == U'-' || x == U':'; });
               });
    return row;
}

// The blocks of rows of one separator and one number of cells, each at least a header and one data
// row; markdown rule rows are dropped. In a table aligned with blanks a row may wrap: its cells run on
// in indented lines, which are skipped, and the row itself, cut short, keeps only its first cell in
// line with the header's.
std::vector<std::vector<Row>> table_blocks(const CharText& t) {
    const auto& ch = t.chars;
    std::vector<std::vector<Row>> blocks;
    std::vector<Row> cur;
    auto close = [&] {
        if (cur.size() >= 2) blocks.push_back(std::move(cur));
        cur.clear();
    };
    for (std::size_t ls = 0; ls < ch.size();) {
        std::size_t le = ls;
        while (le < ch.size() && ch[le] != U'\n') ++le;
        std::size_t content_end = le > ls && ch[le - 1] == U'\r' ? le - 1 : le;
        Row row = read_row(ch, ls, content_end);
        // A wrapped line is indented past the header's margin; a table indented whole has no such lines.
        const bool aligned = !cur.empty() && cur.front().sep == U' ';
        if (aligned && row.indented && !cur.front().indented && content_end > ls &&
            !trim_white(std::u32string_view(ch.data() + ls, content_end - ls)).empty()) {
            ls = le + 1;
            continue;
        }
        if (aligned && row.sep == U' ' && row.cells.size() >= 2 && row.cells.size() != cur.front().cells.size())
            row.ragged = true;
        if (!row.sep || row.cells.size() < 2) {
            close();
        } else if (!row.rule) {
            if (!cur.empty() && !row.ragged &&
                (cur.front().sep != row.sep || cur.front().cells.size() != row.cells.size()))
                close();
            cur.push_back(std::move(row));
        }
        ls = le + 1;
    }
    close();
    return blocks;
}

std::u32string_view cell_text(const CharText& t, const Cell& c) {
    return std::u32string_view(t.chars.data() + c.start, c.end - c.start);
}

bool names_people(std::u32string_view header) {
    const std::string u8 = utf8::encode(header.data(), header.data() + header.size());
    if (tab_tables::col_kind(u8) == Kind::Person) return true;
    const std::string key = ascii_key(header);
    return key == "name" || key == "fullname" || key == "realname";
}

// A code with a letter prefix: one to four ASCII letters and six or more digits (M20260311).
bool code_shaped(std::u32string_view v) {
    std::size_t i = 0;
    while (i < v.size() && is_ascii_alpha(v[i])) ++i;
    if (i == 0 || i > 4 || v.size() - i < 6) return false;
    return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(i), v.end(), is_ascii_digit);
}

void column_values(const CharText& t, const std::vector<Row>& block, Spans& out) {
    const Row& header = block.front();
    const std::size_t width = header.cells.size();
    const bool people = std::ranges::any_of(header.cells, [&](const Cell& c) { return names_people(cell_text(t, c)); });
    for (std::size_t col = 0; col < width; ++col) {
        const std::u32string_view head = cell_text(t, header.cells[col]);
        if (const std::optional<Kind> kind = keyed_kind(head)) {
            for (std::size_t r = 1; r < block.size(); ++r) {
                if (block[r].ragged && col > 0) continue;
                const Cell& c = block[r].cells[col];
                if (auto k = value_kind(t.chars, c.start, c.end, *kind)) push(out, c.start, c.end, *k);
            }
            continue;
        }
        // In a table of people, a column of codes with a letter prefix, one to a row, is theirs
        // (member, card or badge numbers under a header no list names), unless it names goods.
        if (!people || names_goods(head) || tab_tables::col_kind(utf8::encode(head.data(), head.data() + head.size())))
            continue;
        std::set<std::u32string_view> seen;
        bool all = block.size() >= 3;
        for (std::size_t r = 1; r < block.size() && all; ++r) {
            if (block[r].ragged && col > 0) continue;
            const std::u32string_view v = cell_text(t, block[r].cells[col]);
            all = code_shaped(v) && seen.insert(v).second;
        }
        if (!all) continue;
        for (std::size_t r = 1; r < block.size(); ++r)
            if (!block[r].ragged || col == 0)
                push(out, block[r].cells[col].start, block[r].cells[col].end, Kind::OtherId);
    }
}

// --- Keys ---

void key_values(const CharText& t, Spans& out) {
    // An ASCII key, in quotes or not, then ':' or '=' and the value, in quotes or not; a Chinese key
    // in quotes (a JSON key) or before '='. A Chinese key before a colon is a label the sentence
    // passes read.
    static LazyRegex ASCII_KEY, HAN_KEY;
    const Regex& ascii =
        re(ASCII_KEY,
           R"re(\b([A-Za-z][A-Za-z0-9_\-]{1,30})["']?[ \t]*[:=：][ \t]*["']?([A-Za-z0-9][A-Za-z0-9_\-./]{0,59}))re");
    const Regex& han = re(
        HAN_KEY,
        R"re((?:["']([\p{Han}][\p{Han}A-Za-z]{1,9})["'][ \t]*[:：]|([\p{Han}][\p{Han}A-Za-z]{1,9})[ \t]*=)[ \t]*["']?((?:[\p{Han}]{1,4})?[A-Za-z0-9][A-Za-z0-9_\-./]{0,59}))re");
    auto take = [&](std::size_t ks, std::size_t ke, std::size_t vs, std::size_t ve) {
        const std::optional<Kind> kind = keyed_kind(std::u32string_view(t.chars.data() + ks, ke - ks));
        if (!kind) return;
        // A value that runs on into more letters or Chinese chars is a word, not a code.
        if (ve < t.size() && (is_cjk(t.chars[ve]) && *kind != Kind::LicensePlate)) return;
        if (auto k = value_kind(t.chars, vs, ve, *kind)) push(out, vs, ve, *k);
    };
    ascii.for_each_captures(t.text, [&](const Captures& c) {
        const Match k = *c.get(1), v = *c.get(2);
        take(t.ch(k.start), t.ch(k.end), t.ch(v.start), t.ch(v.end));
    });
    han.for_each_captures(t.text, [&](const Captures& c) {
        const std::optional<Match> k = c.get(1) ? c.get(1) : c.get(2);
        const Match v = *c.get(3);
        if (k) take(t.ch(k->start), t.ch(k->end), t.ch(v.start), t.ch(v.end));
    });
    // An e-bike's plate after its label: the city's name and the plate's digits (电动车牌号：南昌1234567).
    static LazyRegex EBIKE;
    const Regex& ebike = re(
        EBIKE,
        R"re((?:电动车|电瓶车|电动自行车)(?:车?牌照?|号牌)(?:号码?)?[ \t]*[:：]?[ \t]*([\p{Han}]{2,4}[A-Z]?\d{5,7}))re");
    ebike.for_each_captures(t.text, [&](const Captures& c) {
        const Match v = *c.get(1);
        const std::size_t e = t.ch(v.end);
        if (!glued_after(t, e)) push(out, t.ch(v.start), e, Kind::LicensePlate);
    });
}

}  // namespace

bool starts_with_date(const std::vector<char32_t>& ch, std::size_t s, std::size_t e) {
    std::size_t p = s;
    auto digits = [&](std::size_t lo, std::size_t hi) {
        std::size_t n = 0;
        while (p < e && is_ascii_digit(ch[p]) && n < hi) ++p, ++n;
        return n >= lo;
    };
    if (!digits(4, 4) || !(ch[s] == U'1' || ch[s] == U'2')) return false;
    // The basic form of a calendar's time stamp (20261222T140000, 20261222T060000Z).
    if (e - s >= 13 && p + 5 < e && std::all_of(&ch[p], &ch[p + 4], is_ascii_digit) && ch[p + 4] == U'T' &&
        is_ascii_digit(ch[p + 5]))
        return true;
    for (int part = 0; part < 2; ++part) {
        if (p >= e || (ch[p] != U'-' && ch[p] != U'/')) return false;
        ++p;
        if (!digits(1, 2)) return false;
    }
    return p == e || !is_ascii_digit(ch[p]);
}

std::optional<Kind> keyed_kind(std::u32string_view key) {
    key = trim_white(key);
    if (key.empty() || key.size() > 20) return std::nullopt;
    if (std::ranges::any_of(key, is_cjk)) {
        const std::string u8 = utf8::encode(key.data(), key.data() + key.size());
        if (contains_any(u8, CN_PLATE_WORDS)) return Kind::LicensePlate;
        if (contains_any(u8, CN_ID_WORDS)) return Kind::OtherId;
        if (u8.find("微信") != std::string::npos) return Kind::WeChat;
        if (u8.find("QQ") != std::string::npos || u8.find("qq") != std::string::npos) return Kind::QQ;
        return std::nullopt;
    }
    const std::string k = ascii_key(key);
    if (is_one_of(k, ASCII_ID_KEYS)) return Kind::OtherId;
    if (is_one_of(k, ASCII_WECHAT_KEYS)) return Kind::WeChat;
    if (is_one_of(k, ASCII_QQ_KEYS)) return Kind::QQ;
    return std::nullopt;
}

GoodsCells::GoodsCells(const CharText& t) {
    for (const auto& block : table_blocks(t)) {
        const Row& header = block.front();
        for (std::size_t col = 0; col < header.cells.size(); ++col) {
            if (!names_goods(cell_text(t, header.cells[col]))) continue;
            for (std::size_t r = 1; r < block.size(); ++r)
                cells_.emplace_back(block[r].cells[col].start, block[r].cells[col].end);
        }
    }
    std::ranges::sort(cells_);
}

bool GoodsCells::covers(std::size_t s, std::size_t e) const {
    auto it = std::ranges::upper_bound(cells_, std::pair{s, static_cast<std::size_t>(-1)});
    if (it == cells_.begin()) return false;
    --it;
    return it->first <= s && e <= it->second;
}

void keyed_values(const CharText& t, Spans& out) {
    for (const auto& block : table_blocks(t)) column_values(t, block, out);
    key_values(t, out);
}

}  // namespace quorl::rules::docs
