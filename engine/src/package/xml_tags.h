// A walk over the tags of a part's XML text, for the readers and writers that must know which
// element a piece of text or an attribute belongs to. No tree is built and well-formedness is not
// checked: the walk finds each tag's extent (quote-aware, so a ">" inside an attribute value does
// not end the tag), and skips comments and processing instructions. Markup that could hide text
// from the walk is refused instead of skipped: a CDATA section, a document type declaration (whose
// entities could stand for text), and a tag without its ">".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "package_internal.h"
#include "quorl/error.h"

namespace quorl::office {

struct XmlTag {
    enum Kind : std::uint8_t { Open, Close, Empty };
    Kind kind = Open;
    std::string_view name;  // the qualified name as written
    std::size_t start = 0;  // the "<"
    std::size_t end = 0;    // after the ">"
    std::size_t attrs = 0;  // the attribute text: [attrs, attrs_end)
    std::size_t attrs_end = 0;

    // The local name: the name without its prefix.
    std::string_view local() const {
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
    // The prefix with its colon ("c:"), empty for an unprefixed name.
    std::string_view prefix() const {
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
    }
    bool is(std::string_view prefix, std::string_view local_name) const {
        return name.size() == prefix.size() + local_name.size() && name.starts_with(prefix) &&
               name.ends_with(local_name);
    }
    // Whether the tag's element is `local_name` of a namespace the part writes with `ns`.
    bool is(const NsNames& ns, std::string_view local_name) const {
        if (local() != local_name) return false;
        return in(ns);
    }
    // Whether the tag's prefix is one of `ns`.
    bool in(const NsNames& ns) const {
        const std::string_view p = prefix();
        return std::find(ns.prefixes.begin(), ns.prefixes.end(), p) != ns.prefixes.end();
    }
};

inline bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Calls fn(const XmlTag&) for every tag of `xml` in order; fn returns false to stop. Errors name the
// part: "{part} 中有无法读取的 CDATA 段", "{part} 中有文档类型声明，无法安全读取",
// "{part} 的标记不完整".
template <class Fn>
Result<void> for_each_tag(std::string_view xml, std::string_view part, Fn&& fn) {
    std::size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("<?") || rest.starts_with("<!--")) {
            const std::string_view close = rest.starts_with("<?") ? "?>" : "-->";
            const std::size_t end = xml.find(close, at + 2);
            if (end == std::string_view::npos) return fail(std::string(part) + " 的标记不完整");
            at = end + close.size();
            continue;
        }
        if (rest.starts_with("<![CDATA[")) return fail(std::string(part) + " 中有无法读取的 CDATA 段");
        if (rest.starts_with("<!")) return fail(std::string(part) + " 中有文档类型声明，无法安全读取");
        XmlTag tag;
        tag.start = at;
        std::size_t i = at + 1;
        if (i < xml.size() && xml[i] == '/') {
            tag.kind = XmlTag::Close;
            ++i;
        }
        const std::size_t name_start = i;
        while (i < xml.size() && !xml_space(xml[i]) && xml[i] != '>' && xml[i] != '/') ++i;
        tag.name = xml.substr(name_start, i - name_start);
        tag.attrs = i;
        i = tag_end(xml, at);
        if (i == std::string_view::npos) return fail(std::string(part) + " 的标记不完整");
        tag.end = i + 1;
        tag.attrs_end = i;
        if (tag.kind != XmlTag::Close && i > tag.attrs && xml[i - 1] == '/') {
            tag.kind = XmlTag::Empty;
            tag.attrs_end = i - 1;
        }
        at = tag.end;
        if (!fn(static_cast<const XmlTag&>(tag))) break;
    }
    return {};
}

// The raw value of attribute `name` (qualified, exact) of a tag: the byte range between its quotes.
inline std::optional<std::pair<std::size_t, std::size_t>> attribute(std::string_view xml, const XmlTag& tag,
                                                                    std::string_view name) {
    std::size_t i = tag.attrs;
    while (i < tag.attrs_end) {
        while (i < tag.attrs_end && xml_space(xml[i])) ++i;
        const std::size_t name_start = i;
        while (i < tag.attrs_end && xml[i] != '=' && !xml_space(xml[i])) ++i;
        const std::string_view found = xml.substr(name_start, i - name_start);
        while (i < tag.attrs_end && xml_space(xml[i])) ++i;
        if (i >= tag.attrs_end || xml[i] != '=') return std::nullopt;
        ++i;
        while (i < tag.attrs_end && xml_space(xml[i])) ++i;
        if (i >= tag.attrs_end || (xml[i] != '"' && xml[i] != '\'')) return std::nullopt;
        const char quote = xml[i];
        const std::size_t value = i + 1;
        const std::size_t close = xml.find(quote, value);
        if (close == std::string_view::npos || close >= tag.attrs_end) return std::nullopt;
        if (found == name) return std::make_pair(value, close);
        i = close + 1;
    }
    return std::nullopt;
}

inline std::string_view attribute_text(std::string_view xml, const XmlTag& tag, std::string_view name) {
    const auto range = attribute(xml, tag, name);
    return range ? xml.substr(range->first, range->second - range->first) : std::string_view();
}

}  // namespace quorl::office
