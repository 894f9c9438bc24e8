// Strict JSON reading with repeated-key detection.
#include "quorl/json.h"

#include <set>
#include <vector>

#include "quorl/utf8.h"

namespace quorl::json {
namespace {

// Thrown from inside the parse callback to stop parsing at the first repeated key; it carries that
// key so the error can name it.
struct DuplicateKey {
    std::string key;
};

// Checks UTF-8 before parsing, then parses with a callback that keeps one key set per open object.
// A nested object pushes a fresh set and pops it at its end, so a key may repeat across sibling or
// nested objects and fails only when it repeats within one object.
template <class Json>
Result<Json> parse_impl(std::string_view text) {
    if (!utf8::is_valid(text)) return fail("JSON 文本不是有效的 UTF-8");
    std::vector<std::set<std::string>> keys;
    auto callback = [&](int, nlohmann::json::parse_event_t event, Json& parsed) {
        using E = nlohmann::json::parse_event_t;
        switch (event) {
            case E::object_start: keys.emplace_back(); break;
            case E::object_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case E::key: {
                const auto& k = parsed.template get_ref<const std::string&>();
                // For {"a":1,"b":{"a":2},"a":3} the inner "a" lands in the nested set, but the
                // last "a" fails to insert into the outer set, so parsing throws.
                if (!keys.empty() && !keys.back().insert(k).second) throw DuplicateKey{k};
                break;
            }
            default: break;
        }
        // Always true, so the callback never drops a value; it only watches keys.
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), callback);
    } catch (const DuplicateKey& d) {
        return fail("duplicate field `" + d.key + "`");
    } catch (const nlohmann::json::exception& e) {
        // nlohmann's message starts with "[json.exception.parse_error.101] "; keep what follows.
        std::string m = e.what();
        // Strips the prefix only when the message starts with "[json.exception"; any other text is
        // passed on whole.
        if (auto p = m.find("] "); p != std::string::npos && m.starts_with("[json.exception")) m = m.substr(p + 2);
        return fail(m);
    }
}

}  // namespace

Result<nlohmann::json> parse_strict(std::string_view text) { return parse_impl<nlohmann::json>(text); }
Result<nlohmann::ordered_json> parse_strict_ordered(std::string_view text) {
    return parse_impl<nlohmann::ordered_json>(text);
}

// Names the kind of a value for messages and, for scalars, quotes its literal; a string's dump
// already carries its own quotes, so none are added.
std::string type_phrase(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean:
            return std::string("boolean `") + (j.get<bool>() ? "true" : "false") + "`";
        case nlohmann::json::value_t::number_integer: return "integer `" + j.dump() + "`";
        case nlohmann::json::value_t::number_unsigned: return "integer `" + j.dump() + "`";
        case nlohmann::json::value_t::number_float: return "floating point `" + j.dump() + "`";
        case nlohmann::json::value_t::string: return "string " + j.dump();
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace quorl::json
