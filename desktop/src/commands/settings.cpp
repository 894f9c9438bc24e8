// The dictionary, rule, preset, settings and scheme-file commands behind the recognition-settings
// view. All but the two scheme files answer at once; the scheme files wait on a file dialog.
#include "commands/settings.h"

#include <filesystem>
#include <system_error>

#include "app/app_handle.h"
#include "app/data_file.h"
#include "app/dict_file.h"
#include "app/err.h"
#include "app/state.h"
#include "commands/bodies.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/json.h"
#include "quorl/schemes.h"
#include "quorl/utf8.h"

namespace quorl::desktop {

namespace fs = std::filesystem;

namespace {

// The "app" member written into every exported scheme file, alongside "type" and "version".
constexpr const char* SCHEME_APP = "quorl-desensitize";
constexpr const char* SCHEME_FILTER = "岚雀书卫方案";
constexpr const char* NOT_A_SCHEME = "这不是岚雀书卫的方案文件";

}  // namespace

// The file text of a scheme: an object whose members come out in the order app, scheme, type,
// version, indented by two spaces, with any bytes that are not UTF-8 written as U+FFFD rather than
// throwing.
std::string scheme_file_text(const MyScheme& scheme) {
    // nlohmann::json keeps object members in a std::map, that is in byte order of the keys.
    nlohmann::json file;
    file["app"] = SCHEME_APP;
    file["scheme"] = nlohmann::json(to_json(scheme));
    file["type"] = "scheme";
    file["version"] = 1;
    return file.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Reads either the wrapped file form, taking only the value at "scheme" and ignoring the other
// members, or a bare scheme record when the object has no "scheme" member or the text is not an
// object; text that is not strict JSON answers the parser's error.
Result<MyScheme> scheme_from_file_text(std::string_view text) {
    auto value = json::parse_strict(text);
    if (!value) return std::unexpected(value.error());
    if (value->is_object())
        if (auto it = value->find("scheme"); it != value->end()) return my_scheme_from_json(*it);
    return my_scheme_from_json(*value);
}

namespace commands {

// ---- Dictionary -----------------------------------------------------------------------------------

Answer get_dict(AppHandle& app, const Args&) { return *app.state().dict_text.lock(); }

// The dictionary is applied and kept in memory before the file is written, so a failed write
// answers an error while the new dictionary already stays in force for this run.
Answer save_dict(AppHandle& app, const Args& args) {
    auto text = args.string("text");
    if (!text) return std::unexpected(text.error());
    AppState& state = app.state();
    // In force for the next detection (one that runs now is not waited for), even when writing the
    // file fails below; one lock at a time.
    apply_dict(state, *text);
    *state.dict_text.lock() = *text;

    // Without a dictionary path there is nowhere to keep it, and the answer is null as on success:
    // the dictionary lives only for this run.
    const auto path = dict_path(app);
    if (!path) return nullptr;
    if (auto written = write_data_file(*path, *text); !written) return std::unexpected(written.error());
    return nullptr;
}

// ---- Rules and presets ----------------------------------------------------------------------------

Answer test_rule(AppHandle&, const Args& args) {
    auto pattern = args.string("pattern");
    if (!pattern) return std::unexpected(pattern.error());
    auto text = args.string("text");
    if (!text) return std::unexpected(text.error());
    // A pattern that cannot be compiled is answered as a failure with the matcher's message, not
    // as an empty hit list.
    auto hits = test_pattern(*pattern, *text);
    if (!hits) return fail(std::move(hits.error()));
    return nlohmann::ordered_json(*hits);
}

// Any entry that is not a string refuses the whole list; otherwise the answer is an array of
// [index, message] pairs, one per pattern that check_rules reports, and an empty array when none
// is reported.
Answer check_rules(AppHandle&, const Args& args) {
    auto list = args.list("patterns");
    if (!list) return std::unexpected(list.error());
    std::vector<std::string> patterns;
    patterns.reserve(list->size());
    for (const auto& p : *list) {
        if (!p.is_string()) return fail(wrong_argument_message(args.command(), "patterns", ArgType::Strings));
        patterns.push_back(p.get<std::string>());
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (auto& [index, message] : desktop::check_rules(patterns)) out.push_back({index, std::move(message)});
    return out;
}

// Answers a two-element array: the preset objects (members id, name, desc, kinds, style in that
// order, kinds as names) and the names of the kinds detected automatically.
Answer schemes(AppHandle&, const Args&) {
    nlohmann::ordered_json presets = nlohmann::ordered_json::array();
    for (const schemes::Preset& p : schemes::presets()) {
        nlohmann::ordered_json kinds = nlohmann::ordered_json::array();
        for (Kind k : p.kinds) kinds.push_back(std::string(kind_name(k)));
        nlohmann::ordered_json out;
        out["id"] = p.id;
        out["name"] = p.name;
        out["desc"] = p.desc;
        out["kinds"] = std::move(kinds);
        out["style"] = mask::style_name(p.style);
        presets.push_back(std::move(out));
    }
    nlohmann::ordered_json automatic = nlohmann::ordered_json::array();
    for (Kind k : schemes::auto_kinds()) automatic.push_back(std::string(kind_name(k)));
    return nlohmann::ordered_json::array({std::move(presets), std::move(automatic)});
}

// ---- Settings -------------------------------------------------------------------------------------

Answer get_settings(AppHandle& app, const Args&) { return to_json(desktop::get_settings(app)); }

// A record that settings_from_json cannot read is refused with the argument message; a readable
// one is applied before it is stored, so a failed store leaves it in force only until the program
// ends.
Answer save_settings(AppHandle& app, const Args& args) {
    auto record = args.record("settings");
    if (!record) return std::unexpected(record.error());
    auto settings = settings_from_json(*record);
    if (!settings) return fail(wrong_argument_message(args.command(), "settings", ArgType::SettingsRecord));
    // In force at once, even when the file cannot be written below.
    apply_settings(app.state(), *settings);
    if (auto stored = store_settings(app, *settings); !stored) return std::unexpected(stored.error());
    return nullptr;
}

// ---- Scheme files ---------------------------------------------------------------------------------

Answer export_scheme(AppHandle& app, const Args& args) {
    auto record = args.record("scheme");
    if (!record) return std::unexpected(record.error());
    auto scheme = my_scheme_from_json(*record);
    if (!scheme) return fail(wrong_argument_message(args.command(), "scheme", ArgType::SchemeRecord));

    DialogOptions options;
    options.title = "导出方案";
    // The proposed name is the scheme's own name with ".qlscheme"; the dialog may still change it.
    options.file_name = scheme->name + ".qlscheme";
    options.filters = {{SCHEME_FILTER, {"qlscheme"}}};
    const auto path = app.save_file(options);
    if (!path || path->empty()) return nullptr;
    // Written through a temporary file and a rename with owner-only permissions; a failure keeps
    // the writer's reason after the prefix.
    if (auto written = files::write_atomic(*path, scheme_file_text(*scheme), 0600); !written)
        return std::unexpected(with_prefix("保存失败：", written.error()));
    return path->string();
}

// Answers the scheme as a record for the page, or null when the dialog is cancelled; nothing of
// the state changes, the page decides what to do with it.
Answer import_scheme(AppHandle& app, const Args&) {
    DialogOptions options;
    options.title = "导入方案";
    options.filters = {{SCHEME_FILTER, {"qlscheme", "json"}}};
    const auto path = app.pick_file(options);
    if (!path || path->empty()) return nullptr;
    auto text = files::read_bounded(*path, files::kMaxTextFile);
    if (!text) return std::unexpected(with_prefix("读取失败：", text.error()));
    if (!utf8::is_valid(*text)) return fail("读取失败：文件不是 UTF-8 文本");
    auto scheme = scheme_from_file_text(*text);
    // Every reason the text cannot be read as a scheme, from bad JSON to a bad record, gets this
    // one message.
    if (!scheme) return fail(NOT_A_SCHEME);
    return to_json(*scheme);
}

}  // namespace commands

}  // namespace quorl::desktop
