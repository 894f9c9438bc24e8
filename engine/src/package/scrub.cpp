// The privacy scrub: document properties emptied, dates fixed, author identities removed, one part
// at a time. The part is read with the XML parser and rewritten at the byte ranges of the elements'
// contents and the attributes' values it changes; every other byte stays.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package_internal.h"
#include "quorl/package_road.h"
#include "quorl/xml_escape.h"
#include "xml_tree.h"

namespace quorl::office {

namespace {

bool contains_ci(std::string_view text, std::string_view word) {
    const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// The password of a connection string (Password=…, Pwd=…, also Jet's "Database Password"), its
// value emptied: as the value runs to the next ";" or the end of the attribute, or stands quoted
// (with the quotation marks the attribute's own quote leaves free, or their references). `value`
// is an attribute's raw value.
std::string empty_passwords(std::string_view value) {
    if (!contains_ci(value, "pwd") && !contains_ci(value, "password")) return std::string(value);
    static LazyRegex P;
    const Regex& p =
        rx(P, R"re((?i)\b(password|pwd)(\s*=\s*)(&quot;.*?&quot;|&apos;.*?&apos;|"[^"]*"|'[^']*'|[^;"']*))re");
    return replace_all(value, p, [&](const Captures& caps, std::string& o) {
        o += group_text(value, caps, 1);
        o += group_text(value, caps, 2);
    });
}

// The user name of a file path in a user's home folder (C:\Users\<name>\…, /Users/<name>/…,
// /home/<name>/…, …\Documents and Settings\<name>\…), written as a path starts: at the start of the
// value, after a quotation mark, white space, "file:" or "..", or after a drive letter (also inside
// a relative path: ../../C:/Users/<name>/…).
std::string neutral_user(std::string_view text) {
    if (!contains_ci(text, "users") && !contains_ci(text, "home") && !contains_ci(text, "documents and settings"))
        return std::string(text);
    static LazyRegex U;
    const Regex& u = rx(
        U,
        R"re((?i)((?:(?:^|[^a-z0-9])[a-z]:|^|["'\s(>]|\.\.|file:/*(?:localhost)?)[\\/]+(?:users|home|documents and settings)[\\/]+)([^\\/"'<>|?*]+))re");
    return replace_all(text, u, [&](const Captures& caps, std::string& o) {
        o += group_text(text, caps, 1);
        o += "user";
    });
}

// The rewrites of one part: byte ranges of its text and what goes in their place.
class Splices {
public:
    explicit Splices(const XmlTree& tree) : tree_(tree) {}

    // An element's content replaced by `text` (already escaped); a self-closing element stays.
    void content(pugi::xml_node element, std::string text) {
        const auto range = tree_.content(element);
        if (tree_.end(element) == range.first) return;
        add(range, std::move(text));
    }
    // An element's text rewritten by fn (over its raw bytes when it holds text alone, else over its
    // decoded text, written back escaped and whole when fn changed it).
    template <class Fn>
    void content_text(pugi::xml_node element, Fn&& fn) {
        const auto range = tree_.content(element);
        const bool plain = plain_text(element);
        const std::string text = plain ? std::string(tree_.source().substr(range.first, range.second - range.first))
                                       : xml::escape_keep_refs(element_text(element));
        std::string written = fn(std::string_view(text));
        if (written != text) add(range, std::move(written));
    }
    // An attribute written name="value" with the new raw value, in its own quote (blanks around
    // "=" dropped).
    void attribute(pugi::xml_attribute a, std::string_view value) {
        const auto [from, to] = tree_.value_range(a);
        const char quote = tree_.source()[to];
        std::size_t after_name = tree_.source().rfind('=', from);
        while (after_name > 0 && std::strchr(" \t\r\n", tree_.source()[after_name - 1])) --after_name;
        add({after_name, to + 1}, "=" + std::string(1, quote) + std::string(value) + std::string(1, quote));
    }
    // An attribute's raw value replaced, every other byte kept.
    void value(pugi::xml_attribute a, std::string text) {
        const auto range = tree_.value_range(a);
        if (tree_.source().substr(range.first, range.second - range.first) != text) add(range, std::move(text));
    }
    std::string_view raw(pugi::xml_attribute a) const {
        const auto [from, to] = tree_.value_range(a);
        return tree_.source().substr(from, to - from);
    }

    std::string apply() {
        std::sort(splices_.begin(), splices_.end());
        std::string out;
        std::size_t copied = 0;
        const std::string_view xml = tree_.source();
        for (const auto& [range, text] : splices_) {
            if (range.first < copied) continue;
            out.append(xml.substr(copied, range.first - copied));
            out += text;
            copied = range.second;
        }
        out.append(xml.substr(copied));
        return out;
    }

private:
    void add(std::pair<std::size_t, std::size_t> range, std::string text) {
        splices_.emplace_back(range, std::move(text));
    }
    const XmlTree& tree_;
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>> splices_;
};

bool one_of(std::string_view local, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), local) != names.end();
}

// Document properties: the descriptive ones emptied, the dates set to the fixed date. The elements
// are named with the prefixes the part binds to their namespaces.
void scrub_core(const XmlTree& tree, Splices& out) {
    const PartNs ns(tree.source());
    const NsNames d = ns.names(Ns::DublinCore), c = ns.names(Ns::CoreProperties), t = ns.names(Ns::DublinCoreTerms),
                  e = ns.names(Ns::ExtendedProperties);
    for_each_node(tree.root().parent(), [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) return false;
        const std::string_view local = local_name(n.name());
        const bool emptied =
            (is_element(n, d, local) && one_of(local, {"creator", "title", "subject", "description"})) ||
            (is_element(n, c, local) && one_of(local, {"lastModifiedBy", "keywords", "category", "contentStatus"})) ||
            (is_element(n, e, local) && one_of(local, {"Manager", "Company", "Template", "HyperlinkBase"}));
        const bool dated =
            (is_element(n, t, local) && one_of(local, {"created", "modified"})) || is_element(n, c, "lastPrinted");
        if (emptied) out.content(n, "");
        else if (dated) out.content(n, std::string(kScrubDate));
        return !emptied && !dated;
    });
}

// Every other part: identities of revisions, comments and people, comment authors, passwords of
// data connections and user names in file paths.
void scrub_other(std::string_view name, const XmlTree& tree, Splices& out) {
    const PartNs ns(tree.source());
    const NsNames w = ns.names(Ns::Word), w15 = ns.names(Ns::Word2012), x = ns.names(Ns::Spreadsheet);
    const bool workbook_authors =
        name.starts_with("xl/comments") || name.starts_with("xl/threadedComments") || name.starts_with("xl/persons");
    const bool people =
        name.starts_with("ppt/commentAuthors") || name.starts_with("ppt/authors") || name.starts_with("xl/persons");
    const bool connections = name == "xl/connections.xml" || name == "word/settings.xml";
    const auto in = [](const NsNames& names, std::string_view qname, std::string_view local) {
        const std::size_t colon = qname.find(':');
        const std::string prefix(colon == std::string_view::npos ? "" : qname.substr(0, colon + 1));
        return colon != std::string_view::npos && local_name(qname) == local &&
               std::find(names.prefixes.begin(), names.prefixes.end(), prefix) != names.prefixes.end();
    };
    for_each_node(tree.root().parent(), [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) return false;
        for (pugi::xml_attribute a : n.attributes()) {
            const std::string_view qname = a.name(), local = local_name(qname);
            if (in(w, qname, "date")) out.attribute(a, kScrubDate);
            else if (in(w, qname, "author") || in(w, qname, "initials") || in(w15, qname, "userId") ||
                     in(w15, qname, "providerId"))
                out.attribute(a, "");
            else if (people && one_of(local, {"name", "initials", "userId", "displayName", "providerId"}))
                out.attribute(a, "");
            else out.value(a, neutral_user(connections ? empty_passwords(out.raw(a)) : std::string(out.raw(a))));
        }
        if (workbook_authors && is_element(n, x, "author")) {
            out.content(n, "");
            return false;
        }
        const std::string_view local = local_name(n.name());
        if (local == "instrText") {
            out.content_text(n, [](std::string_view text) { return neutral_user(text); });
            return false;
        }
        return true;
    });
}

}  // namespace

std::string scrub_part(std::string_view name, std::string_view xml) {
    // A part the parser cannot read (markup that is not XML, such as an HTML chunk; the copy refuses
    // XML parts it cannot read) is left as it is.
    const auto tree = XmlTree::parse(xml, name);
    if (!tree) return std::string(xml);
    Splices out(*tree);
    if (name == "docProps/core.xml" || name == "docProps/app.xml") scrub_core(*tree, out);
    else if (name == "docProps/custom.xml") {
        const NsNames v = PartNs(xml).names(Ns::PropertyTypes);
        for_each_node(tree->root().parent(), [&](pugi::xml_node n) {
            const bool text = is_element(n, v, "lpwstr") || is_element(n, v, "lpstr") || is_element(n, v, "bstr");
            if (text) out.content(n, "");
            return !text && n.type() == pugi::node_element;
        });
    } else {
        scrub_other(name, *tree, out);
    }
    // An external workbook link keeps the other workbook's path and cells: user names go all through.
    if (name.starts_with("xl/externalLinks/")) return neutral_user(out.apply());
    return out.apply();
}

}  // namespace quorl::office
