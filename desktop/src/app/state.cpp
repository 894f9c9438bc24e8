// Status and the shared entry to detection.
#include "app/state.h"

#include "app/app_handle.h"
#include "quorl/char_text.h"

namespace quorl::desktop {

namespace {

bool blank(std::string_view line) {
    for (char32_t c : utf8::decode(line))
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

Result<std::vector<Span>> detect_spans(AppState& state, std::string_view text, std::stop_token stop) {
    bool compact = true;
    {
        auto doc = state.open_doc.lock();
        compact = compact_allowed(*doc, text);
    }
    if (stop.stop_requested()) return fail("识别已取消", Error::Code::Cancelled);
    auto engine = state.engine.lock();
    return engine->detect_with(text, compact, std::move(stop));
}

Locked<Engine>::Guard EngineSlot::lock() {
    auto engine = engine_.lock();
    make_queued(*engine);
    return engine;
}

void EngineSlot::change(Change change) {
    {
        std::lock_guard lock(queue_mutex_);
        queued_.push_back(std::move(change));
    }
    // A holder that lets go after this fails leaves the change queued for the next one.
    if (auto engine = engine_.try_lock()) make_queued(**engine);
}

void EngineSlot::make_queued(Engine& engine) {
    std::vector<Change> queued;
    {
        std::lock_guard lock(queue_mutex_);
        queued.swap(queued_);
    }
    for (Change& change : queued) change(engine);
}

void OcrLoad::begin() {
    std::lock_guard lock(mutex_);
    loading_ = true;
}

void OcrLoad::end() {
    {
        std::lock_guard lock(mutex_);
        loading_ = false;
    }
    ended_.notify_all();
}

bool OcrLoad::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!loading_) return false;
    ended_.wait_for(lock, limit, [this] { return !loading_; });
    return true;
}

}  // namespace quorl::desktop
