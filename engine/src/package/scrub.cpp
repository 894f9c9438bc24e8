// The privacy scrub: document properties emptied, dates fixed, author identities removed, one part
// at a time on its XML text.
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>

#include "package_internal.h"
#include "quorl/package_road.h"

namespace quorl::office {

namespace {

// Appends the element <name attributes>content</name> to `o`.
void write_element(std::string& o, std::string_view name, std::string_view attributes, std::string_view content) {
    o += '<';
    o += name;
    o += attributes;
    o += '>';
    o += content;
    o += "</";
    o += name;
    o += '>';
}

// The attribute group of the two property patterns may not end in "/": a self-closing element
// (<dc:title/>, <dc:title />) is already empty, and taking it for a start tag would run on to the
// next closing tag of the list, swallow the elements between and leave a stray end tag behind.
// The elements are named with the prefixes the part binds to their namespaces (slots: d dc, c cp,
// t dcterms, e the extended properties).
std::string scrub_core(std::string_view xml) {
    const PartNs ns(xml);
    const NsNames d = ns.names(Ns::DublinCore), c_ = ns.names(Ns::CoreProperties), t_ = ns.names(Ns::DublinCoreTerms),
                  e = ns.names(Ns::ExtendedProperties);
    const std::initializer_list<NsSlot> slots = {{'d', &d}, {'c', &c_}, {'t', &t_}, {'e', &e}};
    const auto c = ns_rx(
        R"re((?s)<({d}creator|{c}lastModifiedBy|{d}title|{d}subject|{c}keywords|{d}description|{c}category|{c}contentStatus|{e}Manager|{e}Company|{e}Template|{e}HyperlinkBase)(\s(?:[^>]*[^>/])?)?>.*?</(?:{d}creator|{c}lastModifiedBy|{d}title|{d}subject|{c}keywords|{d}description|{c}category|{c}contentStatus|{e}Manager|{e}Company|{e}Template|{e}HyperlinkBase)>)re",
        slots);
    const auto t = ns_rx(
        R"re((?s)<({t}created|{t}modified|{c}lastPrinted)(\s(?:[^>]*[^>/])?)?>.*?</(?:{t}created|{t}modified|{c}lastPrinted)>)re",
        slots);
    const auto closers = [](std::initializer_list<std::pair<const NsNames*, std::string_view>> names) {
        std::vector<std::string> out;
        for (const auto& [ns, local] : names)
            for (std::string& tag : ns->tags("</", std::string(local) + ">")) out.push_back(std::move(tag));
        return out;
    };

    const std::size_t c_cut = last_closer_end(xml, closers({{&d, "creator"},
                                                            {&c_, "lastModifiedBy"},
                                                            {&d, "title"},
                                                            {&d, "subject"},
                                                            {&c_, "keywords"},
                                                            {&d, "description"},
                                                            {&c_, "category"},
                                                            {&c_, "contentStatus"},
                                                            {&e, "Manager"},
                                                            {&e, "Company"},
                                                            {&e, "Template"},
                                                            {&e, "HyperlinkBase"}}));
    std::string out = replace_all(
        xml, *c,
        [&](const Captures& caps, std::string& o) {
            write_element(o, group_text(xml, caps, 1), group_text(xml, caps, 2), "");
        },
        c_cut);
    const std::string_view mid = out;
    const std::size_t t_cut =
        last_closer_end(mid, closers({{&t_, "created"}, {&t_, "modified"}, {&c_, "lastPrinted"}}));
    return replace_all(
        mid, *t,
        [&](const Captures& caps, std::string& o) {
            write_element(o, group_text(mid, caps, 1), group_text(mid, caps, 2), kScrubDate);
        },
        t_cut);
}

bool contains_ci(std::string_view text, std::string_view word) {
    const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// Every attribute value of `xml` (either quote) replaced by what fn(raw value, quote) gives.
template <class Fn>
std::string each_attribute_value(std::string_view xml, Fn&& fn) {
    static LazyRegex A;
    const Regex& attr = rx(A, R"re((=\s*)(?:"([^"<]*)"|'([^'<]*)'))re");
    return replace_all(xml, attr, [&](const Captures& caps, std::string& o) {
        const bool single = !caps.get(2);
        const char quote = single ? '\'' : '"';
        o += group_text(xml, caps, 1);
        o += quote;
        o += fn(group_text(xml, caps, single ? 3 : 2), quote);
        o += quote;
    });
}

// The password of a connection string (Password=…, Pwd=…, also Jet's "Database Password"), its
// value emptied: as the value runs to the next ";" or the end of the attribute, or stands quoted
// (with the quotation marks the attribute's own quote leaves free, or their references).
std::string empty_passwords(std::string_view xml) {
    if (!contains_ci(xml, "pwd") && !contains_ci(xml, "password")) return std::string(xml);
    static LazyRegex P;
    const Regex& p =
        rx(P, R"re((?i)\b(password|pwd)(\s*=\s*)(&quot;.*?&quot;|&apos;.*?&apos;|"[^"]*"|'[^']*'|[^;"']*))re");
    return each_attribute_value(xml, [&](std::string_view value, char) {
        return replace_all(value, p, [&](const Captures& caps, std::string& o) {
            o += group_text(value, caps, 1);
            o += group_text(value, caps, 2);
        });
    });
}

// The user name of a file path in a user's home folder (C:\Users\<name>\…, /Users/<name>/…,
// /home/<name>/…, …\Documents and Settings\<name>\…), written as a path starts: at the start of the
// value, after a quotation mark, white space, "file:" or "..", or after a drive letter (also inside
// a relative path: ../../C:/Users/<name>/…).
std::string neutral_user(std::string_view text) {
    static LazyRegex U;
    const Regex& u = rx(
        U,
        R"re((?i)((?:(?:^|[^a-z0-9])[a-z]:|^|["'\s(>]|\.\.|file:/*(?:localhost)?)[\\/]+(?:users|home|documents and settings)[\\/]+)([^\\/"'<>|?*]+))re");
    return replace_all(text, u, [&](const Captures& caps, std::string& o) {
        o += group_text(text, caps, 1);
        o += "user";
    });
}

// User names in the paths of attribute values (link targets, a workbook's saved folder, a template)
// and of field instructions; an external workbook link's part all through.
std::string neutral_users(std::string_view name, std::string_view xml) {
    if (!contains_ci(xml, "users") && !contains_ci(xml, "home") && !contains_ci(xml, "documents and settings"))
        return std::string(xml);
    if (name.starts_with("xl/externalLinks/")) return neutral_user(xml);
    static LazyRegex I;
    const Regex& instr = rx(I, R"re((<(?:[\w.-]+:)?instrText\b[^>]*>)([^<]*)(</(?:[\w.-]+:)?instrText>))re");
    const std::string attrs =
        each_attribute_value(xml, [](std::string_view value, char) { return neutral_user(value); });
    return replace_all(attrs, instr, [&](const Captures& caps, std::string& o) {
        o += group_text(attrs, caps, 1);
        o += neutral_user(group_text(attrs, caps, 2));
        o += group_text(attrs, caps, 3);
    });
}

// The element `name` without content.
void empty_element(std::string_view name, std::string& o) {
    o += '<';
    o += name;
    o += "></";
    o += name;
    o += '>';
}

}  // namespace

std::string scrub_part(std::string_view name, std::string_view xml) {
    if (name == "docProps/core.xml" || name == "docProps/app.xml") return scrub_core(xml);
    const PartNs ns(xml);
    if (name == "docProps/custom.xml") {
        const NsNames v = ns.names(Ns::PropertyTypes);
        const auto custom =
            ns_rx(R"re((?s)<({v}lpwstr|{v}lpstr|{v}bstr)>.*?</(?:{v}lpwstr|{v}lpstr|{v}bstr)>)re", {{'v', &v}});
        std::vector<std::string> closers = v.tags("</", "lpwstr>");
        for (const char* local : {"lpstr>", "bstr>"})
            for (std::string& tag : v.tags("</", local)) closers.push_back(std::move(tag));
        return replace_all(
            xml, *custom, [&](const Captures& caps, std::string& o) { empty_element(group_text(xml, caps, 1), o); },
            last_closer_end(xml, closers));
    }

    static LazyRegex PPT_AUTHOR;
    const NsNames w = ns.names(Ns::Word), w15 = ns.names(Ns::Word2012);
    // Attribute values in either quote; the value is emptied (a date set to the fixed date).
    const auto attr =
        ns_rx(R"re(\b({w}author|{w}initials|{o}userId|{o}providerId|({w})date)\s*=\s*(?:"[^"]*"|'[^']*'))re",
              {{'w', &w}, {'o', &w15}});
    const auto emptied = [](std::string_view text, const Captures& caps, bool date, std::string& o) {
        const std::string_view whole = group_text(text, caps, 0);
        const char quote = whole.back();
        o += group_text(text, caps, 1);
        o += '=';
        o += quote;
        if (date) o += kScrubDate;
        o += quote;
    };
    std::string out = replace_all(
        xml, *attr, [&](const Captures& caps, std::string& o) { emptied(xml, caps, caps.get(2).has_value(), o); });
    if (name.starts_with("xl/comments") || name.starts_with("xl/threadedComments") || name.starts_with("xl/persons")) {
        const NsNames x = ns.names(Ns::Spreadsheet);
        const auto author = ns_rx(R"re((?s)<({x}author)>.*?</{x}author>)re", {{'x', &x}});
        const std::string in = std::move(out);
        out = replace_all(
            in, *author, [&](const Captures& caps, std::string& o) { empty_element(group_text(in, caps, 1), o); },
            last_closer_end(in, x.tags("</", "author>")));
    }
    if (name.starts_with("ppt/commentAuthors") || name.starts_with("ppt/authors") || name.starts_with("xl/persons")) {
        const Regex& person =
            rx(PPT_AUTHOR, R"re(\b(name|initials|userId|displayName|providerId)\s*=\s*(?:"[^"]*"|'[^']*'))re");
        const std::string in = std::move(out);
        out = replace_all(in, person, [&](const Captures& caps, std::string& o) { emptied(in, caps, false, o); });
    }
    // Secrets and identities of links: the passwords of data connections (a workbook's connections,
    // a mail merge's data source), and user names in file paths.
    if (name == "xl/connections.xml" || name == "word/settings.xml") out = empty_passwords(out);
    return neutral_users(name, out);
}

}  // namespace quorl::office
