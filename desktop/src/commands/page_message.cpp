#include "commands/page_message.h"

#include <utility>
#include <vector>

#include "app/err.h"
#include "quorl/json.h"

namespace quorl::desktop {

namespace {

// The string at a key, or null when the key is absent or holds another JSON type.
const std::string* string_at(const nlohmann::json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

// Whether `value` nests arrays and objects more than `limit` deep (a scalar is 0 deep, [] 1 deep).
// Walked with a stack of its own, so that the walk itself never runs deep.
bool nested_deeper_than(const nlohmann::json& value, std::size_t limit) {
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured()) continue;
        if (depth + 1 > limit) return true;
        for (const auto& child : *v)
            if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

}  // namespace

Result<PageMessage> page_message_from_json(const nlohmann::json& message) {
    if (!message.is_object()) return fail(std::string(UNREADABLE_CALL));
    const std::string* op = string_at(message, "op");
    if (op && *op == "invoke") {
        if (const std::string* command = string_at(message, "cmd")) {
            auto args = message.find("args");
            if (args == message.end()) return InvokeMessage{*command, nlohmann::json()};
            if (nested_deeper_than(*args, MAX_ARGS_DEPTH)) return fail(std::string(UNREADABLE_CALL));
            return InvokeMessage{*command, *args};
        }
    } else if (op && *op == "clipboard-write") {
        if (const std::string* text = string_at(message, "text")) return ClipboardWriteMessage{*text};
    }
    return fail(std::string(UNREADABLE_CALL));
}

Result<PageMessage> read_page_message(std::string_view text) {
    auto message = json::parse_strict(text);
    if (!message) return fail(std::string(UNREADABLE_CALL));
    return page_message_from_json(*message);
}

std::string answer_text(const Result<std::string>& answer) {
    if (answer) return "{\"ok\":" + *answer + "}";
    nlohmann::json j;
    j["err"] = page_text(answer.error());
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quorl::desktop
