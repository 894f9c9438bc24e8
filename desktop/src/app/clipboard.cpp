// The clipboard actions behind the two global shortcuts.
#include "app/clipboard.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/err.h"
#include "app/state.h"
#include "quorl/char_text.h"
#include "quorl/mask.h"
#include "quorl/utf8.h"

namespace quorl::desktop {

namespace {

bool only_white_space(std::string_view text) {
    for (char32_t c : utf8::decode(text))
        if (!chars::is_white_space(c)) return false;
    return true;
}

std::string masked_message(std::size_t count) { return "已脱敏 " + std::to_string(count) + " 处，直接粘贴给 AI"; }

// Why nothing was restored. Placeholders that the mapping does not know mostly come from an earlier
// run (the mapping lives only in memory): the user is told where to load the saved one.
std::string restore_failure_message(std::string_view text, bool empty_mapping) {
    if (!mask::holds_placeholder(text)) return NOTHING_TO_RESTORE_MESSAGE;
    return empty_mapping ? EMPTY_MAPPING_MESSAGE : UNKNOWN_PLACEHOLDERS_MESSAGE;
}

// What an action does with a text already read: the event to send, and the text to write to the
// clipboard, or nothing when the clipboard stays as it is (masking failed).
struct Outcome {
    ClipboardEvent event;
    std::optional<std::string> write;
};

Outcome restore_text(AppState& state, const std::string& text) {
    Outcome out;
    out.event.action = "restore";
    std::string restored;
    bool empty_mapping = false;
    {
        auto session = state.session_mapping.read();
        restored = mask::restore(text, *session);
        empty_mapping = session->entries.empty() && session->custom.empty();
    }
    out.event.ok = restored != text;
    out.event.message = out.event.ok ? "已还原，直接粘贴即可" : restore_failure_message(text, empty_mapping);
    // Written back even when unchanged, so the clipboard holds exactly what the notice describes.
    out.write = std::move(restored);
    return out;
}

Outcome mask_text(AppState& state, const std::string& text) {
    Outcome out;
    out.event.action = "mask";
    auto spans = detect_spans(state, text);
    if (!spans) {
        out.event.message = page_text(spans.error());
        return out;
    }
    std::vector<Span> kept = std::move(*spans);
    // Nobody reviews a shortcut's hits: uncertain ones are masked only in strict mode.
    if (!state.strict_mode.load()) std::erase_if(kept, [](const Span& s) { return s.source == Source::Unsure; });
    std::string masked;
    {
        auto session = state.session_mapping.lock();
        masked = mask::mask(text, kept, *session);
    }
    out.event.count = kept.size();
    out.event.ok = true;
    out.event.message = masked_message(out.event.count);
    out.write = std::move(masked);
    return out;
}

}  // namespace

void on_global_shortcut(AppHandle& app, const Shortcut& shortcut, bool pressed) {
    if (!pressed) return;
    bool restore;
    if (shortcut == MASK_SHORTCUT) restore = false;
    else if (shortcut == RESTORE_SHORTCUT) restore = true;
    else return;
    app.run_in_order([&app, restore] { clipboard_action(app, restore); });
}

void clipboard_action(AppHandle& app, bool restore) {
    auto read = app.clipboard_read_text();
    if (!read || only_white_space(*read)) {
        notify(app, NO_TEXT_MESSAGE);
        return;
    }
    // Text from another program is checked like every text from outside; it is otherwise used
    // exactly as read, surrounding white space included.
    const std::string text = utf8::sanitize(*read);

    const Outcome out = restore ? restore_text(app.state(), text) : mask_text(app.state(), text);
    if (out.write) app.clipboard_write_text(*out.write);  // a failed write changes nothing else
    notify(app, out.event.message);
    app.emit("clipboard-action", to_json(out.event));
}

nlohmann::ordered_json to_json(const ClipboardEvent& event) {
    nlohmann::ordered_json j;
    j["action"] = event.action;
    j["count"] = event.count;
    j["ok"] = event.ok;
    j["message"] = event.message;
    return j;
}

void notify(AppHandle& app, const std::string& message) { app.notify(PRODUCT_NAME, message); }

}  // namespace quorl::desktop
