// Excel text beyond the cells: every other part of a workbook that can carry text the user can see
// or that a reader of the file can get at. Sheet headers and footers and data-validation messages,
// sheet names and defined names, notes and threaded comments with their drawing shapes, text boxes
// and alt texts of drawings, chart titles, labels and caches, pivot caches and pivot tables, the
// column names of tables and the cells an external link keeps of another workbook. Each kind has its
// own small reader over the part's parsed tags (xml_tree.h); each piece of text becomes an element-text node
// (NodeTag::Text) or an attribute-value node (NodeTag::Attribute), so that the writer can put masked
// or restored text back in the same place. The texts follow the cells in the document text, one part
// after another, each part ending with an empty line.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "../package_internal.h"
#include "../xml_tree.h"
#include "quorl/files.h"
#include "quorl/xls.h"

namespace quorl::office {

std::optional<std::string_view> ContentTypes::named(std::string_view name) const {
    if (auto o = overrides.find(ascii_lower(name)); o != overrides.end()) return o->second;
    return std::nullopt;
}

std::optional<std::string_view> ContentTypes::by_extension(std::string_view name) const {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        if (auto d = defaults.find(ascii_lower(name.substr(dot + 1))); d != defaults.end()) return d->second;
    return std::nullopt;
}

ContentTypes content_types(const PackageRoad& road) {
    ContentTypes types;
    for (std::size_t i = 0; i < road.names.size(); ++i) {
        if (road.names[i] != "[Content_Types].xml") continue;
        const auto text = xml_text(road.data[i]);
        if (!text) break;
        // A damaged list only loses the content types; the parts are then known by their names.
        const auto tree = XmlTree::parse(text->utf8, road.names[i]);
        if (!tree) break;
        for_each_node(tree->root().parent(), [&](pugi::xml_node n) {
            const std::string type = n.attribute("ContentType").value();
            if (is_element(n, Ns::ContentTypes, "Override")) {
                std::string_view name = n.attribute("PartName").value();
                if (name.starts_with('/')) name.remove_prefix(1);
                types.overrides[ascii_lower(name)] = type;
            } else if (is_element(n, Ns::ContentTypes, "Default")) {
                types.defaults[ascii_lower(n.attribute("Extension").value())] = type;
            }
            return n.type() == pugi::node_element;
        });
        break;
    }
    return types;
}

namespace {

// --- Tags of a part ---

// An element's start tag or end tag as a walk over the parsed part meets it, or a text node
// (kind Text: no name, no attributes).
struct Tag {
    enum Kind : std::uint8_t { Open, Close, Empty, Text };
    Kind kind = Open;
    pugi::xml_node node;
    const XmlTree* tree = nullptr;

    std::string_view name() const { return kind == Text ? std::string_view() : std::string_view(node.name()); }
    std::string_view local() const { return local_name(name()); }
    // The prefix with its colon ("c:"), empty for an unprefixed name.
    std::string_view prefix() const {
        const std::string_view n = name();
        const std::size_t colon = n.find(':');
        return colon == std::string_view::npos ? std::string_view() : n.substr(0, colon + 1);
    }
    // Whether the tag's element is `local_name` of a namespace the part writes with `ns`.
    bool is(const NsNames& ns, std::string_view local_name) const { return local() == local_name && in(ns); }
    // Whether the tag's prefix is one of `ns`.
    bool in(const NsNames& ns) const {
        if (kind == Text) return false;
        const std::string_view p = prefix();
        return std::find(ns.prefixes.begin(), ns.prefixes.end(), p) != ns.prefixes.end();
    }
    // The raw value of attribute `name` (qualified, exact): the bytes between its quotes.
    std::optional<std::pair<std::size_t, std::size_t>> attribute(const char* name) const {
        if (kind == Text) return std::nullopt;
        const pugi::xml_attribute a = node.attribute(name);
        if (!a) return std::nullopt;
        return tree->value_range(a);
    }
    // The raw value of attribute `name`, "" when it has none.
    std::string_view attribute_text(const char* name) const {
        const auto range = attribute(name);
        return range ? tree->source().substr(range->first, range->second - range->first) : std::string_view();
    }
};

// The text of a leaf element (one without child elements): its content's bytes and its text, read
// as the parser reads it (character and entity references decoded, CDATA sections opened, comments
// left out). `plain` when the bytes are the text alone, escaped.
struct LeafText {
    std::size_t a = 0, b = 0;
    std::string text;
    bool plain = true;
};

// The leaf text of the element that `tag` closes, when it closes a leaf element.
std::optional<LeafText> leaf_closed(const Tag& tag) {
    if (tag.kind != Tag::Close) return std::nullopt;
    for (pugi::xml_node n = tag.node.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) return std::nullopt;
    LeafText leaf;
    std::tie(leaf.a, leaf.b) = tag.tree->content(tag.node);
    leaf.plain = plain_text(tag.node);
    leaf.text = leaf.plain ? unescape(tag.tree->source().substr(leaf.a, leaf.b - leaf.a)) : element_text(tag.node);
    return leaf;
}

// Parses `xml` and runs `fn(tag)` over its tags from `first` (the document's first node when null),
// stopping at the first error that fn returns; gives the parser's refusal or fn's error.
template <class Fn>
Result<void> walk(const XmlTree& tree, pugi::xml_node first, Fn&& fn) {
    std::optional<Error> failure;
    walk_tags(tree, first, [&](pugi::xml_node n, bool closing) {
        Tag tag;
        tag.node = n;
        tag.tree = &tree;
        tag.kind = n.type() != pugi::node_element ? Tag::Text
                   : closing                      ? Tag::Close
                   : tree.self_closed(n)          ? Tag::Empty
                                                  : Tag::Open;
        if (tag.kind == Tag::Text && n.type() != pugi::node_pcdata && n.type() != pugi::node_cdata) return true;
        if (auto ok = fn(static_cast<const Tag&>(tag)); !ok) {
            failure = std::move(ok.error());
            return false;
        }
        return true;
    });
    if (failure) return std::unexpected(std::move(*failure));
    return {};
}
template <class Fn>
Result<void> walk(std::string_view xml, std::string_view part, Fn&& fn) {
    const auto tree = XmlTree::parse(xml, part);
    if (!tree) return std::unexpected(tree.error());
    return walk(*tree, tree->root().parent().first_child(), std::forward<Fn>(fn));
}

// --- Appending texts and nodes ---

class Pieces {
public:
    Pieces(PackageRoad& road, TextOut& out, std::size_t max_text) : road_(road), out_(out), max_text_(max_text) {}

    // The text of an element or an attribute value: bytes [a, b) of `xml` (the part's stored text),
    // decoded. Empty texts and texts of white space alone get no node.
    Result<void> add(std::size_t part, std::string_view xml, std::size_t a, std::size_t b, NodeTag tag,
                     NodeForm form = NodeForm::Plain) {
        return add_text(part, a, b, unescape(xml.substr(a, b - a)), tag, form);
    }
    // A leaf element's text: its content's bytes, read as the parser reads them.
    Result<void> add(std::size_t part, const LeafText& leaf, NodeForm form = NodeForm::Plain) {
        return add_text(part, leaf.a, leaf.b, leaf.text, NodeTag::Text, form);
    }
    // `text` (already decoded) for the bytes [a, b).
    Result<void> add_text(std::size_t part, std::size_t a, std::size_t b, const std::string& text, NodeTag tag,
                          NodeForm form = NodeForm::Plain) {
        if (std::all_of(text.begin(), text.end(), [](char c) { return xml_blank(c); })) return {};
        if (out_.bytes() + text.size() + 2 > max_text_) return too_large();
        Node node;
        node.tag = tag;
        node.form = form;
        node.part = part;
        node.byte_start = a;
        node.byte_end = b;
        node.char_start = out_.chars();
        node.char_count = utf8::char_count(text);
        out_.append(text, node.char_count);
        road_.nodes.push_back(std::move(node));
        added_ = true;
        return {};
    }
    // The values of the named attributes of a tag, in the order they stand in the tag (the nodes of
    // a part must follow its bytes), each on a line of its own.
    Result<void> add_attrs(std::size_t part, const Tag& tag, std::initializer_list<const char*> names,
                           NodeForm form = NodeForm::Plain) {
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        for (const char* name : names)
            if (const auto range = tag.attribute(name)) ranges.push_back(*range);
        std::sort(ranges.begin(), ranges.end());
        for (const auto& [a, b] : ranges) {
            if (auto ok = add(part, tag.tree->source(), a, b, NodeTag::Attribute, form); !ok) return ok;
            line();
        }
        return {};
    }
    Result<void> add_attr(std::size_t part, const Tag& tag, const char* name, NodeForm form = NodeForm::Plain) {
        return add_attrs(part, tag, {name}, form);
    }
    // A separator after the text so far (never at the start of a part's text, never doubled).
    void line() { separate('\n'); }
    void tab() { separate('\t'); }
    // Ends a part: an empty line after its text, when it had any.
    void end_part() {
        if (!added_) return;
        line();
        out_.push('\n');
        added_ = false;
    }

private:
    void separate(char c) {
        if (c == '\n') out_.drop_trailing('\t');
        if (!added_ || (out_.ends_with('\n') || out_.ends_with(c))) return;
        out_.push(c);
    }
    std::unexpected<Error> too_large() const {
        return fail("表格的文字超过 " + size_text(max_text_) + " 的上限", Error::Code::TooLarge);
    }

    PackageRoad& road_;
    TextOut& out_;
    std::size_t max_text_;
    bool added_ = false;
};

// --- Header and footer texts ---

// The literal pieces of a header or footer text, as byte ranges of its escaped XML: the formatting
// codes ("&L", "&P", "&\"font,style\"", "&12", "&KFF0000", "&&") are cut out.
std::vector<std::pair<std::size_t, std::size_t>> header_pieces(std::string_view xml, std::size_t a, std::size_t b) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    constexpr std::string_view amp = "&amp;", quot = "&quot;";
    std::size_t piece = a, i = a;
    const auto code_at = [&](std::size_t at) { return xml.substr(at, b - at).starts_with(amp); };
    while (i < b) {
        if (!code_at(i)) {
            ++i;
            continue;
        }
        if (i > piece) out.emplace_back(piece, i);
        i += amp.size();
        const std::string_view rest = xml.substr(i, b - i);
        if (rest.starts_with(amp)) {
            i += amp.size();  // "&&": a literal ampersand, left out of the text
        } else if (rest.starts_with('"') || rest.starts_with(quot)) {
            // A font name and style, up to the next quotation mark.
            i += rest.starts_with('"') ? 1 : quot.size();
            while (i < b && xml[i] != '"' && !xml.substr(i, b - i).starts_with(quot)) ++i;
            if (i < b) i += xml[i] == '"' ? 1 : quot.size();
        } else if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
            for (int n = 0; n < 3 && i < b && xml[i] >= '0' && xml[i] <= '9'; ++n) ++i;  // a font size
        } else if (rest.starts_with('K') || rest.starts_with('k')) {
            i = std::min(b, i + 7);  // a colour: K and six characters
        } else if (!rest.empty()) {
            // A one-letter code (L C R P N D T Z F A B I U E X Y S G ...); a character of several
            // bytes is skipped whole.
            ++i;
            while (i < b && (static_cast<unsigned char>(xml[i]) & 0xC0) == 0x80) ++i;
        }
        piece = i;
    }
    if (b > piece) out.emplace_back(piece, b);
    return out;
}

bool is_header_element(std::string_view local) {
    return local == "oddHeader" || local == "oddFooter" || local == "evenHeader" || local == "evenFooter" ||
           local == "firstHeader" || local == "firstFooter";
}

// The inside of a formula that is one text constant ("王建国,李秀英", written with quotation marks or
// their references), as a byte range of the element text [a, b); none for any other formula.
std::optional<std::pair<std::size_t, std::size_t>> text_constant(std::string_view xml, std::size_t a, std::size_t b) {
    const std::string_view f = xml.substr(a, b - a);
    for (std::string_view quote : {std::string_view("\""), std::string_view("&quot;")}) {
        if (f.size() < 2 * quote.size() || !f.starts_with(quote) || !f.ends_with(quote)) continue;
        const std::string_view inside = f.substr(quote.size(), f.size() - 2 * quote.size());
        // A doubled quotation mark inside would make the text and its bytes differ: such a constant
        // is left to the formula.
        if (inside.find('"') != std::string_view::npos || inside.find("&quot;") != std::string_view::npos ||
            inside.find("&#34;") != std::string_view::npos || inside.find("&#x22;") != std::string_view::npos)
            return std::nullopt;
        return std::make_pair(a + quote.size(), b - quote.size());
    }
    return std::nullopt;
}

// A formula's text constant as a node of its own, followed by a line. A constant written with a
// CDATA section or a comment inside its formula has no bytes of its own to splice at: the part is
// refused rather than read without it.
Result<void> add_constant(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name,
                          const LeafText& leaf) {
    if (!leaf.plain) {
        const std::string& f = leaf.text;
        if (f.size() >= 2 && f.front() == '"' && f.back() == '"' && f.find('"', 1) == f.size() - 1)
            return fail(std::string(name) + " 中有写成 CDATA 段的文字常量，无法安全改写");
        return {};
    }
    const auto inside = text_constant(xml, leaf.a, leaf.b);
    if (!inside) return {};
    if (auto ok = pieces.add(part, xml, inside->first, inside->second, NodeTag::Text, NodeForm::FormulaText); !ok)
        return ok;
    pieces.line();
    return {};
}

// The texts of a worksheet or chart sheet after its cells: data-validation titles, messages and
// lists of choices, then header and footer texts.
Result<void> read_sheet_tail(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name,
                             const NsNames& p) {
    const auto tree = XmlTree::parse(xml, name);
    if (!tree) return std::unexpected(tree.error());
    // From the element after the cells (from the root when there are none).
    pugi::xml_node from = tree->root().parent().first_child();
    for (pugi::xml_node n = tree->root().first_child(); n; n = n.next_sibling())
        if (is_element(n, p, "sheetData")) from = n.next_sibling();
    if (!from) return {};
    int validation = 0;
    return walk(*tree, from, [&](const Tag& tag) -> Result<void> {
        if (tag.local() == "dataValidation") {
            if (tag.kind == Tag::Open) ++validation;
            if (tag.kind == Tag::Close && validation > 0) --validation;
            if (tag.kind != Tag::Close)
                if (auto ok = pieces.add_attrs(part, tag, {"promptTitle", "prompt", "errorTitle", "error"}); !ok)
                    return ok;
        }
        // A list of choices written into the rule ("是,否"): its formula is one text constant (the
        // newer rules of an extension list hold it in an "f" element of their own).
        if (const auto text = leaf_closed(tag);
            text && validation > 0 && (tag.local() == "formula1" || tag.local() == "formula2" || tag.local() == "f"))
            if (auto ok = add_constant(pieces, part, xml, name, *text); !ok) return ok;
        if (const auto text = leaf_closed(tag); text && tag.in(p) && is_header_element(tag.local())) {
            // A text with a CDATA section or a comment goes whole, its formatting codes with it.
            if (!text->plain) {
                if (auto ok = pieces.add(part, *text); !ok) return ok;
                pieces.line();
                return {};
            }
            for (const auto& [a, b] : header_pieces(xml, text->a, text->b)) {
                if (auto ok = pieces.add(part, xml, a, b, NodeTag::Text); !ok) return ok;
                pieces.tab();
            }
            pieces.line();
        }
        return {};
    });
}

// --- One reader per kind of part ---

// Sheet names, the names of defined names (built-in and hidden function names left out) and the
// text constants that names stand for.
Result<void> read_workbook(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name,
                           const NsNames& p) {
    return walk(xml, name, [&](const Tag& tag) -> Result<void> {
        // A name that stands for a text constant.
        if (const auto text = leaf_closed(tag); text && tag.is(p, "definedName"))
            if (auto ok = add_constant(pieces, part, xml, name, *text); !ok) return ok;
        if (tag.kind == Tag::Close) return {};
        if (tag.is(p, "sheet")) return pieces.add_attr(part, tag, "name", NodeForm::SheetName);
        if (tag.is(p, "definedName")) {
            const std::string_view defined = tag.attribute_text("name");
            if (defined.starts_with("_xl")) return {};
            return pieces.add_attr(part, tag, "name", NodeForm::DefinedName);
        }
        return {};
    });
}

// Notes: the text runs of every comment, one line per comment (phonetic readings left out).
Result<void> read_comments(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name,
                           const NsNames& p) {
    bool phonetic = false;
    return walk(xml, name, [&](const Tag& tag) -> Result<void> {
        if (tag.is(p, "rPh")) phonetic = tag.kind == Tag::Open;
        if (const auto text = leaf_closed(tag); text && !phonetic && tag.is(p, "t")) return pieces.add(part, *text);
        if (tag.kind == Tag::Close && tag.is(p, "comment")) pieces.line();
        return {};
    });
}

Result<void> read_threaded_comments(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name,
                                    const NsNames& p) {
    return walk(xml, name, [&](const Tag& tag) -> Result<void> {
        if (const auto text = leaf_closed(tag); text && tag.is(p, "text")) {
            if (auto ok = pieces.add(part, *text, NodeForm::ThreadedComment); !ok) return ok;
            pieces.line();
        }
        return {};
    });
}

// The shapes of notes and controls: the text inside their text boxes (which may be marked up like
// HTML), the text of text paths and the alternative texts.
Result<void> read_vml(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name, const NsNames& v) {
    int textbox = 0;
    return walk(xml, name, [&](const Tag& tag) -> Result<void> {
        if (tag.kind == Tag::Text) {
            if (textbox == 0) return {};
            const auto [a, b] = tag.tree->text_range(tag.node);
            if (tag.node.type() == pugi::node_cdata)
                return pieces.add_text(part, a, b, tag.node.value(), NodeTag::Text);
            return pieces.add(part, xml, a, b, NodeTag::Text);
        }
        if (tag.is(v, "textbox")) {
            if (tag.kind == Tag::Open) ++textbox;
            if (tag.kind == Tag::Close && textbox > 0) {
                --textbox;
                pieces.line();
            }
        } else if (textbox > 0) {
            const std::string_view local = tag.local();
            if (local == "br" || (tag.kind == Tag::Close && (local == "div" || local == "p"))) pieces.line();
        }
        if (tag.kind != Tag::Close && tag.in(v)) return pieces.add_attrs(part, tag, {"alt", "string"});
        return {};
    });
}

// DrawingML text: runs of "a:t" elements, a line per paragraph; and the descriptions and titles of
// the shapes (their alternative texts).
Result<void> drawingml_text(Pieces& pieces, std::size_t part, const Tag& tag, const NsNames& a) {
    if (const auto text = leaf_closed(tag); text && tag.is(a, "t")) return pieces.add(part, *text);
    if ((tag.kind == Tag::Close && tag.is(a, "p")) || (tag.kind != Tag::Close && tag.is(a, "br"))) {
        pieces.line();
        return {};
    }
    if (tag.kind != Tag::Close && tag.local() == "cNvPr") {
        const bool named = informative_name(unescape(tag.attribute_text("name")));
        return named ? pieces.add_attrs(part, tag, {"descr", "title", "name"})
                     : pieces.add_attrs(part, tag, {"descr", "title"});
    }
    return {};
}

Result<void> read_drawing(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name,
                          const NsNames& a) {
    return walk(xml, name, [&](const Tag& tag) { return drawingml_text(pieces, part, tag, a); });
}

// Charts: titles and labels (DrawingML text), and every cached value: category names, series names
// and values. Numbers in a number cache are marked as such, since the writer may not put text there.
Result<void> read_chart(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name, const NsNames& c,
                        const NsNames& a, bool chart_ex) {
    int numbers = 0;
    return walk(xml, name, [&](const Tag& tag) -> Result<void> {
        const std::string_view local = tag.local();
        if (tag.in(c) && (local == "numCache" || local == "numLit" || local == "numDim")) {
            if (tag.kind == Tag::Open) ++numbers;
            if (tag.kind == Tag::Close && numbers > 0) --numbers;
        }
        if (const auto text = leaf_closed(tag); text && (tag.is(c, "v") || (chart_ex && tag.is(c, "pt")))) {
            const NodeForm form = numbers > 0 ? NodeForm::ChartNumber : NodeForm::Plain;
            if (auto ok = pieces.add(part, *text, form); !ok) return ok;
            pieces.line();
            return {};
        }
        return drawingml_text(pieces, part, tag, a);
    });
}

// Pivot caches: the names of the cache fields and every shared item (numbers and dates too, which
// the writer turns into text items when they change).
Result<void> read_pivot_cache(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name,
                              const NsNames& p) {
    return walk(xml, name, [&](const Tag& tag) -> Result<void> {
        if (tag.kind == Tag::Close) return {};
        if (tag.is(p, "cacheField")) return pieces.add_attr(part, tag, "name");
        if (tag.is(p, "s")) return pieces.add_attr(part, tag, "v");
        if (tag.is(p, "n") || tag.is(p, "d")) return pieces.add_attr(part, tag, "v", NodeForm::PivotItem);
        return {};
    });
}

// Pivot cache records: the values written in the records themselves (most records only point at
// shared items), one line per record.
Result<void> read_pivot_records(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name,
                                const NsNames& p) {
    return walk(xml, name, [&](const Tag& tag) -> Result<void> {
        if (tag.kind == Tag::Close) {
            if (tag.is(p, "r")) pieces.line();
            return {};
        }
        if (tag.is(p, "s") || tag.is(p, "n") || tag.is(p, "d")) {
            const auto range = tag.attribute("v");
            if (!range) return {};
            if (auto ok = pieces.add(part, xml, range->first, range->second, NodeTag::Attribute, NodeForm::PivotRecord);
                !ok)
                return ok;
            pieces.tab();
        }
        return {};
    });
}

// Pivot tables: the captions the user gave to fields, data fields and items.
Result<void> read_pivot_table(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name,
                              const NsNames& p) {
    return walk(xml, name, [&](const Tag& tag) -> Result<void> {
        if (tag.kind == Tag::Close) return {};
        if (tag.is(p, "pivotField") || tag.is(p, "dataField")) return pieces.add_attr(part, tag, "name");
        if (tag.is(p, "item")) return pieces.add_attr(part, tag, "n");
        return {};
    });
}

// Tables: the names of their columns, which are the texts of their header cells and are masked
// with them (a table whose names differ from its header cells is one Excel repairs).
Result<void> read_table(Pieces& pieces, std::size_t part, std::string_view xml, std::string_view name,
                        const NsNames& p) {
    return walk(xml, name, [&](const Tag& tag) -> Result<void> {
        if (tag.kind != Tag::Close && tag.is(p, "tableColumn")) return pieces.add_attr(part, tag, "name");
        return {};
    });
}

// External links: the values the workbook keeps of the cells of another workbook that its
// formulas refer to. Each cell element is written back like a formula cell: its value replaced,
// its type made text.
Result<void> read_external_link(Pieces& pieces, PackageRoad& road, std::size_t part, std::string_view xml,
                                std::string_view name, const NsNames& p) {
    std::optional<Tag> cell;
    return walk(xml, name, [&](const Tag& tag) -> Result<void> {
        if (tag.is(p, "cell")) {
            if (tag.kind == Tag::Open) cell = tag;
            else cell.reset();
        }
        const auto text = leaf_closed(tag);
        if (!text || !cell || !tag.is(p, "v")) return {};
        const std::size_t nodes = road.nodes.size();
        if (auto ok = pieces.add_text(part, text->a, text->b, text->text, NodeTag::Cell, NodeForm::Formula); !ok)
            return ok;
        if (road.nodes.size() > nodes) {
            // The node is the whole cell element, as for the cells of a sheet.
            Node& node = road.nodes.back();
            node.byte_start = tag.tree->start(cell->node);
            node.byte_end = tag.tree->end(cell->node);
            node.cell_ref = unescape(cell->attribute_text("r"));
            pieces.line();
        }
        cell.reset();
        return {};
    });
}

}  // namespace

Result<XlStyles> read_xlsx_styles(const PackageRoad& road, const std::vector<std::pair<XlPart, std::size_t>>& kinds) {
    XlStyles styles;
    for (const auto& [kind, index] : kinds) {
        if (kind != XlPart::Styles && kind != XlPart::Workbook) continue;
        auto xml = road.part_str(index);
        if (!xml) return std::unexpected(std::move(xml.error()));
        const auto p = main_names(PartNs(*xml), {Ns::Spreadsheet}, road.names[index]);
        if (!p) return std::unexpected(std::move(p.error()));
        const std::string_view text = *xml;
        auto tree = XmlTree::parse(text, road.names[index]);
        if (!tree) return std::unexpected(std::move(tree.error()));
        // The raw value of an attribute, as the part writes it ("" when it has none).
        const auto raw = [&](pugi::xml_node element, const char* name) -> std::string_view {
            const pugi::xml_attribute attribute = element.attribute(name);
            if (!attribute) return {};
            const auto [a, b] = tree->value_range(attribute);
            return text.substr(a, b - a);
        };
        if (kind == XlPart::Workbook) {
            for_each_node(tree->root(), [&](pugi::xml_node element) {
                if (is_element(element, *p, "workbookPr")) {
                    const std::string_view v = raw(element, "date1904");
                    styles.date1904 = v == "1" || v == "true";
                }
                return true;
            });
            continue;
        }
        const auto id_of = [&](pugi::xml_node element) -> std::uint32_t {
            std::uint32_t id = 0;
            for (char c : raw(element, "numFmtId")) {
                if (c < '0' || c > '9' || id > 100'000'000) return 0;
                id = id * 10 + static_cast<std::uint32_t>(c - '0');
            }
            return id;
        };
        const auto in_cell_formats = [&](pugi::xml_node element) {
            for (pugi::xml_node up = element.parent(); up; up = up.parent())
                if (is_element(up, *p, "cellXfs")) return true;
            return false;
        };
        std::map<std::uint32_t, bool> custom;  // number format id: a date format
        for_each_node(tree->root(), [&](pugi::xml_node element) {
            if (is_element(element, *p, "numFmt"))
                custom[id_of(element)] = xls::is_date_format(unescape(raw(element, "formatCode")));
            if (is_element(element, *p, "xf") && in_cell_formats(element)) {
                const std::uint32_t id = id_of(element);
                const auto defined = custom.find(id);
                styles.date_xf.push_back(defined != custom.end() ? defined->second
                                                                 : id <= 0xFFFF && xls::is_builtin_date_format(
                                                                                       static_cast<std::uint16_t>(id)));
            }
            return true;
        });
    }
    return styles;
}

namespace {

// Reads one part with `reader`: the stored text of a part already read (the worksheets), else its
// bytes, which must be UTF-8 or UTF-16 text and are stored when they gave a node.
template <class Reader>
Result<void> read_one(PackageRoad& road, Pieces& pieces, std::size_t index, Reader&& reader) {
    if (auto stored = road.parts.find(index); stored != road.parts.end()) {
        if (auto ok = reader(std::string_view(stored->second)); !ok) return ok;
        pieces.end_part();
        return {};
    }
    auto xml = road.part_str(index);
    if (!xml) return std::unexpected(std::move(xml.error()));
    if (auto ok = check_markup(*xml, road.names[index]); !ok) return ok;
    const std::size_t nodes = road.nodes.size();
    if (auto ok = reader(std::string_view(*xml)); !ok) return ok;
    pieces.end_part();
    if (road.nodes.size() > nodes) road.parts.emplace(index, std::move(*xml));
    return {};
}

// The names of the part's main namespace, or the refusal of a part whose root is not in one of
// `main`: a part whose text cannot be found is not passed on as if it held none.
Result<NsNames> main_of(const PackageRoad& road, std::string_view xml, std::size_t index,
                        std::initializer_list<Ns> main) {
    return main_names(PartNs(xml), main, road.names[index]);
}

// Reads a part of one of the kinds beyond the cells (not Styles).
Result<void> read_kind(PackageRoad& road, Pieces& pieces, XlPart kind, std::size_t index) {
    const std::string_view name = road.names[index];
    return read_one(road, pieces, index, [&](std::string_view xml) -> Result<void> {
        const PartNs ns(xml);
        Result<NsNames> main = kind == XlPart::Vml                ? ns.names(Ns::Vml)
                               : kind == XlPart::ThreadedComments ? main_of(road, xml, index, {Ns::ThreadedComments})
                               : kind == XlPart::Drawing
                                   ? main_of(road, xml, index, {Ns::SpreadsheetDrawing, Ns::Chart})
                               : kind == XlPart::Chart   ? main_of(road, xml, index, {Ns::Chart})
                               : kind == XlPart::ChartEx ? main_of(road, xml, index, {Ns::ChartEx})
                                                         : main_of(road, xml, index, {Ns::Spreadsheet});
        if (!main) return std::unexpected(main.error());
        const NsNames& x = *main;
        switch (kind) {
            case XlPart::Workbook: return read_workbook(pieces, index, xml, name, x);
            case XlPart::Chartsheet: return read_sheet_tail(pieces, index, xml, name, x);
            case XlPart::SheetComments: return read_comments(pieces, index, xml, name, x);
            case XlPart::ThreadedComments: return read_threaded_comments(pieces, index, xml, name, x);
            case XlPart::Vml: return read_vml(pieces, index, xml, name, x);
            case XlPart::Drawing: return read_drawing(pieces, index, xml, name, ns.names(Ns::Drawing));
            case XlPart::Chart: return read_chart(pieces, index, xml, name, x, ns.names(Ns::Drawing), false);
            case XlPart::ChartEx: return read_chart(pieces, index, xml, name, x, ns.names(Ns::Drawing), true);
            case XlPart::PivotCache: return read_pivot_cache(pieces, index, xml, name, x);
            case XlPart::PivotRecords: return read_pivot_records(pieces, index, xml, name, x);
            case XlPart::PivotTable: return read_pivot_table(pieces, index, xml, name, x);
            case XlPart::Table: return read_table(pieces, index, xml, name, x);
            case XlPart::ExternalLink: return read_external_link(pieces, road, index, xml, name, x);
            default: return {};  // the styles, and the main text parts, which other readers read
        }
    });
}

}  // namespace

Result<void> read_xlsx_parts(PackageRoad& road, TextOut& out, std::size_t max_text,
                             const std::vector<std::pair<XlPart, std::size_t>>& kinds,
                             const std::vector<std::size_t>& sheets) {
    Pieces pieces(road, out, max_text);
    for (const std::size_t index : sheets) {
        auto ok = read_one(road, pieces, index, [&](std::string_view xml) -> Result<void> {
            const auto x = main_of(road, xml, index, {Ns::Spreadsheet});
            if (!x) return std::unexpected(x.error());
            return read_sheet_tail(pieces, index, xml, road.names[index], *x);
        });
        if (!ok) return ok;
    }
    // The workbook first, then the other parts by kind, each kind in entry order.
    std::vector<std::pair<XlPart, std::size_t>> order(kinds);
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [kind, index] : order) {
        if (kind == XlPart::Styles) continue;
        if (auto ok = read_kind(road, pieces, kind, index); !ok) return ok;
    }
    return {};
}

Result<void> read_charts(PackageRoad& road, TextOut& out) {
    Pieces pieces(road, out, files::kMaxDocumentText);
    std::vector<std::pair<XlPart, std::size_t>> order;
    for (const auto& [kind, index] : xlsx_part_kinds(road))
        if (kind == XlPart::Chart || kind == XlPart::ChartEx || kind == XlPart::Drawing)
            order.emplace_back(kind, index);
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [kind, index] : order)
        if (auto ok = read_kind(road, pieces, kind, index); !ok) return ok;
    return {};
}

}  // namespace quorl::office
