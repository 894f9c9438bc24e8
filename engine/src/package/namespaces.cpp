// Namespaces of part XML: which prefixes a part binds to the namespaces the package road reads,
// the namespace of its root element, and patterns built from those prefixes.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "package_internal.h"

namespace quorl::office {

namespace {

// One row per Ns value. An empty conventional prefix stands for unprefixed names, so the default
// prefix set of that namespace matches elements written without one.
struct NsInfo {
    std::string_view conventional;  // the prefix files usually give it, colon included
    std::string_view uris[2];       // transitional and strict forms (strict may be empty)
};

// Rows are indexed by the enum's underlying value, so the table must list namespaces in exactly
// the order of Ns's enumerators. The static_assert below only catches a wrong count, not a
// reordering.
const NsInfo& info(Ns ns) {
    static const NsInfo table[] = {
        {"w:",
         {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
          "http://purl.oclc.org/ooxml/wordprocessingml/main"}},
        {"w15:", {"http://schemas.microsoft.com/office/word/2012/wordml", ""}},
        {"a:", {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"}},
        {"p:",
         {"http://schemas.openxmlformats.org/presentationml/2006/main",
          "http://purl.oclc.org/ooxml/presentationml/main"}},
        {"p188:", {"http://schemas.microsoft.com/office/powerpoint/2018/8/main", ""}},
        {"dgm:",
         {"http://schemas.openxmlformats.org/drawingml/2006/diagram", "http://purl.oclc.org/ooxml/drawingml/diagram"}},
        {"dsp:", {"http://schemas.microsoft.com/office/drawing/2008/diagram", ""}},
        {"",
         {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
          "http://purl.oclc.org/ooxml/spreadsheetml/main"}},
        {"", {"http://schemas.openxmlformats.org/package/2006/relationships", ""}},
        {"", {"http://schemas.openxmlformats.org/package/2006/content-types", ""}},
        {"cp:", {"http://schemas.openxmlformats.org/package/2006/metadata/core-properties", ""}},
        {"dc:", {"http://purl.org/dc/elements/1.1/", ""}},
        {"dcterms:", {"http://purl.org/dc/terms/", ""}},
        {"",
         {"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
          "http://purl.oclc.org/ooxml/officeDocument/extendedProperties"}},
        {"vt:",
         {"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
          "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes"}},
        {"c:",
         {"http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart"}},
        {"cx:", {"http://schemas.microsoft.com/office/drawing/2014/chartex", ""}},
        {"xdr:",
         {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
          "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"}},
        {"cdr:",
         {"http://schemas.openxmlformats.org/drawingml/2006/chartDrawing",
          "http://purl.oclc.org/ooxml/drawingml/chartDrawing"}},
        {"", {"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments", ""}},
        {"v:", {"urn:schemas-microsoft-com:vml", ""}},
    };
    static_assert(std::size(table) == static_cast<std::size_t>(Ns::Vml) + 1);
    return table[static_cast<std::size_t>(ns)];
}

// A URI names ns if it equals the transitional form, or the strict form when the row has one. The
// empty check keeps an empty uri (xmlns="") from matching rows that have no strict form.
bool names_uri(Ns ns, std::string_view uri) {
    const NsInfo& i = info(ns);
    return uri == i.uris[0] || (!i.uris[1].empty() && uri == i.uris[1]);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A prefix as XML allows it: a letter, "_" or a non-ASCII character first, then also digits, "."
// and "-". Anything else is no declaration we take (and could not stand in a pattern unquoted).
bool valid_prefix(std::string_view p) {
    // An empty prefix from xmlns:="..." is refused, so only the bare xmlns form yields the default
    // ("") entry.
    if (p.empty()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        // Bytes at or above 0x80 are accepted as any part of a UTF-8 sequence, without checking
        // the sequence itself.
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '.' || c == '-';
        // For example "w15" and "_x.y-1" pass, while "1w" and "-x" fail on their first character.
        if (!(letter || (i > 0 && other))) return false;
    }
    return true;
}

// The namespace declarations in `text`, in order: xmlns="uri" gives ("", uri), xmlns:p="uri" gives
// (p, uri). Either quote; white space around "=".
std::vector<std::pair<std::string, std::string>> declarations(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    constexpr std::string_view key = "xmlns";
    // The search resumes just past each "xmlns" hit. A hit that is no declaration is skipped by
    // the checks below rather than ending the scan.
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + key.size())) {
        // Requiring white space before the key rejects names that merely end in xmlns. A hit at
        // the very start of text is never taken.
        if (at == 0 || !is_space(text[at - 1])) continue;
        std::size_t i = at + key.size();
        std::string_view prefix;
        if (i < text.size() && text[i] == ':') {
            const std::size_t start = ++i;
            while (i < text.size() && !is_space(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
            prefix = text.substr(start, i - start);
            if (!valid_prefix(prefix)) continue;
        }
        while (i < text.size() && is_space(text[i])) ++i;
        // A key not followed by "=", for example xmlns appearing in text, is skipped.
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;
        const std::size_t close = text.find(text[i], i + 1);
        // The value ends at the next quote of the same kind. An unclosed value stops the scan but
        // keeps the declarations found before it.
        if (close == std::string_view::npos) break;
        out.emplace_back(std::string(prefix), std::string(text.substr(i + 1, close - i - 1)));
    }
    return out;
}

// A prefix (colon included, or empty) as pattern text: "." and "-" are the only characters of a
// valid prefix that a pattern reads as syntax.
std::string quote(std::string_view prefix) {
    // For example "w.x-y:" becomes "w[.]x[-]y:"; letters, digits and the colon pass through
    // unchanged.
    std::string out;
    for (char c : prefix) {
        if (c == '.' || c == '-') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Returns the index of the '>' closing the tag that starts at lt, skipping any '>' inside a quoted
// attribute value. Returns npos if the text ends first, including inside an unclosed quote.
std::size_t tag_end(std::string_view xml, std::size_t lt) {
    char quote = 0;
    for (std::size_t i = lt + 1; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Returns the offset just past whichever closer occurs latest in text, or 0 when none occurs. For
// closers "</a>" and "</b>" in "<a></a><b></b>", rfind puts </b> at 10, so end is 14.
std::size_t last_closer_end(std::string_view text, const std::vector<std::string>& closers) {
    std::size_t end = 0;
    for (std::string_view c : closers) {
        const std::size_t at = text.rfind(c);
        if (at != std::string_view::npos) end = std::max(end, at + c.size());
    }
    return end;
}

// A single prefix is returned bare; several become a non-capturing alternation, so {"w:", "ns0:"}
// gives (?:w:|ns0:). With no prefixes the result is "(?:)", which matches the empty string.
std::string NsNames::re() const {
    if (prefixes.size() == 1) return quote(prefixes.front());
    std::string out = "(?:";
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        if (i) out += '|';
        out += quote(prefixes[i]);
    }
    return out + ")";
}

// Gives one literal tag per prefix. For example, before "<" and after "t>" with prefixes w: and
// ns0: give <w:t> and <ns0:t>.
std::vector<std::string> NsNames::tags(std::string_view before, std::string_view after) const {
    std::vector<std::string> out;
    for (const std::string& p : prefixes) out.push_back(std::string(before) + p + std::string(after));
    return out;
}

// This is a plain substring search, so "<w:t" with an empty after also finds "<w:tab".
bool NsNames::contains(std::string_view text, std::string_view before, std::string_view after) const {
    for (const std::string& tag : tags(before, after))
        if (text.find(tag) != std::string_view::npos) return true;
    return false;
}

// decls_ holds every declaration anywhere in the part, not only the root's, so names() also takes
// prefixes bound on inner elements.
PartNs::PartNs(std::string_view xml) : decls_(declarations(xml)) {
    // The root element: the first start tag after the declaration, comments, processing
    // instructions and a document type.
    std::size_t lt = xml.find('<');
    while (lt != std::string_view::npos && lt + 1 < xml.size()) {
        std::size_t skip_to;
        if (xml.substr(lt, 4) == "<!--") skip_to = xml.find("-->", lt + 4);
        else if (xml[lt + 1] == '?') skip_to = xml.find("?>", lt + 2);
        else if (xml[lt + 1] == '!') skip_to = xml.find('>', lt + 2);
        else break;
        // An unterminated comment or instruction leaves lt at npos, so the part gets no root URI
        // and root_ns returns nothing.
        lt = skip_to == std::string_view::npos ? skip_to : xml.find('<', skip_to);
    }
    if (lt == std::string_view::npos || lt + 1 >= xml.size()) return;
    const std::size_t end = tag_end(xml, lt);
    if (end == std::string_view::npos) return;
    const std::string_view tag = xml.substr(lt, end - lt);
    // The name runs from just after '<' to the first space or '/'. For example "<w:document
    // xmlns:w=..." gives prefix "w", root_prefix_ "w:" and root_local_ "document".
    std::size_t name_end = 1;
    while (name_end < tag.size() && !is_space(tag[name_end]) && tag[name_end] != '/') ++name_end;
    const std::string_view name = tag.substr(1, name_end - 1);
    const std::size_t colon = name.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    root_prefix_ = colon == std::string_view::npos ? std::string() : std::string(prefix) + ":";
    root_local_ = colon == std::string_view::npos ? std::string(name) : std::string(name.substr(colon + 1));
    // Only the root tag's own declarations are searched for its prefix, and an unprefixed root
    // takes the xmlns="..." default. If none matches, root_uri_ stays unset.
    for (const auto& [p, uri] : declarations(tag))
        if (p == prefix) root_uri_ = uri;  // a repeated declaration is ill-formed; the last one counts
}

bool ns_uri_is(Ns ns, std::string_view uri) { return names_uri(ns, uri); }

NsNames ns_conventional(Ns ns) { return NsNames{{std::string(info(ns).conventional)}}; }

// Starts from the conventional prefix, even when the part never declares it, then adds each prefix
// the part binds to ns's URIs without repeats. For example xmlns:ns0 with the wordprocessingml URI
// yields {"w:", "ns0:"}, and a default declaration adds "" so unprefixed names match too.
NsNames PartNs::names(Ns ns) const {
    NsNames out = ns_conventional(ns);
    for (const auto& [p, uri] : decls_) {
        if (!names_uri(ns, uri)) continue;
        std::string prefix = p.empty() ? std::string() : p + ":";
        if (std::find(out.prefixes.begin(), out.prefixes.end(), prefix) == out.prefixes.end())
            out.prefixes.push_back(std::move(prefix));
    }
    return out;
}

// Returns the first entry of main, in the caller's order, whose URIs include the root's URI.
std::optional<Ns> PartNs::root_ns(std::initializer_list<Ns> main) const {
    if (!root_uri_) return std::nullopt;
    for (Ns ns : main)
        if (names_uri(ns, *root_uri_)) return ns;
    return std::nullopt;
}

// Fails with a message naming the part when the root's namespace is none of main. Otherwise it
// returns the prefixes of that namespace as used in this part.
Result<NsNames> main_names(const PartNs& ns, std::initializer_list<Ns> main, std::string_view part_name) {
    const auto root = ns.root_ns(main);
    if (!root)
        return fail(std::string(part_name) +
                    " 的 XML 命名空间无法识别，无法读取其中的文字（文件可能已损坏，或不是标准的 Office 文件）");
    return ns.names(*root);
}

// Replaces each placeholder {k} whose k is a slot's key with that slot's prefix pattern. Braces
// with an unknown key, or without '}' two characters on, are copied literally. For example
// "<{w}t>" with w bound to {w:, ns0:} becomes <(?:w:|ns0:)t>.
std::shared_ptr<const Regex> ns_rx(std::string_view pattern, std::initializer_list<NsSlot> slots) {
    std::string text;
    text.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}') {
            const auto slot =
                std::find_if(slots.begin(), slots.end(), [&](const NsSlot& s) { return s.key == pattern[i + 1]; });
            if (slot != slots.end()) {
                text += slot->names->re();
                i += 2;
                continue;
            }
        }
        text += pattern[i];
    }

    // Standard files share a handful of prefix sets; a crafted file can make any number of them.
    constexpr std::size_t kCached = 256;
    static std::mutex lock;
    // The map is allocated and never freed, so it is not destroyed at exit.
    static auto* cache = new std::map<std::string, std::shared_ptr<const Regex>, std::less<>>;
    {
        std::lock_guard guard(lock);
        if (auto it = cache->find(text); it != cache->end()) return it->second;
    }
    // The lock is not held while compiling, so two threads may compile the same text. emplace
    // keeps the first entry, and the later thread returns its own compiled copy.
    RegexOptions options;
    options.fail_closed = true;
    auto compiled = Regex::compile(text, options);
    // The pattern text comes from the program's own patterns and prefixes that passed valid_prefix
    // and quote, so a failure to compile panics instead of returning an error.
    if (!compiled) panic("bad regex: " + compiled.error().message());
    auto shared = std::make_shared<const Regex>(std::move(*compiled));
    std::lock_guard guard(lock);
    if (cache->size() < kCached) cache->emplace(std::move(text), shared);
    return shared;
}

}  // namespace quorl::office
