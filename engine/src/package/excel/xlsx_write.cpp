// Writing changed text back into a workbook: cells by what they held (text, number, date, formula),
// the texts of the other parts in their elements and attributes, and what a change there takes
// beyond its own bytes: a renamed sheet renamed wherever it is referred to, the workbook marked to
// recalculate and its pivot caches to refresh when it is opened, pivot records and chart points
// whose values changed removed.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../package_internal.h"
#include "../xml_tree.h"
#include "quorl/copy_edits.h"
#include "quorl/utf8.h"
#include "quorl/xls.h"
#include "quorl/xml_escape.h"

namespace quorl::office {

namespace {

// The prefix of an element's name with its colon ("c:" for "c:pt"; "" for none).
std::string prefix_of(pugi::xml_node element) {
    const std::string_view name = element.name();
    const std::size_t colon = name.find(':');
    return std::string(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1));
}

// `element` or the nearest of its ancestors named `name` as written; null when none is.
pugi::xml_node self_or_ancestor(pugi::xml_node element, std::string_view name) {
    for (pugi::xml_node n = element; n.type() == pugi::node_element; n = n.parent())
        if (n.name() == name) return n;
    return {};
}

// Edits of an element's start tag: attributes set (a raw value, already escaped: replaced in place
// when present, else added after the last attribute) and dropped (with the blanks before them).
class StartTag {
public:
    StartTag(const XmlTree& tree, pugi::xml_node element) : tree_(tree), element_(element) {}
    bool has(const char* name) const { return static_cast<bool>(element_.attribute(name)); }
    void set(const char* name, std::string_view value) {
        if (const pugi::xml_attribute a = element_.attribute(name)) {
            const auto [from, to] = tree_.value_range(a);
            edits_.push_back(Splice{from, to, std::string(value)});
        } else {
            added_ += " " + std::string(name) + "=\"" + std::string(value) + "\"";
        }
    }
    void drop(const char* name) {
        const pugi::xml_attribute a = element_.attribute(name);
        if (!a) return;
        std::size_t from = tree_.name_start(a);
        while (from > 0 && xml_blank(tree_.source()[from - 1])) --from;
        edits_.push_back(Splice{from, tree_.value_range(a).second + 1, {}});
    }
    std::size_t start() const { return tree_.start(element_); }
    std::size_t end() const { return tree_.start_tag_end(element_); }
    // The start tag with the edits made.
    std::string text() const {
        std::vector<Splice> all = edits_;
        if (!added_.empty()) {
            // After the last attribute: at the "/" of "/>" or at the ">".
            std::size_t at = end() - 1;
            if (tree_.self_closed(element_)) --at;
            all.push_back(Splice{at, at, added_});
        }
        std::sort(all.begin(), all.end(), [](const Splice& a, const Splice& b) { return a.start < b.start; });
        const std::string_view xml = tree_.source();
        std::string out;
        std::size_t copied = start();
        for (const Splice& sp : all) {
            out.append(xml.substr(copied, sp.start - copied));
            out += sp.text;
            copied = sp.end;
        }
        out.append(xml.substr(copied, end() - copied));
        return out;
    }

private:
    const XmlTree& tree_;
    pugi::xml_node element_;
    std::vector<Splice> edits_;
    std::string added_;
};

// A plain decimal number as a cell's value holds it: an optional minus, digits without leading
// zeros, an optional fraction and exponent. Anything else (a leading zero, a plus, spaces) stays text.
bool is_number_text(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    const std::size_t int_start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    const std::size_t int_digits = i - int_start;
    if (int_digits == 0 || (int_digits > 1 && s[int_start] == '0')) return false;
    if (i < s.size() && s[i] == '.') {
        const std::size_t frac = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == frac) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t exp = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == exp) return false;
    }
    if (i != s.size()) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

std::string shortest(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A cell rewritten for its new text. `cell` is the whole old cell element.
Result<std::string> cell_markup(const Node& node, std::string_view cell, std::string_view new_text) {
    const auto tree = XmlTree::parse(cell, "");
    if (!tree) return fail("单元格的标记无效（程序内部错误）");
    const std::string_view name = tree->root().name();
    const std::size_t colon = name.find(':');
    const std::string p(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1));
    const std::string c = p + "c", v = p + "v";

    if (node.form == NodeForm::Formula) {
        // The formula stays; the new text becomes its cached result, as a text result. (The cached
        // cells of an external link are written the same way: their element is "cell".)
        const NsNames names{{p}};
        pugi::xml_node value;
        for (pugi::xml_node n = tree->root().first_child(); n && !value; n = n.next_sibling())
            if (is_element(n, names, "v")) value = n;
        const std::string escaped = xml::escape_keep_refs(new_text);
        const std::size_t start_end = tree->start_tag_end(tree->root());
        std::string rest(cell.substr(start_end));
        if (value) {
            // The whole content of the value element, a CDATA section or a comment in it included.
            const auto [a, b] = tree->content(value);
            if (a == b && cell[a - 2] == '/') {
                rest.replace(tree->start(value) - start_end, a - tree->start(value),
                             "<" + v + ">" + escaped + "</" + v + ">");
            } else {
                rest.replace(a - start_end, b - a, escaped);
            }
        } else {
            const std::size_t close = rest.rfind("</" + std::string(name) + ">");
            if (close == std::string::npos) return fail("单元格的标记无效（程序内部错误）");
            rest.insert(close, "<" + v + ">" + escaped + "</" + v + ">");
        }
        StartTag start(*tree, tree->root());
        start.set("t", "str");
        return start.text() + rest;
    }

    // The reference and style as they were read, now between double quotes.
    const auto quoted = [](std::string_view value) { return xml::escape_attribute(value); };
    std::string head = "<" + c + " r=\"" + quoted(node.cell_ref) + "\"";
    if (node.style) head += " s=\"" + quoted(*node.style) + "\"";
    const auto number_cell = [&](std::string_view value) {
        return head + " t=\"n\"><" + v + ">" + std::string(value) + "</" + v + "></" + c + ">";
    };
    const bool dated = node.form == NodeForm::Date || node.form == NodeForm::Date1904;
    if (dated) {
        if (const auto serial = xls::date_serial(new_text))
            return number_cell(shortest(node.form == NodeForm::Date1904 ? *serial - 1462 : *serial));
    }
    if (dated || node.form == NodeForm::Number) {
        if (is_number_text(new_text)) return number_cell(new_text);
        // Text in place of a number: a text element without attributes, which tells a later
        // restore that the cell held a number.
        return head + " t=\"inlineStr\"><" + p + "is><" + p + "t>" + xml::escape_keep_refs(new_text) + "</" + p +
               "t></" + p + "is></" + c + ">";
    }
    return head + " t=\"inlineStr\"><" + p + "is><" + p + "t xml:space=\"preserve\">" +
           xml::escape_keep_refs(new_text) + "</" + p + "t></" + p + "is></" + c + ">";
}

// The characters a sheet name cannot hold, replaced by their full-width forms; placeholders keep a
// form that restoring still reads ([人名1] becomes 【人名1】).
std::string sheet_safe(std::string_view name) {
    std::string out;
    for (char ch : name) {
        switch (ch) {
            case '[': out += "【"; break;
            case ']': out += "】"; break;
            case '*': out += "＊"; break;
            case '?': out += "？"; break;
            case '/': out += "／"; break;
            case '\\': out += "＼"; break;
            case ':': out += "："; break;
            default: out += ch;
        }
    }
    return out;
}

// Which sheet (counted from 1 in workbook order) or defined name a node names.
std::size_t position_of(const PackageRoad& road, std::size_t k) {
    std::size_t n = 1;
    for (std::size_t i = 0; i < k; ++i)
        if (road.nodes[i].form == road.nodes[k].form && road.nodes[i].part == road.nodes[k].part) ++n;
    return n;
}

Error sheet_refused(std::size_t position, std::string_view why) {
    return Error("第 " + std::to_string(position) + " 张工作表的名称含有要脱敏的内容，但" + std::string(why) +
                 "，无法安全改名；请在 Excel 里给这张工作表改名后再导出");
}

}  // namespace

Result<Splice> xlsx_splice(const PackageRoad& road, std::size_t k, std::string_view new_text, PartTrees& trees) {
    const Node& node = road.nodes[k];
    const std::string_view xml = road.parts.at(node.part);
    Splice splice{node.byte_start, node.byte_end, {}};

    if (is_cell(node.tag)) {
        auto cell = cell_markup(node, xml.substr(node.byte_start, node.byte_end - node.byte_start), new_text);
        if (!cell) return std::unexpected(std::move(cell.error()));
        splice.text = std::move(*cell);
        return splice;
    }
    switch (node.form) {
        case NodeForm::SheetName: {
            const std::string name = sheet_safe(new_text);
            const std::size_t chars = utf8::char_count(name);
            if (chars == 0 || chars > 31)
                return std::unexpected(sheet_refused(position_of(road, k), "改名后的名称超过 31 个字符或为空"));
            if (name.front() == '\'' || name.back() == '\'')
                return std::unexpected(sheet_refused(position_of(road, k), "改名后的名称以单引号开头或结尾"));
            splice.text = xml::escape_attribute(name);
            return splice;
        }
        case NodeForm::DefinedName:
            return fail("第 " + std::to_string(position_of(road, k)) +
                        " 个定义的名称含有要脱敏的内容，但名称无法安全改名；请在 Excel 的名称管理器里给它改名后再导出");
        case NodeForm::PivotItem: {
            // A number or date item that changes becomes a text item.
            const auto item = trees.element_at(node.part, node.byte_start);
            if (!item) return std::unexpected(std::move(item.error()));
            const XmlTree& tree = trees.tree(node.part);
            if (!*item || !tree.self_closed(*item)) return fail(road.names[node.part] + " 中的数据透视缓存项无法改写");
            return Splice{tree.start(*item), tree.start_tag_end(*item),
                          "<" + prefix_of(*item) + "s v=\"" + xml::escape_attribute(new_text) + "\"/>"};
        }
        case NodeForm::PivotRecord: {
            // A record that held a changed value is removed; the cache refreshes on opening.
            const auto item = trees.element_at(node.part, node.byte_start);
            if (!item) return std::unexpected(std::move(item.error()));
            const pugi::xml_node record = *item ? self_or_ancestor(*item, prefix_of(*item) + "r") : pugi::xml_node();
            if (!record) return fail(road.names[node.part] + " 中的数据透视缓存记录无法改写");
            const XmlTree& tree = trees.tree(node.part);
            return Splice{tree.start(record), tree.end(record), {}};
        }
        case NodeForm::ChartNumber: {
            // A cached number cannot hold a placeholder: its data point is removed and the chart
            // reads its cells again.
            const auto value = trees.element_at(node.part, node.byte_start);
            if (!value) return std::unexpected(std::move(value.error()));
            const pugi::xml_node point = *value ? self_or_ancestor(*value, prefix_of(*value) + "pt") : pugi::xml_node();
            if (!point) return fail(road.names[node.part] + " 中的图表缓存无法改写");
            const XmlTree& tree = trees.tree(node.part);
            return Splice{tree.start(point), tree.end(point), {}};
        }
        case NodeForm::FormulaText: {
            std::string doubled;
            for (char c : new_text) {
                doubled += c;
                if (c == '"') doubled += '"';
            }
            splice.text = xml::escape_keep_refs(doubled);
            return splice;
        }
        case NodeForm::ThreadedComment: {
            // Mentions point into the old text by position: they go with it.
            splice.text = xml::escape_keep_refs(new_text);
            const auto text = trees.element_at(node.part, node.byte_start);
            if (!text) return std::unexpected(std::move(text.error()));
            if (!*text) return splice;
            const std::string mentions = prefix_of(*text) + "mentions";
            for (pugi::xml_node n = text->next_sibling(); n; n = n.next_sibling()) {
                if (n.type() != pugi::node_element || n.name() != std::string_view(mentions)) continue;
                const XmlTree& tree = trees.tree(node.part);
                splice.text += xml.substr(node.byte_end, tree.start(n) - node.byte_end);
                splice.end = tree.end(n);
                break;
            }
            return splice;
        }
        default: break;
    }
    splice.text = node.tag == NodeTag::Attribute ? xml::escape_attribute(new_text) : xml::escape_keep_refs(new_text);
    return splice;
}

namespace {

// `xml` with `splices` (in order, not overlapping) made.
std::string spliced(std::string_view xml, const std::vector<Splice>& splices) {
    return replaced_ranges(xml, splices, &Splice::text);
}

// --- Renaming sheets ---

struct Rename {
    std::size_t position;  // of the sheet, from 1
    std::string from, to;
};

// Sheet names compare without regard to the case of ASCII letters, as Excel compares them.
const Rename* renamed(std::string_view name, const std::vector<Rename>& renames) {
    const std::string lower = ascii_lower(name);
    for (const Rename& r : renames)
        if (ascii_lower(r.from) == lower) return &r;
    return nullptr;
}

std::string sheet_quoted(std::string_view name) {
    std::string out = "'";
    for (char c : name) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// `names` ("a" or "a:b", a 3D reference) with every renamed sheet renamed; none when nothing changed.
std::optional<std::string> rename_run(std::string_view names, const std::vector<Rename>& renames) {
    std::string out;
    bool changed = false;
    std::size_t from = 0;
    while (true) {
        const std::size_t colon = names.find(':', from);
        const std::string_view one = names.substr(from, colon == std::string_view::npos ? colon : colon - from);
        if (const Rename* r = renamed(one, renames)) {
            out += r->to;
            changed = true;
        } else {
            out += one;
        }
        if (colon == std::string_view::npos) break;
        out += ':';
        from = colon + 1;
    }
    if (!changed) return std::nullopt;
    return out;
}

bool name_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == ':';
}

// The sheet references of a formula with the renamed sheets renamed: quoted ('Sheet 1'!A1,
// 'a:b'!A1) and unquoted (Sheet1!A1, Sheet1:Sheet3!A1), inside string literals too (INDIRECT reads
// them). References into other workbooks ([1]Sheet1!A1) are left alone. The new names are always
// quoted.
std::string rename_in_formula(std::string_view f, const std::vector<Rename>& renames) {
    std::string out;
    out.reserve(f.size());
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (c == '\'') {
            std::string name;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < f.size()) {
                if (f[j] == '\'') {
                    if (j + 1 < f.size() && f[j + 1] == '\'') {
                        name += '\'';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                name += f[j++];
            }
            if (closed && j + 1 < f.size() && f[j + 1] == '!') {
                const bool external = !out.empty() && out.back() == ']';
                const auto changed = external ? std::nullopt : rename_run(name, renames);
                if (changed) out += sheet_quoted(*changed);
                else out += f.substr(i, j + 1 - i);
                out += '!';
                i = j + 2;
                continue;
            }
        } else if (c == '!') {
            std::size_t start = out.size();
            while (start > 0 && name_byte(out[start - 1])) --start;
            const bool external = start > 0 && out[start - 1] == ']';
            if (start < out.size() && !external) {
                if (const auto changed = rename_run(std::string_view(out).substr(start), renames)) {
                    out.resize(start);
                    out += sheet_quoted(*changed);
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Elements whose text is a formula, and attributes whose value is one.
bool formula_element(std::string_view local) {
    static const std::set<std::string_view> names{"f",
                                                  "formula",
                                                  "formula1",
                                                  "formula2",
                                                  "definedName",
                                                  "calculatedColumnFormula",
                                                  "totalsRowFormula",
                                                  "tableFormula",
                                                  "FmlaLink",
                                                  "FmlaRange",
                                                  "FmlaPict",
                                                  "FmlaTxbx",
                                                  "FmlaMacro",
                                                  "FmlaGroup",
                                                  "lpstr"};
    return names.count(local) > 0;
}

// A part with every sheet reference of `renames` renamed; none when nothing changed.
Result<std::optional<std::string>> rename_in_part(std::string_view xml, std::string_view name,
                                                  const std::vector<Rename>& renames) {
    const auto tree = XmlTree::parse(xml, name);
    if (!tree) return std::unexpected(tree.error());
    std::vector<Splice> splices;
    walk_tags(*tree, tree->root().parent().first_child(), [&](pugi::xml_node n, bool closing) {
        if (n.type() != pugi::node_element) return true;
        const std::string_view local = local_name(n.name());
        if (!closing && formula_element(local) &&
            !n.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; })) {
            // A formula element's text, spliced at its bytes (written whole, escaped, when it
            // holds a CDATA section or a comment).
            const auto [a, b] = tree->content(n);
            const bool plain = plain_text(n);
            const std::string text = plain ? unescape(xml.substr(a, b - a)) : element_text(n);
            std::string next = rename_in_formula(text, renames);
            // A part title that is the sheet's name alone.
            if (local == "lpstr")
                if (const Rename* r = renamed(text, renames)) next = r->to;
            if (next != text) splices.push_back(Splice{a, b, xml::escape_keep_refs(next)});
        }
        if (!closing) {
            std::vector<Splice> in_tag;
            for (const char* attr : {"location", "formula", "sheet"}) {
                const pugi::xml_attribute a = n.attribute(attr);
                if (!a) continue;
                const auto [from, to] = tree->value_range(a);
                const std::string value = unescape(xml.substr(from, to - from));
                std::string next = rename_in_formula(value, renames);
                if (std::string_view(attr) == "sheet")
                    if (const Rename* r = renamed(value, renames)) next = r->to;
                if (next != value) in_tag.push_back(Splice{from, to, xml::escape_attribute(next)});
            }
            std::sort(in_tag.begin(), in_tag.end(), [](const Splice& a, const Splice& b) { return a.start < b.start; });
            for (auto& sp : in_tag) splices.push_back(std::move(sp));
        }
        return true;
    });
    if (splices.empty()) return std::optional<std::string>();
    std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.start < b.start; });
    return std::optional<std::string>(spliced(xml, splices));
}

// Whether a reference to sheet `from` is still in the part (escaped as XML writes it).
bool refers_to(std::string_view xml, std::string_view from) {
    const std::string plain = xml::escape(from);
    for (const std::string& form :
         {sheet_quoted(plain) + "!", "sheet=\"" + xml::escape_attribute(from) + "\"",
          "sheet='" + xml::escape_attribute(from) + "'", "sheet=\"" + plain + "\"", "sheet='" + plain + "'"})
        if (xml.find(form) != std::string_view::npos) return true;
    for (std::size_t at = xml.find(plain + "!"); at != std::string_view::npos; at = xml.find(plain + "!", at + 1))
        if (at == 0 || (!name_byte(xml[at - 1]) && xml[at - 1] != ']')) return true;  // [1]Name! is another book
    return false;
}

// --- Attributes of root elements and of the workbook ---

// `xml` with attribute `name` of the first element that `pick` accepts set to `value`; `xml` itself
// when no element is accepted.
template <class Pick>
Result<std::string> set_on(std::string_view xml, std::string_view part, const char* name, std::string_view value,
                           Pick&& pick) {
    const auto tree = XmlTree::parse(xml, part);
    if (!tree) return std::unexpected(tree.error());
    pugi::xml_node found;
    walk_tags(*tree, tree->root().parent().first_child(), [&](pugi::xml_node n, bool closing) {
        if (closing || n.type() != pugi::node_element || !pick(n)) return true;
        found = n;
        return false;
    });
    if (!found) return std::string(xml);
    StartTag tag(*tree, found);
    tag.set(name, value);
    return std::string(xml.substr(0, tag.start())) + tag.text() + std::string(xml.substr(tag.end()));
}

}  // namespace

Result<std::string> recalculate_on_load(std::string_view xml, std::string_view part) {
    const PartNs ns(xml);
    const auto names = main_names(ns, {Ns::Spreadsheet}, part);
    if (!names) return std::unexpected(names.error());
    const NsNames& p = *names;
    const auto tree = XmlTree::parse(xml, part);
    if (!tree) return std::unexpected(tree.error());
    bool has_calc = false;
    std::size_t insert_at = std::string_view::npos;
    // After the last of the elements that come before the calculation properties.
    for_each_node(tree->root().parent(), [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) return false;
        if (is_element(n, p, "calcPr")) has_calc = true;
        const std::string_view local = local_name(n.name());
        if (is_element(n, p, local) && (local == "sheets" || local == "functionGroups" ||
                                        local == "externalReferences" || local == "definedNames")) {
            const std::size_t end = tree->end(n);
            if (insert_at == std::string_view::npos || end > insert_at) insert_at = end;
        }
        return true;
    });
    if (has_calc)
        return set_on(xml, part, "fullCalcOnLoad", "1", [&](pugi::xml_node n) { return is_element(n, p, "calcPr"); });
    if (insert_at == std::string_view::npos) return std::string(xml);
    return std::string(xml.substr(0, insert_at)) + "<" + ns.root_prefix() + "calcPr fullCalcOnLoad=\"1\"/>" +
           std::string(xml.substr(insert_at));
}

namespace {

// The shared-item lists of a pivot cache definition made to say what they now hold: a list that got
// text items in place of numbers or dates claims text (and mixed types when others remain).
Result<std::string> fix_shared_items(std::string_view xml, std::string_view part) {
    const auto names = main_names(PartNs(xml), {Ns::Spreadsheet}, part);
    if (!names) return std::unexpected(names.error());
    const NsNames& p = *names;
    const auto tree = XmlTree::parse(xml, part);
    if (!tree) return std::unexpected(tree.error());
    std::vector<Splice> splices;
    for_each_node(tree->root().parent(), [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) return false;
        if (!is_element(n, p, "sharedItems")) return true;
        bool text = false, other = false;
        for_each_node(n, [&](pugi::xml_node item) {
            if (is_element(item, p, "s")) text = true;
            else if (is_element(item, p, "n") || is_element(item, p, "d")) other = true;
            return item.type() == pugi::node_element;
        });
        if (!text) return false;
        StartTag list(*tree, n);
        // The bounds of numbers and dates may be values that are now masked: they go.
        for (const char* attr : {"minValue", "maxValue", "minDate", "maxDate"}) list.drop(attr);
        list.set("containsString", "1");
        list.set("containsSemiMixedTypes", "1");
        if (other) {
            list.set("containsMixedTypes", "1");
        } else {
            for (const char* attr : {"containsNumber", "containsInteger", "containsDate"})
                if (list.has(attr)) list.set(attr, "0");
        }
        splices.push_back(Splice{list.start(), list.end(), list.text()});
        return false;
    });
    return spliced(xml, splices);
}

// Whether a pivot cache definition is built from a worksheet range (its cacheSource has type
// "worksheet", in either quote).
bool from_worksheet(std::string_view xml, std::string_view part) {
    const auto tree = XmlTree::parse(xml, part);
    if (!tree) return false;
    bool found = false;
    walk_tags(*tree, tree->root().parent().first_child(), [&](pugi::xml_node n, bool closing) {
        if (closing || n.type() != pugi::node_element || local_name(n.name()) != "cacheSource") return true;
        if (const pugi::xml_attribute type = n.attribute("type")) {
            const auto [a, b] = tree->value_range(type);
            found = unescape(xml.substr(a, b - a)) == "worksheet";
        }
        return false;
    });
    return found;
}

std::size_t count_records(std::string_view xml, const NsNames& p) {
    const auto tree = XmlTree::parse(xml, "");
    if (!tree) return 0;
    std::size_t n = 0;
    for_each_node(tree->root().parent(), [&](pugi::xml_node e) {
        if (is_element(e, p, "r")) ++n;
        return e.type() == pugi::node_element;
    });
    return n;
}

// The entry index of the pivot records part that a definition's relationships point at.
std::optional<std::size_t> records_of(const PackageRoad& road, std::size_t definition) {
    const std::string& name = road.names[definition];
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string rels = dir + "_rels/" + name.substr(dir.size()) + ".rels";
    for (std::size_t i = 0; i < road.names.size(); ++i) {
        if (road.names[i] != rels) continue;
        const auto read = xml_text(road.data[i]);
        if (!read) return std::nullopt;
        const auto tree = XmlTree::parse(read->utf8, rels);
        if (!tree) return std::nullopt;
        std::optional<std::string> target;
        for (const Relationship& r : relationships(*tree))
            if (r.type.ends_with("/pivotCacheRecords")) {
                target = r.target;
                break;
            }
        if (!target) return std::nullopt;
        const std::string full = target->starts_with('/') ? target->substr(1) : dir + *target;
        for (std::size_t j = 0; j < road.names.size(); ++j)
            if (road.names[j] == full) return j;
    }
    return std::nullopt;
}

}  // namespace

Result<void> xlsx_finish(const PackageRoad& road, const std::map<std::size_t, std::string>& changed,
                         std::map<std::size_t, std::string>& rebuilt) {
    if (changed.empty()) return {};
    // The text of an entry as the copy will hold it so far; none for an entry that is not XML text.
    const auto current = [&](std::size_t i) -> std::optional<std::string> {
        if (auto r = rebuilt.find(i); r != rebuilt.end()) return r->second;
        if (auto p = road.parts.find(i); p != road.parts.end()) return p->second;
        const std::string& name = road.names[i];
        if (!name.ends_with(".xml") && !name.ends_with(".vml")) return std::nullopt;
        auto read = xml_text(road.data[i]);
        if (!read) return std::nullopt;
        return std::move(read->utf8);
    };

    // Sheets renamed: their old and new names, checked to stay distinct.
    std::vector<Rename> renames;
    bool cells = false;
    {
        std::vector<std::size_t> sheet_nodes;
        for (std::size_t k = 0; k < road.nodes.size(); ++k)
            if (road.nodes[k].form == NodeForm::SheetName) sheet_nodes.push_back(k);
        const auto old_name = [&](const Node& node) {
            return unescape(
                std::string_view(road.parts.at(node.part)).substr(node.byte_start, node.byte_end - node.byte_start));
        };
        std::vector<std::string> names;
        for (std::size_t s = 0; s < sheet_nodes.size(); ++s) {
            const std::size_t k = sheet_nodes[s];
            const auto next = changed.find(k);
            const std::string before = old_name(road.nodes[k]);
            const std::string after = next == changed.end() ? before : sheet_safe(next->second);
            if (after != before) renames.push_back(Rename{s + 1, before, after});
            names.push_back(ascii_lower(after));
        }
        for (std::size_t a = 0; a < names.size(); ++a)
            for (std::size_t b = a + 1; b < names.size(); ++b)
                if (names[a] == names[b])
                    return std::unexpected(sheet_refused(std::max(a, b) + 1, "改名后会与另一张工作表同名"));
        for (const auto& [k, text] : changed)
            if (is_cell(road.nodes[k].tag)) cells = true;
    }

    if (!renames.empty()) {
        for (std::size_t i = 0; i < road.names.size(); ++i) {
            if (road.names[i].starts_with("xl/externalLinks/")) continue;  // other workbooks' sheets
            const auto xml = current(i);
            if (!xml) continue;
            auto next = rename_in_part(*xml, road.names[i], renames);
            if (!next) return std::unexpected(std::move(next.error()));
            const std::string_view now = *next ? std::string_view(**next) : std::string_view(*xml);
            for (const Rename& r : renames)
                if (refers_to(now, r.from))
                    return std::unexpected(sheet_refused(r.position, road.names[i] + " 中还有无法改写的引用"));
            if (*next) rebuilt[i] = std::move(**next);
        }
    }

    const auto kinds = xlsx_part_kinds(road);
    for (const auto& [kind, index] : kinds) {
        const auto xml = current(index);
        if (!xml) continue;
        const std::string& name = road.names[index];
        std::optional<Result<std::string>> next;
        if (kind == XlPart::Workbook && cells) {
            next = recalculate_on_load(*xml, name);
        } else if (kind == XlPart::PivotCache) {
            // The cache is built again from its sheet when the workbook is opened.
            if (!from_worksheet(*xml, name)) continue;
            auto refreshed = set_on(*xml, name, "refreshOnLoad", "1", [](pugi::xml_node) { return true; });
            if (refreshed && rebuilt.count(index)) refreshed = fix_shared_items(*refreshed, name);
            if (refreshed)
                if (const auto records = records_of(road, index); records && rebuilt.count(*records)) {
                    const std::string& text = rebuilt[*records];
                    const std::string count = std::to_string(count_records(text, PartNs(text).names(Ns::Spreadsheet)));
                    refreshed = set_on(*refreshed, name, "recordCount", count, [](pugi::xml_node) { return true; });
                }
            next = std::move(refreshed);
        } else if (kind == XlPart::PivotRecords && rebuilt.count(index)) {
            const NsNames p = PartNs(*xml).names(Ns::Spreadsheet);
            const std::string count = std::to_string(count_records(*xml, p));
            next = set_on(*xml, name, "count", count,
                          [&](pugi::xml_node n) { return is_element(n, p, "pivotCacheRecords"); });
        }
        if (!next) continue;
        if (!*next) return std::unexpected(std::move(next->error()));
        if (**next != *xml) rebuilt[index] = std::move(**next);
    }
    return {};
}

}  // namespace quorl::office
