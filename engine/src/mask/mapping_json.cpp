// JSON forms of the style and the reading of a Mapping (a mapping file, or a mapping sent back by the
// front end). Reading is strict: any error fails the whole reading and no partial Mapping is returned.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "quorl/char_text.h"
#include "quorl/json.h"
#include "quorl/mapping.h"

namespace quorl::mask {
namespace {

// Only the text of the error message; which names are accepted is decided by style_from_name.
constexpr std::string_view STYLE_VARIANTS = "`Placeholder`, `Partial`, `Stars`";

Result<Style> style_from_variant(const std::string& name) {
    if (auto s = style_from_name(name)) return *s;
    return fail("unknown variant `" + name + "`, expected one of " + std::string(STYLE_VARIANTS));
}

// Any non-string value (number, null, array, object) fails instead of being converted. Callers
// wrap the error with their own context, such as the key or the index.
Result<std::string> string_from_json(const nlohmann::json& j) {
    if (!j.is_string()) return fail("invalid type: " + json::type_phrase(j) + ", expected a string");
    return j.get<std::string>();
}

// Decodes the UTF-8 and tests each code point with chars::is_white_space. An empty string counts
// as blank, since there is nothing to reject.
bool is_blank(std::string_view s) {
    for (char32_t c : utf8::decode(s))
        if (!chars::is_white_space(c)) return false;
    return true;
}

// Each key of the object becomes a placeholder key, and its string becomes that key's original.
// insert_or_assign overwrites a key already present in out. The first non-string value ends the
// reading with the key named in the error.
Result<void> read_entries(const nlohmann::json& j, Mapping& out) {
    if (!j.is_object()) return fail("invalid type: " + json::type_phrase(j) + ", expected a map");
    for (const auto& [key, value] : j.items()) {
        auto original = string_from_json(value);
        if (!original) return std::unexpected(original.error().context("entries `" + key + "`"));
        out.entries.insert_or_assign(key, std::move(*original));
    }
    return {};
}

Result<void> read_custom(const nlohmann::json& j, Mapping& out) {
    if (!j.is_array()) return fail("invalid type: " + json::type_phrase(j) + ", expected a sequence");
    // Each element must be an array of exactly three items: kind, original, replacement. The index
    // goes into every error, as in "custom[2]".
    for (std::size_t i = 0; i < j.size(); ++i) {
        const auto& t = j[i];
        auto where = "custom[" + std::to_string(i) + "]";
        if (!t.is_array())
            return fail(where + ": invalid type: " + json::type_phrase(t) + ", expected a tuple of size 3");
        if (t.size() != 3)
            return fail(where + ": invalid length " + std::to_string(t.size()) + ", expected a tuple of size 3");
        auto kind = kind_from_json(t[0]);
        if (!kind) return std::unexpected(kind.error().context(where));
        auto original = string_from_json(t[1]);
        if (!original) return std::unexpected(original.error().context(where));
        auto replacement = string_from_json(t[2]);
        if (!replacement) return std::unexpected(replacement.error().context(where));
        // A blank replacement would match everywhere (or between every pair of characters) when
        // restoring; such a triple can only come from a damaged file.
        if (is_blank(*replacement)) continue;
        // Triples are appended in file order, and duplicates are not merged. A blank triple is
        // skipped only after its kind and both strings have been checked, so a malformed blank
        // triple still fails.
        out.custom.push_back({*kind, std::move(*original), std::move(*replacement)});
    }
    return {};
}

// The placeholders the masked texts held: strings, each recorded in the form restore reads.
Result<void> read_own_placeholders(const nlohmann::json& j, Mapping& out) {
    // Each string goes through avoid_placeholders_in, the same call mask makes on the texts it
    // masks. The index goes into the error context.
    if (!j.is_array()) return fail("own_placeholders: invalid type: " + json::type_phrase(j) + ", expected a sequence");
    for (std::size_t i = 0; i < j.size(); ++i) {
        auto key = string_from_json(j[i]);
        if (!key) return std::unexpected(key.error().context("own_placeholders[" + std::to_string(i) + "]"));
        out.avoid_placeholders_in(*key);
    }
    return {};
}

// Keys that stood for more than one value: key → the other values (strings). An empty list adds nothing.
Result<void> read_clashes(const nlohmann::json& j, Mapping& out) {
    if (!j.is_object()) return fail("clashes: invalid type: " + json::type_phrase(j) + ", expected a map");
    for (const auto& [key, values] : j.items()) {
        const std::string where = "clashes `" + key + "`";
        if (!values.is_array())
            return fail(where + ": invalid type: " + json::type_phrase(values) + ", expected a sequence");
        // Duplicate values under one key are stored once. For ["a","b","a"] the list becomes
        // ["a","b"], in first-seen order.
        for (const auto& v : values) {
            auto value = string_from_json(v);
            if (!value) return std::unexpected(value.error().context(where));
            auto& others = out.clashes[key];
            if (std::find(others.begin(), others.end(), *value) == others.end()) others.push_back(std::move(*value));
        }
        // A key whose list ends up empty is removed, so "key": [] in the file leaves no entry.
        if (auto it = out.clashes.find(key); it != out.clashes.end() && it->second.empty()) out.clashes.erase(it);
    }
    return {};
}

// dump(-1) writes compact output. ensure_ascii=false keeps non-ASCII characters as UTF-8, and
// error_handler_t::replace turns invalid UTF-8 bytes into U+FFFD instead of throwing.
std::string json_string(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void to_json(nlohmann::json& j, Style style) { j = std::string(style_name(style)); }

// Accepts a plain string such as "Stars", or an object with exactly one key whose value is null,
// such as {"Stars": null}; the key is then read as the name. Every other shape fails.
Result<Style> style_from_json(const nlohmann::json& j) {
    if (j.is_string()) return style_from_variant(j.get<std::string>());
    if (j.is_object() && j.size() == 1 && j.begin().value().is_null()) return style_from_variant(j.begin().key());
    return fail("invalid type: " + json::type_phrase(j) + ", expected enum Style");
}

// Reads two shapes. One is an object with named fields, where entries is required, the other four
// are optional and any other field is ignored. The other is an array of one to three elements,
// read in the order entries, style, custom; this form cannot carry own_placeholders or clashes.
// For example, [{"[A1]":"x"}, "Partial"] gives one entry and the Partial style, with no custom
// replacements.
Result<Mapping> mapping_from_value(const nlohmann::json& j) {
    const nlohmann::json* entries = nullptr;
    const nlohmann::json* style = nullptr;
    const nlohmann::json* custom = nullptr;
    const nlohmann::json* own = nullptr;
    const nlohmann::json* clashes = nullptr;
    if (j.is_object()) {
        auto find = [&](const char* name) -> const nlohmann::json* {
            auto it = j.find(name);
            return it == j.end() ? nullptr : &*it;
        };
        entries = find("entries");
        style = find("style");
        custom = find("custom");
        own = find("own_placeholders");
        clashes = find("clashes");
        if (!entries) return fail("missing field `entries`");
    } else if (j.is_array()) {
        if (j.empty()) return fail("invalid length 0, expected struct Mapping with at least 1 element");
        if (j.size() > 3)
            return fail("invalid length " + std::to_string(j.size()) +
                        ", expected struct Mapping with at most 3 elements");
        entries = &j[0];
        if (j.size() > 1) style = &j[1];
        if (j.size() > 2) custom = &j[2];
    } else {
        return fail("invalid type: " + json::type_phrase(j) + ", expected struct Mapping");
    }

    Mapping m;
    // The parts are read in a fixed order (entries, style, custom, own placeholders, clashes), and
    // the first error is returned as it is. Without a style field, m keeps Mapping's default
    // style.
    if (auto r = read_entries(*entries, m); !r) return std::unexpected(r.error());
    if (style) {
        auto s = style_from_json(*style);
        if (!s) return std::unexpected(s.error().context("style"));
        m.style = *s;
    }
    if (custom) {
        if (auto r = read_custom(*custom, m); !r) return std::unexpected(r.error());
    }
    if (own) {
        if (auto r = read_own_placeholders(*own, m); !r) return std::unexpected(r.error());
    }
    if (clashes) {
        if (auto r = read_clashes(*clashes, m); !r) return std::unexpected(r.error());
    }
    return m;
}

// Rejects an empty original anywhere in entries, custom or clashes. The first one met in iteration
// order picks the message, which names the key or the replacement.
Result<void> check_values(const Mapping& mapping) {
    // A placeholder number too large to count is read like any other key: rebuild() records its pair
    // and leaves the counter as it was.
    for (const auto& [key, original] : mapping.entries)
        if (original.empty()) return fail("映射表里「" + key + "」的原文是空的");
    for (const auto& c : mapping.custom)
        if (c.original.empty()) return fail("映射表里替换文字「" + c.replacement + "」的原文是空的");
    for (const auto& [key, values] : mapping.clashes)
        for (const auto& v : values)
            if (v.empty()) return fail("映射表里「" + key + "」的原文是空的");
    return {};
}

// Runs three stages in turn: strict parsing, reading the shape, checking the values. Any stage's
// error is passed through unchanged.
Result<Mapping> mapping_from_json(std::string_view text) {
    auto value = json::parse_strict(text);
    if (!value) return std::unexpected(value.error());
    auto mapping = mapping_from_value(*value);
    // Returning the failed Result passes its error on as it is.
    if (!mapping) return mapping;
    if (auto ok = check_values(*mapping); !ok) return std::unexpected(std::move(ok.error()));
    return mapping;
}

// Builds the text by string concatenation, which fixes the field order: app, entries, then custom,
// own_placeholders and clashes each only when non-empty, and version last. An empty Mapping gives
// {"app":"quorl-desensitize","entries":{},"version":1}.
std::string mapping_file_text(const Mapping& mapping) {
    std::string out = R"({"app":"quorl-desensitize","entries":{)";
    bool first = true;
    // Entries are written in mapping.entries' iteration order, each key and original escaped by
    // json_string.
    for (const auto& [replacement, original] : mapping.entries) {
        if (!first) out += ',';
        first = false;
        out += json_string(replacement);
        out += ':';
        out += json_string(original);
    }
    out += '}';
    // Written only when there are some, so that other files stay as they were.
    if (!mapping.custom.empty()) {
        out += R"(,"custom":[)";
        for (std::size_t i = 0; i < mapping.custom.size(); ++i) {
            const auto& c = mapping.custom[i];
            if (i > 0) out += ',';
            out += '[';
            // The kind is written as kind_name's string, which read_custom later passes to
            // kind_from_json.
            out += json_string(std::string(kind_name(c.kind)));
            out += ',';
            out += json_string(c.original);
            out += ',';
            out += json_string(c.replacement);
            out += ']';
        }
        out += ']';
    }
    // Like custom, this field is written only when the list is non-empty.
    if (const auto own = mapping.own_placeholders(); !own.empty()) {
        out += R"(,"own_placeholders":[)";
        for (std::size_t i = 0; i < own.size(); ++i) {
            if (i > 0) out += ',';
            out += json_string(own[i]);
        }
        out += ']';
    }
    if (!mapping.clashes.empty()) {
        out += R"(,"clashes":{)";
        bool first_clash = true;
        // Each clash key is written with its values in stored order. mapping_from_value reads them
        // back through read_clashes.
        for (const auto& [key, values] : mapping.clashes) {
            if (!first_clash) out += ',';
            first_clash = false;
            out += json_string(key);
            out += ":[";
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (i > 0) out += ',';
                out += json_string(values[i]);
            }
            out += ']';
        }
        out += '}';
    }
    // mapping_from_value looks up only its five named fields, so "app" and "version" are ignored
    // when the file is read.
    out += R"(,"version":1})";
    return out;
}

}  // namespace quorl::mask
