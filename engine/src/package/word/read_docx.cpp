// Word's text: the body the package names, its headers, footers, notes and comments, the building
// blocks, SmartArt, charts, document variables, custom XML, and the Word parts nothing points at.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "../package_internal.h"
#include "../runs.h"
#include "../xml_tree.h"
#include "quorl/file_kind.h"
#include "quorl/utf8.h"

namespace quorl {

namespace {

// The document variables of Word's settings (w:docVar, values that fields and macros show), a line
// each.
Result<void> read_doc_vars(PackageRoad& road, office::TextOut& out, std::size_t index, const std::string& xml) {
    auto w = office::main_names(office::PartNs(xml), {office::Ns::Word}, road.names[index]);
    if (!w) return std::unexpected(std::move(w.error()));
    auto tree = office::XmlTree::parse(xml, road.names[index]);
    if (!tree) return std::unexpected(std::move(tree.error()));
    bool any = false;
    office::for_each_node(tree->root(), [&](pugi::xml_node element) {
        if (!office::is_element(element, *w, "docVar")) return true;
        for (const std::string& prefix : w->prefixes) {
            const pugi::xml_attribute attribute = element.attribute((prefix + "val").c_str());
            if (!attribute) continue;
            const auto [start, end] = tree->value_range(attribute);
            const std::string decoded = unescape(std::string_view(xml).substr(start, end - start));
            if (decoded.empty()) break;
            Node node;
            node.tag = NodeTag::Attribute;
            node.part = index;
            node.byte_start = start;
            node.byte_end = end;
            node.char_start = out.chars();
            node.char_count = utf8::char_count(decoded);
            out.append(decoded, node.char_count);
            road.nodes.push_back(std::move(node));
            out.push('\n');
            any = true;
            break;
        }
        return true;
    });
    if (any) out.push('\n');
    return {};
}

}  // namespace

Result<void> office::read_docx(PackageRoad& road, std::string& text) {
    const std::vector<std::string>& names = road.names;
    const std::vector<std::string>& data = road.data;
    // The text parts wherever they lie and whatever their names: the body that the package's
    // relationships name (word/document.xml as a rule), its headers, footers, notes and comments,
    // the building blocks, SmartArt.
    using office::MainPart;
    std::vector<std::size_t> order, glossary, diagrams;
    std::optional<std::size_t> body;
    bool body_related = false;
    for (const office::MainPartEntry& e : office::main_parts(road, FileKind::Word)) {
        if (e.kind == MainPart::Glossary) {
            glossary.push_back(e.index);
        } else if (e.kind == MainPart::Diagram) {
            diagrams.push_back(e.index);
        } else {
            order.push_back(e.index);
            // The body the package's relationship names, else the one of the usual name.
            if (e.kind == MainPart::Body && !body_related &&
                (e.related || !body || names[e.index] == "word/document.xml")) {
                body = e.index;
                body_related = e.related;
            }
        }
    }
    if (!body) return fail("没有找到 Word 正文（word/document.xml）");
    // The body first, then the others by name.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::make_tuple(a != *body, std::string_view(names[a])) <
               std::make_tuple(b != *body, std::string_view(names[b]));
    });
    const auto by_name_order = [&](std::vector<std::size_t>& list) {
        std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    };
    by_name_order(glossary);
    by_name_order(diagrams);

    office::TextOut out(text);
    const auto word = [&](std::size_t index, const std::string& xml) { return walk_word(road, out, index, xml); };
    for (std::size_t index : order)
        if (auto ok = read_part(road, index, [&](const std::string& xml) { return word(index, xml); }); !ok) return ok;
    // Text that the body imports from parts of other formats.
    if (auto ok = office::read_alt_chunks(road, out); !ok) return ok;
    // The building blocks saved with the document (quick parts, auto texts) are Word text too.
    for (std::size_t index : glossary)
        if (auto ok = read_part(road, index, [&](const std::string& xml) { return word(index, xml); }); !ok) return ok;
    for (std::size_t index : diagrams)
        if (auto ok = read_diagram(road, out, index); !ok) return ok;
    if (auto ok = office::read_charts(road, out); !ok) return ok;
    // Settings without variables are left to the writer as they are.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == "word/settings.xml" &&
            (data[i].find("docVar") != std::string::npos || office::looks_utf16(data[i])))
            if (auto ok = read_part(road, i, [&](const std::string& xml) { return read_doc_vars(road, out, i, xml); });
                !ok)
                return ok;
    if (auto ok = office::read_custom_xml(road, out); !ok) return ok;
    return read_unreferenced(road, {office::Ns::Word}, word);
}

}  // namespace quorl
