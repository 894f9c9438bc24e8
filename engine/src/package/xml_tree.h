// A part's XML read by a real parser (pugixml), with the byte ranges a masked copy splices at.
//
// The parser reads what Office reads: CDATA sections, character and entity references, attributes
// in either quote and with spaces around "=", comments and processing instructions anywhere. It
// expands no entity beyond the five predefined ones and the numeric references (pugixml has no DTD
// support), so a document type declaration is refused rather than skipped: its entities could
// stand for text that the parser would leave unexpanded while another reader shows it. The parse is
// in place over a copy of the part's text, so every name and value the parser hands out points into
// that copy at the same offset as in the part; the ranges below are read from those offsets, never
// guessed by scanning for markup.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "package_internal.h"
#include "quorl/error.h"

namespace quorl::office {

// White space as XML has it (between attributes, around "=", before ">").
inline bool xml_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class XmlTree {
public:
    // Parses `xml` (the part's UTF-8 text, as stored; it must outlive the tree). Refused with a
    // message naming `part`: a document type declaration ("{part} 中有文档类型声明，无法安全读取")
    // and XML that is not well-formed ("{part} 的 XML 格式有误，无法读取").
    static Result<XmlTree> parse(std::string_view xml, std::string_view part);

    // The root element (the document element).
    pugi::xml_node root() const { return doc_->document_element(); }
    std::string_view source() const { return source_; }

    // Byte offsets in the part's text: the "<" of an element's start tag; the end of its start tag
    // (after the ">"); the end of the element (after its end tag, or of the start tag of an empty
    // element written "<x/>").
    std::size_t start(pugi::xml_node element) const;
    std::size_t start_tag_end(pugi::xml_node element) const;
    std::size_t end(pugi::xml_node element) const;
    // The bytes between the start and the end tag (empty at the start tag's end for "<x/>").
    std::pair<std::size_t, std::size_t> content(pugi::xml_node element) const;
    // The raw value of an attribute: the bytes between its quotes.
    std::pair<std::size_t, std::size_t> value_range(pugi::xml_attribute attribute) const;
    // The first byte of an attribute's name.
    std::size_t name_start(pugi::xml_attribute attribute) const { return offset(attribute.name()); }
    // Whether an element is written "<x/>".
    bool self_closed(pugi::xml_node element) const { return source_[start_tag_end(element) - 2] == '/'; }
    // The bytes of a text node (its raw, escaped text) or of a CDATA section (its markup included).
    std::pair<std::size_t, std::size_t> text_range(pugi::xml_node text) const;

private:
    XmlTree(std::string_view source, std::unique_ptr<char[]> buffer, std::unique_ptr<pugi::xml_document> doc)
        : source_(source), buffer_(std::move(buffer)), doc_(std::move(doc)) {}
    std::size_t offset(const char* p) const { return static_cast<std::size_t>(p - buffer_.get()); }
    // The end of any node: an element's end, a text's next "<", the end of a CDATA section, a
    // comment or a processing instruction.
    std::size_t node_end(pugi::xml_node node) const;

    std::string_view source_;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<pugi::xml_document> doc_;
};

// The elements of a tree by where they start, to find the element that holds a byte of its part.
class ElementIndex {
public:
    explicit ElementIndex(const XmlTree& tree);
    // The innermost element whose bytes (its start tag to the end of its end tag) hold byte `at`;
    // null when none does.
    pugi::xml_node element_at(std::size_t at) const;

private:
    const XmlTree* tree_;
    std::vector<std::pair<std::size_t, pugi::xml_node>> starts_;  // in document order
};

// The trees of a package's parts, each parsed (and its elements indexed) when first asked for: the
// writers find the element around a node's bytes there instead of scanning the text for markup.
class PartTrees {
public:
    explicit PartTrees(const PackageRoad& road) : road_(road) {}
    // The innermost element of part `part` that holds byte `at` (null when none), or the parser's
    // refusal of the part.
    Result<pugi::xml_node> element_at(std::size_t part, std::size_t at);
    // The tree of a part that element_at has parsed.
    const XmlTree& tree(std::size_t part) const { return trees_.at(part)->tree; }

private:
    struct Parsed {
        XmlTree tree;
        ElementIndex index;
        explicit Parsed(XmlTree t) : tree(std::move(t)), index(tree) {}
    };
    const PackageRoad& road_;
    std::map<std::size_t, std::unique_ptr<Parsed>> trees_;
};

// Calls fn(node) for every node below `top` in document order (`top` itself not included); fn
// returns whether to go down into the node's children. Without recursion: nesting may be deep.
template <class Fn>
void for_each_node(pugi::xml_node top, Fn&& fn) {
    pugi::xml_node n = top.first_child();
    while (n) {
        if (fn(n) && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != top && !n.next_sibling()) n = n.parent();
        n = n && n != top ? n.next_sibling() : pugi::xml_node();
    }
}

// Calls fn(node, closing) for `first`, the siblings after it and everything below them, in document
// order: an element as its start tag is met (closing false) and, unless it is written "<x/>", again
// after its end tag (closing true); every other node once. fn returns false to stop. Without
// recursion: nesting may be deep.
template <class Fn>
void walk_tags(const XmlTree& tree, pugi::xml_node first, Fn&& fn) {
    const pugi::xml_node top = first.parent();
    pugi::xml_node n = first;
    while (n) {
        if (!fn(n, false)) return;
        if (n.type() == pugi::node_element) {
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            if (!tree.self_closed(n) && !fn(n, true)) return;
        }
        while (!n.next_sibling()) {
            n = n.parent();
            if (!n || n == top) return;
            if (!fn(n, true)) return;
        }
        n = n.next_sibling();
    }
}

// Whether an element's name is `local` in one of the prefixes of `ns` ("x:c" for "c" when "x:" is one).
bool is_element(pugi::xml_node node, const NsNames& ns, std::string_view local);

// The text an element holds: its text and CDATA children, decoded, in order (nested elements'
// text not included).
std::string element_text(pugi::xml_node element);
// Whether an element's children are text alone (no CDATA section, comment, instruction or element):
// then its content's bytes are its text, escaped.
bool plain_text(pugi::xml_node element);

// The namespace URI that `qname` (an element's or attribute's name as written) is in where
// `element` stands: its prefix's nearest declaration on the element or an ancestor ("" when none
// binds it). An element without a prefix is in the nearest default namespace; an attribute without
// one (`attribute` true) is in none.
std::string_view namespace_uri(pugi::xml_node element, std::string_view qname, bool attribute = false);
// The local part of a name ("Relationship" for "ns0:Relationship").
std::string_view local_name(std::string_view qname);
// Whether `node` is an element named `local` in namespace `ns` (its transitional or strict URI),
// whatever prefix the part binds to it.
bool is_element(pugi::xml_node node, Ns ns, std::string_view local);

// A relationship of a relationships part: its element and its attributes, decoded ("" when absent).
struct Relationship {
    pugi::xml_node element;
    std::string id, type, target, mode;
    bool has_target = false;
    bool external() const { return mode == "External"; }
};
// Every Relationship element of a relationships part (in the package relationships namespace,
// under any prefix), in document order.
std::vector<Relationship> relationships(const XmlTree& tree);

// `text` without the byte ranges `cuts` (in order; a range that starts inside one already cut is
// skipped).
std::string cut_out(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& cuts);

// The shown text of a string item or an inline-string cell: its text elements (not those of
// phonetic runs), decoded and joined.
std::string si_text(pugi::xml_node item, const NsNames& x);

}  // namespace quorl::office
