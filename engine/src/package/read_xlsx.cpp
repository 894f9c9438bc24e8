// Excel text: the cells of every worksheet laid out like a tab-separated table, one line per row
// element, an empty line after each sheet, sheets by the number in their part name.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "package_internal.h"
#include "quorl/char_text.h"
#include "quorl/file_kind.h"
#include "quorl/xls.h"
#include "quorl/utf8.h"

namespace quorl {

namespace office {

std::optional<std::uint64_t> col_index(std::string_view cell_ref) {
    std::uint64_t value = 0;
    std::size_t letters = 0;
    constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();
    for (char c : cell_ref) {
        unsigned digit;
        if (c >= 'A' && c <= 'Z') digit = static_cast<unsigned>(c - 'A' + 1);
        else if (c >= 'a' && c <= 'z') digit = static_cast<unsigned>(c - 'a' + 1);
        else break;
        ++letters;
        value = value > (saturated - digit) / 26 ? saturated : value * 26 + digit;
    }
    if (letters == 0) return std::nullopt;
    return value - 1;
}

namespace {

Match shifted(const Match& m, std::size_t base) { return Match{m.start + base, m.end + base}; }

std::string_view sub(std::string_view s, const Match& m) { return s.substr(m.start, m.end - m.start); }

}  // namespace

std::string si_text(std::string_view inner_xml, const NsNames& x) {
    // Called once per string item: the patterns of the last prefixes are kept at hand.
    thread_local std::string key;
    thread_local std::shared_ptr<const Regex> rph, t_element;
    if (std::string re = x.re(); !rph || re != key) {
        rph = ns_rx(R"re((?s)<{x}rPh\b.*?</{x}rPh>)re", {{'x', &x}});
        t_element = ns_rx(R"re(<{x}t(?:\s[^>]*)?>([^<]*)</{x}t>)re", {{'x', &x}});
        key = std::move(re);
    }
    // Phonetic runs carry their own text elements, which are not part of the shown text.
    std::string without_phonetic;
    std::size_t copied = 0;
    for_each_closed_at(inner_xml, *rph, last_closer_end(inner_xml, x.tags("</", "rPh>")), nullptr,
                       [&](const Captures& caps, std::size_t) {
                           const Match m = caps.whole();
                           without_phonetic.append(inner_xml.substr(copied, m.start - copied));
                           copied = m.end;
                           return true;
                       });
    without_phonetic.append(inner_xml.substr(copied));

    std::string out;
    t_element->for_each_captures(without_phonetic,
                                 [&](const Captures& caps) { out += unescape(sub(without_phonetic, *caps.get(1))); });
    return out;
}

namespace {

// A decimal number with one decimal point and no exponent: [+-] digits . digits, at least one digit.
std::optional<double> parse_decimal(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::size_t digits = 0, dots = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.') ++dots;
        else return std::nullopt;
    }
    if (digits == 0 || dots != 1) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

std::string number_text(std::string_view value) {
    if (value.find('.') == std::string_view::npos || value.find_first_of("eE") != std::string_view::npos)
        return std::string(value);
    const std::string_view trimmed = utf8::trim(value);
    const auto parsed = parse_decimal(trimmed);
    if (!parsed) return std::string(value);

    // Round to 15 significant digits, as the cell's value is shown.
    char buf[400];
    double rounded = *parsed;
    if (auto r = std::to_chars(buf, buf + sizeof buf, *parsed, std::chars_format::scientific, 14);
        r.ec == std::errc()) {
        double back = 0;
        if (auto p = std::from_chars(buf, r.ptr, back); p.ec == std::errc() && p.ptr == r.ptr) rounded = back;
    }
    // The shortest positional text that reads back as the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
    if (r.ec != std::errc()) return std::string(value);
    const std::string_view shortest(buf, static_cast<std::size_t>(r.ptr - buf));
    if (shortest.size() < trimmed.size()) return std::string(shortest);
    return std::string(value);
}

}  // namespace office

namespace {

using office::shifted;
using office::sub;

// The sheet number of a worksheet part name: ASCII decimal digits read as an unsigned 32-bit
// number, 0 when too large or when other decimal digits stand there.
std::uint32_t sheet_number(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0xFFFF'FFFFu) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

// An unsigned decimal index with an optional leading "+".
std::optional<std::size_t> parse_index(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// The inner XML of an inline-string cell as a masked copy writes a number cell whose new text is not
// a number: one text element without attributes.
bool is_masked_number(std::string_view body, const office::NsNames& x) {
    for (const std::string& p : x.prefixes) {
        const std::string open = "<" + p + "is><" + p + "t>", close = "</" + p + "t></" + p + "is>";
        if (body.size() >= open.size() + close.size() && body.starts_with(open) && body.ends_with(close) &&
            body.find('<', open.size()) == body.size() - close.size())
            return true;
    }
    return false;
}

bool parse_double(std::string_view s, double& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

Error text_too_large(std::size_t max_text) {
    return Error("表格的文字超过 " + office::size_text(max_text) + " 的上限", Error::Code::TooLarge);
}

}  // namespace

Result<void> office::read_xlsx(PackageRoad& road, std::string& text) {
    if (auto ok = office::read_sheets(road, text, office::kMaxSheetText); !ok) return ok;
    office::TextOut out(text);
    return office::read_custom_xml(road, out);
}

namespace {

// The worksheets (by the number at the end of their part names, ties by entry order) and the shared
// strings, whatever their names: known by the workbook's relationships and their content types, as
// by their usual names. Of several shared-string parts, the one the workbook's relationship names
// counts, else the usual one.
struct WorkbookParts {
    std::vector<std::pair<std::uint32_t, std::size_t>> sheets;
    std::optional<std::size_t> strings;
};

WorkbookParts workbook_parts(const PackageRoad& road) {
    WorkbookParts found;
    bool strings_related = false;
    for (const office::MainPartEntry& e : office::main_parts(road, FileKind::Excel)) {
        const std::string& name = road.names[e.index];
        if (e.kind == office::MainPart::Worksheet) {
            std::string_view stem = std::string_view(name).substr(0, name.rfind('.'));
            std::size_t digits = stem.size();
            while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
            found.sheets.emplace_back(sheet_number(stem.substr(digits)), e.index);
        } else if (e.kind == office::MainPart::SharedStrings && !strings_related &&
                   (e.related || !found.strings || name == "xl/sharedStrings.xml")) {
            found.strings = e.index;
            strings_related = e.related;
        }
    }
    std::sort(found.sheets.begin(), found.sheets.end());
    return found;
}

// The shown texts of the shared-string part `i`, in order; the road keeps the part and the byte
// range of each string item (a masked copy rewrites them there).
Result<std::vector<std::string>> read_shared_strings(PackageRoad& road, std::size_t i) {
    std::vector<std::string> table;
    auto xml = road.part_str(i);
    if (!xml) return std::unexpected(std::move(xml.error()));
    if (auto ok = office::check_markup(*xml, road.names[i]); !ok) return std::unexpected(std::move(ok.error()));
    const auto x = office::main_names(office::PartNs(*xml), {office::Ns::Spreadsheet}, road.names[i]);
    if (!x) return std::unexpected(std::move(x.error()));
    const auto si_re = office::ns_rx(R"re((?s)<{x}si>(.*?)</{x}si>|<{x}si/>)re", {{'x', &*x}});
    const auto si_rest = office::ns_rx(R"re(<{x}si/>)re", {{'x', &*x}});
    office::LimitWatch watch;
    const std::size_t cut = office::last_closer_end(*xml, x->tags("</", "si>"));
    office::for_each_closed_at(*xml, *si_re, cut, &*si_rest, [&](const Captures& caps, std::size_t base) {
        const Match whole = shifted(caps.whole(), base);
        road.sst_ranges.emplace_back(whole.start, whole.end);
        const auto inner = caps.get(1);
        table.push_back(inner ? office::si_text(sub(*xml, shifted(*inner, base)), *x) : std::string());
        return true;
    });
    if (auto ok = watch.check(road.names[i]); !ok) return std::unexpected(std::move(ok.error()));
    road.sst_part = i;
    road.parts.emplace(i, std::move(*xml));
    return table;
}

// What a workbook's cells are read with: its shared strings, its date styles and the patterns of the
// sheet at hand.
struct SheetReading {
    const std::vector<std::string>& table;
    const office::XlStyles& styles;
    NodeForm date_form;
    const office::NsNames& x;
    const Regex& v_re;

    bool date_style(std::string_view s) const {
        const auto index = parse_index(s);
        return index && *index < styles.date_xf.size() && styles.date_xf[*index];
    }
};

// A cell's shown value and how a masked copy writes it back.
struct CellValue {
    std::string value;
    NodeTag tag = NodeTag::Cell;
    NodeForm form = NodeForm::Plain;
    std::size_t sst_index = 0;
};

// The value of a cell of type `type` whose inner XML is `body`.
CellValue cell_value(const SheetReading& in, std::string_view body, std::string_view type, bool formula, bool dated) {
    CellValue cell;
    cell.form = formula ? NodeForm::Formula : NodeForm::Plain;
    Captures v;
    const bool has_v = in.v_re.captures_at(body, 0, v);
    if (type == "inlineStr") {
        cell.value = office::si_text(body, in.x);
        // The form a masked copy gives a number cell: a text element without attributes (text cells
        // keep their spaces with xml:space).
        if (!formula && is_masked_number(body, in.x)) cell.form = dated ? in.date_form : NodeForm::Number;
    } else if (type == "str") {
        if (has_v) cell.value = unescape(sub(body, *v.get(1)));
    } else if (type == "n") {
        if (has_v) cell.value = office::number_text(unescape(sub(body, *v.get(1))));
        // A number in a date format is read as the date it shows.
        double serial = 0;
        if (dated && has_v && parse_double(utf8::trim(cell.value), serial)) {
            cell.value = xls::cell_date_text(in.styles.date1904 ? serial + 1462 : serial);
            if (!formula) cell.form = in.date_form;
        } else if (!formula) {
            cell.form = NodeForm::Number;
        }
    } else if (type == "s") {
        if (has_v) {
            if (auto idx = parse_index(utf8::trim(sub(body, *v.get(1))))) {
                cell.tag = NodeTag::SharedStringCell;
                cell.sst_index = *idx;
                if (*idx < in.table.size()) cell.value = in.table[*idx];
            }
        }
    }
    // A cell never breaks the table layout.
    std::replace_if(
        cell.value.begin(), cell.value.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return cell;
}

// The rows of the worksheet part `index` into the document text (cells separated by tabs, a tab for
// each column skipped, one line per row element, an empty line after the sheet) and a node for each
// cell with a value. The road keeps the part.
Result<void> read_sheet(PackageRoad& road, std::size_t index, const std::vector<std::string>& table,
                        const office::XlStyles& styles, office::TextOut& out, std::size_t max_text) {
    static LazyRegex ATTR;
    const Regex& attr_re = office::rx(ATTR, R"re((?:^|\s)(r|s|t)\s*=\s*(?:"([^"]*)"|'([^']*)'))re");
    auto loaded = road.part_str(index);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    const std::string& xml = *loaded;
    const std::string_view name = road.names[index];
    if (auto ok = office::check_markup(xml, name); !ok) return ok;
    const auto x = office::main_names(office::PartNs(xml), {office::Ns::Spreadsheet}, name);
    if (!x) return std::unexpected(std::move(x.error()));
    const auto row_re = office::ns_rx(R"re((?s)<{x}row\b[^>]*>(.*?)</{x}row>)re", {{'x', &*x}});
    const auto cell_re = office::ns_rx(R"re((?s)<{x}c\b([^>]*?)(?:/>|>(.*?)</{x}c>))re", {{'x', &*x}});
    const auto cell_rest = office::ns_rx(R"re(<{x}c\b([^>]*?)/>)re", {{'x', &*x}});
    const auto v_re = office::ns_rx(R"re(<{x}v>([^<]*)</{x}v>)re", {{'x', &*x}});
    const std::vector<std::string> row_closers = x->tags("</", "row>"), cell_closers = x->tags("</", "c>");
    const SheetReading reading{table, styles, styles.date1904 ? NodeForm::Date1904 : NodeForm::Date, *x, *v_re};
    office::LimitWatch watch;
    std::optional<Error> failure;

    // One cell of a row: its tabs and value into the text, its node onto the road. False (with
    // `failure` set) when the sheet goes over a limit.
    const auto read_cell = [&](std::string_view row_xml, const Match& inner, const Captures& cell, std::size_t base,
                               std::uint64_t& next_column, bool& has_cell) -> bool {
        std::map<std::string_view, std::string_view> attrs;
        const std::string_view attr_text = sub(row_xml, shifted(*cell.get(1), base));
        attr_re.for_each_captures(attr_text, [&](const Captures& a) {
            attrs[sub(attr_text, *a.get(1))] = sub(attr_text, a.get(2) ? *a.get(2) : *a.get(3));
        });
        const auto r = attrs.find("r");
        std::optional<std::uint64_t> column;
        if (r != attrs.end()) column = office::col_index(r->second);
        const std::uint64_t col = column.value_or(next_column);
        if (col >= office::kMaxColumns) {
            const std::string limit = "超出了 " + std::to_string(office::kMaxColumns) + " 列的上限";
            failure =
                Error(r != attrs.end() ? std::string(name) + " 中的单元格 " + std::string(r->second) + " " + limit
                                       : std::string(name) + " 中第 " + std::to_string(col + 1) + " 列的单元格" + limit,
                      Error::Code::TooLarge);
            return false;
        }

        std::uint64_t tabs = has_cell ? 1 : 0;
        if (col > next_column) tabs += col - next_column;
        if (out.bytes() + tabs > max_text) {
            failure = text_too_large(max_text);
            return false;
        }
        out.push('\t', static_cast<std::size_t>(tabs));

        const std::string_view body = cell.get(2) ? sub(row_xml, shifted(*cell.get(2), base)) : std::string_view();
        const bool formula = x->contains(body, "<", "f");
        const auto t = attrs.find("t");
        const std::string_view type = t != attrs.end() ? t->second : std::string_view("n");
        const auto s = attrs.find("s");
        const bool dated = s != attrs.end() && reading.date_style(s->second);
        CellValue value = cell_value(reading, body, type, formula, dated);

        if (out.bytes() + value.value.size() > max_text) {
            failure = text_too_large(max_text);
            return false;
        }
        const std::size_t char_start = out.chars();
        const std::size_t char_count = utf8::char_count(value.value);
        out.append(value.value, char_count);

        // A formula cell gets a node for its cached result when the result is a text or a number (not
        // a shared string, a boolean or an error).
        const bool written = formula ? (type == "str" || type == "n") : true;
        if (written && !value.value.empty()) {
            Node node;
            node.tag = value.tag;
            node.form = value.form;
            node.sst_index = value.sst_index;
            if (r != attrs.end()) node.cell_ref = std::string(r->second);
            if (s != attrs.end()) node.style = std::string(s->second);
            node.part = index;
            const Match whole = shifted(cell.whole(), base);
            node.byte_start = inner.start + whole.start;
            node.byte_end = inner.start + whole.end;
            node.char_start = char_start;
            node.char_count = char_count;
            road.nodes.push_back(std::move(node));
        }
        next_column = col + 1;
        has_cell = true;
        return true;
    };

    office::for_each_closed_at(xml, *row_re, office::last_closer_end(xml, row_closers), nullptr,
                               [&](const Captures& row, std::size_t) -> bool {
                                   const Match inner = *row.get(1);
                                   const std::string_view row_xml = sub(xml, inner);
                                   std::uint64_t next_column = 0;
                                   bool has_cell = false;
                                   office::for_each_closed_at(
                                       row_xml, *cell_re, office::last_closer_end(row_xml, cell_closers), &*cell_rest,
                                       [&](const Captures& cell, std::size_t base) -> bool {
                                           return read_cell(row_xml, inner, cell, base, next_column, has_cell);
                                       });
                                   if (failure) return false;
                                   if (out.bytes() + 1 > max_text) {
                                       failure = text_too_large(max_text);
                                       return false;
                                   }
                                   out.push('\n');
                                   return true;
                               });
    if (failure) return std::unexpected(std::move(*failure));
    if (auto ok = watch.check(name); !ok) return ok;
    out.push('\n');
    road.parts.emplace(index, std::move(*loaded));
    return {};
}

}  // namespace

Result<void> office::read_sheets(PackageRoad& road, std::string& text, std::size_t max_text) {
    const WorkbookParts parts = workbook_parts(road);

    // 1. Shared strings.
    std::vector<std::string> table;
    if (parts.strings) {
        auto read = read_shared_strings(road, *parts.strings);
        if (!read) return std::unexpected(std::move(read.error()));
        table = std::move(*read);
    }

    // 2. Sheets in order: rows and cells.
    if (parts.sheets.empty()) return fail("没有找到 Excel 工作表");
    const auto kinds = office::xlsx_part_kinds(road);
    auto styles = office::read_xlsx_styles(road, kinds);
    if (!styles) return std::unexpected(std::move(styles.error()));
    office::TextOut out(text);
    for (const auto& [number, index] : parts.sheets)
        if (auto ok = read_sheet(road, index, table, *styles, out, max_text); !ok) return ok;

    // 3. The texts of the other parts: sheet tails, names, comments, drawings, charts, pivots.
    std::vector<std::size_t> sheet_parts;
    for (const auto& sheet : parts.sheets) sheet_parts.push_back(sheet.second);
    return office::read_xlsx_parts(road, out, max_text, kinds, sheet_parts);
}

}  // namespace quorl
