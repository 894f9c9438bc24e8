// Excel text: the cells of every worksheet laid out like a tab-separated table, one line per row
// element, an empty line after each sheet, sheets by the number in their part name.
#include <algorithm>
#include <array>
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

#include "../package_internal.h"
#include "../xml_tree.h"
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

std::string si_text(pugi::xml_node item, const NsNames& x) {
    std::string out;
    // Phonetic runs carry their own text elements, which are not part of the shown text.
    for_each_node(item, [&](pugi::xml_node n) {
        if (is_element(n, x, "rPh")) return false;
        if (!is_element(n, x, "t")) return true;
        out += element_text(n);
        return false;
    });
    return out;
}

std::string si_text(std::string_view inner_xml, const NsNames& x) {
    const std::string item = "<si>" + std::string(inner_xml) + "</si>";
    const auto tree = XmlTree::parse(item, "");
    return tree ? si_text(tree->root(), x) : std::string();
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
    const auto tree = office::XmlTree::parse(*xml, road.names[i]);
    if (!tree) return std::unexpected(tree.error());
    office::for_each_node(tree->root(), [&](pugi::xml_node n) {
        if (!office::is_element(n, *x, "si")) return true;
        road.sst_ranges.emplace_back(tree->start(n), tree->end(n));
        table.push_back(office::si_text(n, *x));
        return false;
    });
    road.sst_part = i;
    road.parts.emplace(i, std::move(*xml));
    return table;
}

// What a workbook's cells are read with: its shared strings, its date styles and the names of the
// sheet at hand.
struct SheetReading {
    const std::vector<std::string>& table;
    const office::XlStyles& styles;
    NodeForm date_form;
    const office::NsNames& x;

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
    bool unusual = false;  // a value its type does not allow, read as text
};

// The first child element of `parent` named `local` in the part's names.
pugi::xml_node child(pugi::xml_node parent, const office::NsNames& x, std::string_view local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (office::is_element(n, x, local)) return n;
    return {};
}

}  // namespace

bool office::harmless_cell_value(std::string_view type, std::string_view raw) {
    const std::string_view v = utf8::trim(raw);
    // An index of at most nine digits: no table holds more strings, and a longer number (a phone, an
    // identity number) is no index.
    if (type == "s") return parse_index(v).has_value() && v.size() <= 10;
    if (type == "b") return v == "0" || v == "1";
    if (type == "e") {
        static constexpr std::array<std::string_view, 16> kErrors = {
            "#NULL!",  "#DIV/0!", "#VALUE!", "#REF!",     "#NAME?",    "#NUM!",  "#N/A",      "#GETTING_DATA",
            "#SPILL!", "#CALC!",  "#FIELD!", "#BLOCKED!", "#CONNECT!", "#BUSY!", "#UNKNOWN!", "#PYTHON!"};
        return std::find(kErrors.begin(), kErrors.end(), v) != kErrors.end();
    }
    // Numbers, text and inline strings are read by their own branches.
    return type == "n" || type == "str" || type == "inlineStr";
}

namespace {

// The value of the cell element `c` of type `type`; `body` is its raw content.
CellValue cell_value(const SheetReading& in, pugi::xml_node c, std::string_view body, std::string_view type,
                     bool formula, bool dated) {
    CellValue cell;
    cell.form = formula ? NodeForm::Formula : NodeForm::Plain;
    const pugi::xml_node v = child(c, in.x, "v");
    const std::string v_text = v ? office::element_text(v) : std::string();
    if (type == "inlineStr") {
        cell.value = office::si_text(c, in.x);
        // The form a masked copy gives a number cell: a text element without attributes (text cells
        // keep their spaces with xml:space).
        if (!formula && is_masked_number(body, in.x)) cell.form = dated ? in.date_form : NodeForm::Number;
    } else if (type == "str") {
        if (v) cell.value = v_text;
    } else if (type == "n") {
        if (v) cell.value = office::number_text(v_text);
        // A number in a date format is read as the date it shows.
        double serial = 0;
        if (dated && v && parse_double(utf8::trim(cell.value), serial)) {
            cell.value = xls::cell_date_text(in.styles.date1904 ? serial + 1462 : serial);
            if (!formula) cell.form = in.date_form;
        } else if (!formula) {
            cell.form = NodeForm::Number;
        }
    } else if (type == "s" && v && office::harmless_cell_value(type, v_text)) {
        if (auto idx = parse_index(utf8::trim(v_text))) {
            cell.tag = NodeTag::SharedStringCell;
            cell.sst_index = *idx;
            if (*idx < in.table.size()) cell.value = in.table[*idx];
        }
    } else if (v && !office::harmless_cell_value(type, v_text)) {
        // A date written as text ("d"), a type the reader does not know, or a value a shared-string,
        // boolean or error cell cannot hold: read as the text it is.
        cell.value = v_text;
        cell.unusual = true;
    }
    // A cell never breaks the table layout.
    std::replace_if(
        cell.value.begin(), cell.value.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return cell;
}

// Where the reading of one worksheet part stands: its tree, the text so far and the row at hand.
struct SheetCursor {
    PackageRoad& road;
    std::size_t index;
    std::string_view name;
    const office::XmlTree& tree;
    const SheetReading& reading;
    office::TextOut& out;
    std::size_t max_text;
    std::uint64_t next_column = 0;  // in the row at hand
    bool has_cell = false;
};

// The attribute `name` of an element; of a name given twice (which the parser lets pass), the later.
pugi::xml_attribute last_attribute(pugi::xml_node element, std::string_view name) {
    pugi::xml_attribute found;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        if (name == a.name()) found = a;
    return found;
}

// The column of a cell: its reference's, else the one after the previous cell's. Refused beyond
// the last column.
Result<std::uint64_t> cell_column(const SheetCursor& at, pugi::xml_attribute r) {
    std::optional<std::uint64_t> column;
    if (r) column = office::col_index(r.value());
    const std::uint64_t col = column.value_or(at.next_column);
    if (col < office::kMaxColumns) return col;
    const std::string limit = "超出了 " + std::to_string(office::kMaxColumns) + " 列的上限";
    return std::unexpected(Error(r ? std::string(at.name) + " 中的单元格 " + r.value() + " " + limit
                                   : std::string(at.name) + " 中第 " + std::to_string(col + 1) + " 列的单元格" + limit,
                                 Error::Code::TooLarge));
}

// One cell of a row: its tabs and value into the text, its node onto the road.
Result<void> read_cell(SheetCursor& at, pugi::xml_node c) {
    const pugi::xml_attribute r = last_attribute(c, "r"), s = last_attribute(c, "s"), t = last_attribute(c, "t");
    const auto col = cell_column(at, r);
    if (!col) return std::unexpected(col.error());

    std::uint64_t tabs = at.has_cell ? 1 : 0;
    if (*col > at.next_column) tabs += *col - at.next_column;
    if (at.out.bytes() + tabs > at.max_text) return std::unexpected(text_too_large(at.max_text));
    at.out.push('\t', static_cast<std::size_t>(tabs));

    const auto [body_start, body_end] = at.tree.content(c);
    const std::string_view body = at.tree.source().substr(body_start, body_end - body_start);
    const bool formula = static_cast<bool>(child(c, at.reading.x, "f"));
    const std::string_view type = t ? std::string_view(t.value()) : std::string_view("n");
    const bool dated = s && at.reading.date_style(s.value());
    CellValue value = cell_value(at.reading, c, body, type, formula, dated);

    if (at.out.bytes() + value.value.size() > at.max_text) return std::unexpected(text_too_large(at.max_text));
    const std::size_t char_start = at.out.chars();
    const std::size_t char_count = utf8::char_count(value.value);
    at.out.append(value.value, char_count);

    // A formula cell gets a node for its cached result when the result is a text or a number (not
    // a shared string, a boolean or an error).
    const bool written = formula ? (type == "str" || type == "n" || value.unusual) : true;
    if (written && !value.value.empty()) {
        Node node;
        node.tag = value.tag;
        node.form = value.form;
        node.sst_index = value.sst_index;
        if (r) node.cell_ref = r.value();
        if (s) node.style = std::string(s.value());
        node.part = at.index;
        node.byte_start = at.tree.start(c);
        node.byte_end = at.tree.end(c);
        node.char_start = char_start;
        node.char_count = char_count;
        at.road.nodes.push_back(std::move(node));
    }
    at.next_column = *col + 1;
    at.has_cell = true;
    return {};
}

// One row element: its cells on one line.
Result<void> read_row(SheetCursor& at, pugi::xml_node row) {
    at.next_column = 0;
    at.has_cell = false;
    std::optional<Error> failure;
    office::for_each_node(row, [&](pugi::xml_node n) {
        if (failure) return false;
        if (!office::is_element(n, at.reading.x, "c")) return true;
        if (auto ok = read_cell(at, n); !ok) failure = std::move(ok.error());
        return false;
    });
    if (failure) return std::unexpected(std::move(*failure));
    if (at.out.bytes() + 1 > at.max_text) return std::unexpected(text_too_large(at.max_text));
    at.out.push('\n');
    return {};
}

// The rows of the worksheet part `index` into the document text (cells separated by tabs, a tab for
// each column skipped, one line per row element, an empty line after the sheet) and a node for each
// cell with a value. The road keeps the part.
Result<void> read_sheet(PackageRoad& road, std::size_t index, const std::vector<std::string>& table,
                        const office::XlStyles& styles, office::TextOut& out, std::size_t max_text) {
    auto loaded = road.part_str(index);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    const std::string& xml = *loaded;
    const std::string_view name = road.names[index];
    if (auto ok = office::check_markup(xml, name); !ok) return ok;
    const auto x = office::main_names(office::PartNs(xml), {office::Ns::Spreadsheet}, name);
    if (!x) return std::unexpected(std::move(x.error()));
    const auto tree = office::XmlTree::parse(xml, name);
    if (!tree) return std::unexpected(tree.error());
    const SheetReading reading{table, styles, styles.date1904 ? NodeForm::Date1904 : NodeForm::Date, *x};
    SheetCursor at{road, index, name, *tree, reading, out, max_text};
    std::optional<Error> failure;
    office::for_each_node(tree->root(), [&](pugi::xml_node n) {
        if (failure) return false;
        if (!office::is_element(n, *x, "row")) return true;
        if (auto ok = read_row(at, n); !ok) failure = std::move(ok.error());
        return false;
    });
    if (failure) return std::unexpected(std::move(*failure));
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
