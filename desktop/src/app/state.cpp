// Status and the shared entry to detection.
#include "app/state.h"

#include "app/app_handle.h"
#include "app/config.h"
#include "app/recogniser.h"
#include "quorl/char_text.h"

namespace quorl::desktop {

namespace {

bool blank(std::string_view line) {
    for (char32_t c : utf8::decode(line))
        if (!chars::is_white_space(c)) return false;
    return true;
}

}  // namespace

Engine detection_copy(const Engine& engine) {
    std::unique_ptr<ner::Ner> view;
    if (const auto* shared = dynamic_cast<const SharedRecogniser*>(engine.ner.get())) view = shared->view();
    Engine copy = Engine::create(std::move(view));
    copy.dict = engine.dict;
    copy.disabled = engine.disabled;
    copy.whitelist = engine.whitelist;
    copy.custom_rules = engine.custom_rules;
    copy.ocr = engine.ocr;
    copy.unsure_threshold = engine.unsure_threshold;
    copy.orgs_enabled = engine.orgs_enabled;
    copy.gazetteer_enabled = engine.gazetteer_enabled;
    copy.second_pass_everywhere = engine.second_pass_everywhere;
    return copy;
}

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
    auto session = state.session_mapping.read();
    auto on_file = state.mapping_on_file.read();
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
        auto model_error = state.model_error.read();
        out["model_error"] = *model_error ? nlohmann::ordered_json(**model_error) : nullptr;
        auto mapping = state.session_mapping.read();
        out["mapping_count"] = mapping->entries.size();
        auto dict = state.dict_text.read();
        out["dict_count"] = dict_entry_count(*dict);
    }
    out["mapping_unsaved"] = unsaved_mapping_entries(state);
    out["shortcuts_unbound"] = *state.unbound_shortcuts.read();
    out["feedback_page"] = shell_config().feedback_page;
    return out;
}

std::shared_ptr<const OpenDocument> open_document(AppState& state) { return *state.open_doc.read(); }

bool compact_allowed(const OpenDocument* doc, std::string_view text) {
    if (!doc) return true;
    if (doc->doc.joins_wrapped_lines()) return true;
    return doc->doc.text != text;
}

Result<std::vector<Span>> detect_spans(AppState& state, std::string_view text, std::stop_token stop) {
    const bool compact = compact_allowed(open_document(state).get(), text);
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
    ++waiting_;
    ended_.wait_for(lock, limit, [this] { return !loading_; });
    --waiting_;
    return true;
}

std::size_t OcrLoad::waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace quorl::desktop
