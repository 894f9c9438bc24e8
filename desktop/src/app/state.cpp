// Status and the shared entry to detection.
#include "app/state.h"

#include "app/app_handle.h"
#include "quorl/char_text.h"

namespace quorl::desktop {

namespace {

bool blank(std::string_view line) {
    for (char32_t c : chars::decode(line))
        if (!chars::is_white_space(c)) return false;
    return true;
}

}  // namespace

std::size_t dict_entry_count(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!blank(line)) ++count;
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return count;
}

std::size_t unsaved_mapping_entries(AppState& state) {
    auto session = state.session_mapping.lock();
    auto on_file = state.mapping_on_file.lock();
    std::size_t unsaved = 0;
    for (const auto& [replacement, original] : session->entries) {
        auto it = on_file->find(replacement);
        if (it == on_file->end() || it->second != original) ++unsaved;
    }
    return unsaved;
}

nlohmann::ordered_json status(AppState& state) {
    nlohmann::ordered_json out;
    out["version"] = VERSION;
    out["shortcuts"] = {MASK_SHORTCUT.label, RESTORE_SHORTCUT.label};
    out["model_ready"] = state.model_ready.load();
    {
        auto model_error = state.model_error.lock();
        out["model_error"] = *model_error ? nlohmann::ordered_json(**model_error) : nullptr;
        auto mapping = state.session_mapping.lock();
        out["mapping_count"] = mapping->entries.size();
        auto dict = state.dict_text.lock();
        out["dict_count"] = dict_entry_count(*dict);
    }
    out["mapping_unsaved"] = unsaved_mapping_entries(state);
    out["shortcuts_unbound"] = *state.unbound_shortcuts.lock();
    return out;
}

bool compact_allowed(const std::optional<OpenDocument>& doc, std::string_view text) {
    if (!doc) return true;
    if (doc->doc.joins_wrapped_lines()) return true;
    return doc->doc.text != text;
}

Result<std::vector<Span>> detect_spans(AppState& state, std::string_view text) {
    bool compact = true;
    {
        auto doc = state.open_doc.lock();
        compact = compact_allowed(*doc, text);
    }
    auto engine = state.engine.lock();
    return engine->detect_with(text, compact);
}

}  // namespace quorl::desktop
