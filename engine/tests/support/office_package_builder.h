// Test support for Office packages built part by part: one part written in three namespace styles
// (the usual prefixes, "ns0:"-style prefixes, a default namespace), packages that start from the
// minimal packages of our own writer, and the checks every masked copy gets (well-formed parts,
// elements in a namespace, planted values gone).
#pragma once

#include <libxml/parser.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "package/package_internal.h"
#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "quorl/office.h"
#include "quorl/ooxml.h"
#include "well_formed.h"

namespace quorl::office_test {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Writing one part in three styles

// The namespace of each prefix the fixtures write.
inline const std::map<std::string, std::string, std::less<>> kUris = {
    {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"x", "http://schemas.openxmlformats.org/spreadsheetml/2006/main"},
    {"pr", "http://schemas.openxmlformats.org/package/2006/relationships"},
    {"ct", "http://schemas.openxmlformats.org/package/2006/content-types"},
    {"cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"dcterms", "http://purl.org/dc/terms/"},
    {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
    {"pic", "http://schemas.openxmlformats.org/drawingml/2006/picture"},
    {"dgm", "http://schemas.openxmlformats.org/drawingml/2006/diagram"},
    {"dsp", "http://schemas.microsoft.com/office/drawing/2008/diagram"},
    {"ds", "http://schemas.openxmlformats.org/officeDocument/2006/customXml"},
    {"d", "urn:example:contract"},
    {"c", "http://schemas.openxmlformats.org/drawingml/2006/chart"},
    {"cx", "http://schemas.microsoft.com/office/drawing/2014/chartex"},
    {"cdr", "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing"},
    {"xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"},
    {"tc", "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments"},
    {"v", "urn:schemas-microsoft-com:vml"},
    {"o", "urn:schemas-microsoft-com:office:office"},
    {"ep", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"},
    {"vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"},
};

enum class Style { Prefixed, Ns0, Default };
inline const char* style_name(Style s) {
    return s == Style::Prefixed ? "prefixed" : s == Style::Ns0 ? "ns0" : "default";
}

// The part `xml`, written with the prefixes of kUris and "{ns}" where the root's declarations go,
// in `style`: as written; every prefix renamed ns0, ns1, ... in order of first use; or the elements
// of `main` without a prefix under a default namespace (its attributes keep their prefix, which
// stays declared, as attributes have no default namespace).
inline std::string restyle(const std::string& xml, Style style, const std::string& main) {
    std::vector<std::string> used;
    std::map<std::string, std::string> renamed;
    const auto rename = [&](const std::string& prefix, bool element) -> std::string {
        if (prefix == "xml" || prefix == "xmlns" || !kUris.count(prefix)) return prefix;
        if (std::find(used.begin(), used.end(), prefix) == used.end()) used.push_back(prefix);
        if (style == Style::Ns0) {
            auto [it, fresh] = renamed.emplace(prefix, "");
            if (fresh) it->second = "ns" + std::to_string(renamed.size() - 1);
            return it->second;
        }
        if (style == Style::Default && element && prefix == main) return "";
        return prefix;
    };
    std::string out;
    bool in_tag = false;
    char quote = 0;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        const char c = xml[i];
        if (in_tag && quote) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (in_tag && (c == '"' || c == '\'')) {
            quote = c;
            out += c;
            continue;
        }
        if (in_tag && c == '>') in_tag = false;
        // A name starts after "<", "</" or white space inside a tag.
        const bool element = c == '<' && i + 1 < xml.size() && xml[i + 1] != '?' && xml[i + 1] != '!';
        const bool attribute = in_tag && std::isspace(static_cast<unsigned char>(c));
        out += c;
        if (!element && !attribute) continue;
        if (element) {
            in_tag = true;
            if (xml[i + 1] == '/') out += xml[++i];
        }
        std::size_t end = i + 1;
        while (end < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[end])) || xml[end] == '_')) ++end;
        if (end < xml.size() && xml[end] == ':' && end > i + 1) {
            const std::string renamed_prefix = rename(xml.substr(i + 1, end - i - 1), element);
            out += renamed_prefix.empty() ? "" : renamed_prefix + ":";
            i = end;
        }
    }
    std::string decls;
    for (const std::string& p : used) {
        if (style == Style::Default && p == main) decls += " xmlns=\"" + kUris.at(p) + "\"";
        decls += " xmlns:" + (style == Style::Ns0 ? renamed.at(p) : p) + "=\"" + kUris.at(p) + "\"";
    }
    const std::size_t slot = out.find("{ns}");
    if (slot != std::string::npos) out.replace(slot, 4, decls);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Packages

using Parts = std::vector<std::pair<std::string, std::string>>;

inline Parts entries_of(const std::string& zip) {
    auto entries = office::read_zip(zip);
    EXPECT_TRUE(entries.has_value()) << (entries ? "" : entries.error().full());
    Parts out;
    if (entries)
        for (std::size_t i = 0; i < entries->names.size(); ++i) out.emplace_back(entries->names[i], entries->data[i]);
    return out;
}

// A package under construction: a minimal one of our own writer, parts set or added, relationships
// and content types added to what is there.
struct Package {
    Parts parts;

    std::string* find(std::string_view name) {
        for (auto& [n, xml] : parts)
            if (n == name) return &xml;
        return nullptr;
    }
    void set(const std::string& name, std::string xml) {
        if (std::string* old = find(name)) *old = std::move(xml);
        else parts.emplace_back(name, std::move(xml));
    }
    // A relationship of `source`'s relationships part ("" for the package's own).
    void relate(const std::string& source, const std::string& id, const std::string& type, const std::string& target,
                bool external = false) {
        const std::size_t slash = source.rfind('/');
        const std::string rels = source.empty()
                                     ? "_rels/.rels"
                                     : source.substr(0, slash + 1) + "_rels/" + source.substr(slash + 1) + ".rels";
        if (!find(rels))
            set(rels, R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns=")" + kUris.at("pr") +
                          R"("></Relationships>)");
        std::string& xml = *find(rels);
        xml.insert(xml.rfind("</"),
                   R"(<Relationship Id=")" + id +
                       R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" + type +
                       R"(" Target=")" + target + "\"" + (external ? R"( TargetMode="External")" : "") + "/>");
    }
    void content_type(const std::string& part, const std::string& type) {
        std::string& xml = *find("[Content_Types].xml");
        xml.insert(xml.rfind("</"), R"(<Override PartName="/)" + part + R"(" ContentType=")" + type + "\"/>");
    }
    std::string zip() const { return *zip::zip_parts(parts); }
};

inline Package base(FileKind kind) {
    Result<std::string> bytes;
    if (kind == FileKind::Word) bytes = legacy::build_docx({legacy::Para{"正文"}});
    else if (kind == FileKind::PowerPoint) bytes = legacy::build_pptx({{"标题"}});
    else bytes = legacy::build_xlsx({{"表一", {{legacy::CellVal{std::string("表头")}}}}});
    EXPECT_TRUE(bytes.has_value());
    return Package{entries_of(*bytes)};
}

struct Planted {
    std::string value;
    Kind kind;
    bool in_text = true;  // shown in the document text (false: only in a link, a property, ...)
};

inline const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// ---------------------------------------------------------------------------------------------
// Checks

using test_xml::well_formed;

// Every element of the part is in a namespace: an element written without its part's prefix would
// be in none, and office programs would not see it.
inline bool every_element_namespaced(const std::string& xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return false;
    bool ok = true;
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            if (!node->ns) ok = false;
            walk(node->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return ok;
}

inline std::string percent_encoded(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (c < 0x80 && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A span for every place of every planted value in the text.
inline std::vector<Span> spans_of(const std::string& text, const std::vector<Planted>& planted) {
    const CharText ct(text);
    std::vector<Span> spans;
    for (const Planted& p : planted)
        for (std::size_t at = text.find(p.value); at != std::string::npos; at = text.find(p.value, at + 1))
            spans.push_back(Span{ct.ch(at), ct.ch(at + p.value.size()), p.kind});
    return spans;
}

}  // namespace quorl::office_test
