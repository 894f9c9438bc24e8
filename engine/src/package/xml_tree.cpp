/*
 * Locates a part's elements, attributes and text in its own bytes by letting pugixml parse a copy
 * of the text in place, so that a name or value pointer minus the buffer's start is its offset in
 * the part. start, start_tag_end, value_range and node_end compute offsets from those pointers and
 * search forward from them. end walks down the last children and then steps back out over end
 * tags; content, self_closed and ElementIndex build on it. ElementIndex keeps the elements in
 * start order so that element_at can bisect, and PartTrees parses each part once, on first
 * request. The remaining helpers match names to namespaces, collect relationships, cut ranges out
 * of text and gather element text.
 */
#include "xml_tree.h"

#include <algorithm>
#include <cstring>

namespace quorl::office {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Result<XmlTree> XmlTree::parse(std::string_view xml, std::string_view part) {
    // The in-place parse writes into the buffer it is given, so it works on this copy while the
    // part's own text, kept as source_, stays as read.
    auto buffer = std::make_unique<char[]>(xml.size() + 1);
    std::memcpy(buffer.get(), xml.data(), xml.size());
    buffer[xml.size()] = '\0';
    auto doc = std::make_unique<pugi::xml_document>();
    // Comments and processing instructions become nodes, so that no markup lies between the nodes
    // unseen; the document type declaration too, to be refused.
    constexpr unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;
    const pugi::xml_parse_result parsed =
        doc->load_buffer_inplace(buffer.get(), xml.size(), options, pugi::encoding_utf8);
    if (!parsed) return fail(std::string(part) + " 的 XML 格式有误，无法读取");
    // Only the document's top-level nodes are searched for the declaration that parse_doctype
    // turns into a node.
    for (pugi::xml_node n = doc->first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype) return fail(std::string(part) + " 中有文档类型声明，无法安全读取");
    return XmlTree(xml, std::move(buffer), std::move(doc));
}

// A name points just past the "<": "<w:t>" at 10 has its name at 11, giving 10.
std::size_t XmlTree::start(pugi::xml_node element) const { return offset(element.name()) - 1; }

std::pair<std::size_t, std::size_t> XmlTree::value_range(pugi::xml_attribute attribute) const {
    // From the end of the name: white space, "=", white space and the opening quote.
    std::size_t i = offset(attribute.name()) + std::strlen(attribute.name());
    while (i < source_.size() && (space(source_[i]) || source_[i] == '=')) ++i;
    const char quote = source_[i];
    const std::size_t close = source_.find(quote, i + 1);
    return {i + 1, close};
}

std::size_t XmlTree::start_tag_end(pugi::xml_node element) const {
    const pugi::xml_attribute last = element.last_attribute();
    // The search for ">" starts after the last attribute's closing quote, or after the name when
    // there is none, so a ">" inside a value is not taken.
    const std::size_t from = last ? value_range(last).second + 1 : offset(element.name()) + std::strlen(element.name());
    return source_.find('>', from) + 1;
}

namespace {

// The end of the end tag that follows `from`.
std::size_t end_tag_after(std::string_view source, std::size_t from) {
    const std::size_t lt = source.find("</", from);
    return source.find('>', lt) + 1;
}

}  // namespace

std::size_t XmlTree::node_end(pugi::xml_node node) const {
    switch (node.type()) {
        case pugi::node_element: return end(node);
        // A text node runs up to the "<" of whatever follows it.
        case pugi::node_pcdata: return source_.find('<', offset(node.value()));
        case pugi::node_cdata: return source_.find("]]>", offset(node.value())) + 3;
        case pugi::node_comment: return source_.find("-->", offset(node.value())) + 3;
        case pugi::node_pi:
        case pugi::node_declaration: return source_.find("?>", offset(node.name())) + 2;
        default: return source_.size();
    }
}

std::pair<std::size_t, std::size_t> XmlTree::text_range(pugi::xml_node text) const {
    const std::size_t at = offset(text.value());
    // For CDATA, the range starts strlen("<![CDATA[") = 9 bytes before the value, so the section's
    // markup is included.
    return {text.type() == pugi::node_cdata ? at - std::strlen("<![CDATA[") : at, node_end(text)};
}

std::size_t XmlTree::end(pugi::xml_node element) const {
    // The end tag follows the end of the last child, or the start tag: down the chain of last
    // children that are elements (without recursion, as nesting may be deep), then one end tag for
    // each step back up.
    std::size_t depth = 0, at = 0;
    for (pugi::xml_node n = element;; ++depth) {
        const std::size_t tag_end = start_tag_end(n);
        // A start tag that ends in "/>" is the whole element.
        if (source_[tag_end - 2] == '/') {
            at = tag_end;
            break;
        }
        const pugi::xml_node last = n.last_child();
        if (!last || last.type() != pugi::node_element) {
            // A last child that is text, a comment or similar, or no child at all, means the end
            // tag comes after that child, or after the start tag.
            at = end_tag_after(source_, last ? node_end(last) : tag_end);
            break;
        }
        n = last;
    }
    // Each level walked down adds one end tag. For <a><b>t</b></a>, the walk goes from a to b at
    // depth 1; b's text leads to "</b>", and one more step finds "</a>".
    for (; depth > 0; --depth) at = end_tag_after(source_, at);
    return at;
}

std::pair<std::size_t, std::size_t> XmlTree::content(pugi::xml_node element) const {
    const std::size_t from = start_tag_end(element);
    const std::size_t to = end(element);
    if (to == from) return {from, from};
    // The content stops at the "</" of the end tag, found searching back from the end tag's last
    // byte.
    return {from, source_.rfind("</", to - 1)};
}

bool is_element(pugi::xml_node node, const NsNames& ns, std::string_view local) {
    if (node.type() != pugi::node_element) return false;
    const std::string_view name = node.name();
    for (const std::string& p : ns.prefixes)
        if (name.size() == p.size() + local.size() && name.starts_with(p) && name.ends_with(local)) return true;
    return false;
}

std::string_view local_name(std::string_view qname) {
    const std::size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view namespace_uri(pugi::xml_node element, std::string_view qname, bool attribute) {
    const std::size_t colon = qname.find(':');
    // An unprefixed attribute is in no namespace, while an unprefixed element takes the nearest
    // default "xmlns".
    if (colon == std::string_view::npos && attribute) return {};
    const std::string key =
        colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(qname.substr(0, colon));
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent())
        if (const pugi::xml_attribute declared = n.attribute(key.c_str())) return declared.value();
    return {};
}

bool is_element(pugi::xml_node node, Ns ns, std::string_view local) {
    return node.type() == pugi::node_element && local_name(node.name()) == local &&
           ns_uri_is(ns, namespace_uri(node, node.name()));
}

std::vector<Relationship> relationships(const XmlTree& tree) {
    std::vector<Relationship> out;
    for_each_node(tree.root().parent(), [&](pugi::xml_node n) {
        // Other elements are descended into, but a Relationship's own children are not visited.
        if (!is_element(n, Ns::Relationships, "Relationship")) return n.type() == pugi::node_element;
        Relationship r{n,
                       n.attribute("Id").value(),
                       n.attribute("Type").value(),
                       n.attribute("Target").value(),
                       n.attribute("TargetMode").value(),
                       static_cast<bool>(n.attribute("Target"))};
        out.push_back(std::move(r));
        return false;
    });
    return out;
}

std::string cut_out(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& cuts) {
    std::string out;
    std::size_t copied = 0;
    for (const auto& [a, b] : cuts) {
        // A cut that starts before the end of the previous cut is skipped: cuts (2,5) and (3,4) on
        // "abcdefg" give "abfg".
        if (a < copied) continue;
        out.append(text.substr(copied, a - copied));
        copied = b;
    }
    out.append(text.substr(copied));
    return out;
}

std::string element_text(pugi::xml_node element) {
    std::string out;
    for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    return out;
}

bool plain_text(pugi::xml_node element) {
    for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling())
        if (n.type() != pugi::node_pcdata) return false;
    return true;
}

ElementIndex::ElementIndex(const XmlTree& tree) : tree_(&tree) {
    for_each_node(tree.root().parent(), [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) return false;
        starts_.emplace_back(tree.start(n), n);
        // The starts are pushed in document order, so they ascend, which upper_bound needs.
        return true;
    });
}

pugi::xml_node ElementIndex::element_at(std::size_t at) const {
    // The last element that starts at or before `at`, or the nearest of its ancestors that has not
    // ended there: elements nest, so the one that holds `at` is among them.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), at,
                               [](std::size_t a, const auto& entry) { return a < entry.first; });
    if (it == starts_.begin()) return {};
    pugi::xml_node n = std::prev(it)->second;
    while (n.type() == pugi::node_element && tree_->end(n) <= at) n = n.parent();
    return n.type() == pugi::node_element ? n : pugi::xml_node();
}

Result<pugi::xml_node> PartTrees::element_at(std::size_t part, std::size_t at) {
    auto found = trees_.find(part);
    if (found == trees_.end()) {
        auto tree = XmlTree::parse(road_.parts.at(part), road_.names[part]);
        // A refused part is not stored, so a later call parses it again.
        if (!tree) return std::unexpected(std::move(tree.error()));
        // Parsed sits behind a pointer, so the tree address held by its index stays fixed.
        found = trees_.emplace(part, std::make_unique<Parsed>(std::move(*tree))).first;
    }
    return found->second->index.element_at(at);
}

}  // namespace quorl::office

namespace quorl {

std::string content_text(std::string_view content) {
    if (content.find('<') == std::string_view::npos) return unescape(content);
    // Wrapping the content in one element lets a fragment of several nodes parse as a document.
    const std::string wrapped = "<x>" + std::string(content) + "</x>";
    const auto tree = office::XmlTree::parse(wrapped, "");
    if (!tree) return unescape(content);
    // Text alone is unescaped from its raw bytes; otherwise the decoded text and CDATA children of
    // the wrapper are joined, and the text of nested elements is left out.
    return office::plain_text(tree->root()) ? unescape(content) : office::element_text(tree->root());
}

}  // namespace quorl
