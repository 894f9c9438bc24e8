// The messages the page posts on its command channel, and the answers it gets back. Shared by the
// window's bridge and the browser-test server, so that both read a message the same way.
//
// A message is a JSON object naming its operation in "op":
//   {"op": "invoke", "cmd": name, "args": {...}}      a command call ("args" may be absent or null)
//   {"op": "clipboard-write", "text": "..."}          text for the clipboard
// The page is not trusted to send these well formed: every field is type-checked here, and anything
// else (not JSON, not an object, an unknown op, a field of the wrong JSON type) is a failure with the
// bridge's message, never an exception.
//
// Every answer is the text {"ok": value} or {"err": "message"}. Arguments nested deeper than
// MAX_ARGS_DEPTH arrays and objects are refused before anything copies them (copying and reading
// nested values recurses: a hostile page could exhaust the stack).
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "quorl/error.h"

namespace quorl::desktop {

struct InvokeMessage {
    std::string command;
    nlohmann::json args;  // as sent: the command table checks its type
};

struct ClipboardWriteMessage {
    std::string text;
};

using PageMessage = std::variant<InvokeMessage, ClipboardWriteMessage>;

inline constexpr std::size_t MAX_ARGS_DEPTH = 64;

// The answer to a message that cannot be read.
inline constexpr std::string_view UNREADABLE_CALL = "无法读取的调用";

// Reads a message from its text (strict JSON) or from an already parsed value.
Result<PageMessage> read_page_message(std::string_view text);
Result<PageMessage> page_message_from_json(const nlohmann::json& message);

// The answer's text: {"ok": <the result, already JSON text>} or {"err": <page_text of the error>}.
std::string answer_text(const Result<std::string>& answer);

}  // namespace quorl::desktop
