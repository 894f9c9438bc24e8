// The stored settings: what the user chose about recognition and masking, their own schemes and
// pattern rules, and three switches of the application (update check, error-report upload, strict
// mode). They live in settings.json in the application data directory.
//
// Reading is strict, the same for the file and for a command's argument: keys a record does not
// list are ignored; a listed key given twice (refused by the strict JSON parser, so read records
// from json::parse_strict), a value of the wrong JSON type (null included), a kind or style name
// outside its list, or a missing required key makes the whole record unreadable, and an unreadable
// rule or own scheme makes the whole Settings unreadable. Absent optional keys take their defaults.
//
// The file is the Settings record pretty-printed with its keys in declaration order. It may hold
// real values (whitelist words, patterns naming people), so it is written readable by its owner
// only, through a temporary file and a rename. A file that exists but cannot be read is never
// overwritten: it is kept as settings.json.bak first and the user is told.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorl/error.h"
#include "quorl/kinds.h"
#include "quorl/mapping.h"

namespace quorl::desktop {

class AppHandle;
struct AppState;

// One pattern rule of the user's: hits of `pattern` get `kind`. All three keys are required.
struct CustomRule {
    std::string name;  // the rule's label in the rule editor
    std::string pattern;
    Kind kind = Kind::Custom;
    bool operator==(const CustomRule&) const = default;
};

// A named set of choices the user can switch to, export and import.
struct MyScheme {
    std::string name;                              // required
    std::vector<Kind> kinds;                       // required: the kinds the scheme switches on
    mask::Style style = mask::Style::Placeholder;  // required
    std::string whitelist;                         // one word per line; default empty
    std::vector<CustomRule> custom_rules;          // default empty
    bool operator==(const MyScheme&) const = default;
};

struct Settings {
    bool auto_update = true;  // required when read
    std::vector<Kind> disabled_kinds;
    std::string scheme = "general";  // a preset's id or "my:" + an own scheme's name; never interpreted here
    mask::Style style = mask::Style::Placeholder;
    std::string whitelist;
    std::vector<CustomRule> custom_rules;
    std::vector<MyScheme> my_schemes;
    bool strict = false;
    std::vector<Kind> known_kinds;  // kinds this file has been migrated for
    bool auto_report = true;
    bool operator==(const Settings&) const = default;
};

// The id of the scheme a new installation starts with: "general".
std::string default_scheme();

// ---- JSON form ----------------------------------------------------------------------------------

// Records as JSON objects with their keys in declaration order; kinds and styles by their names.
nlohmann::ordered_json to_json(const CustomRule& rule);
nlohmann::ordered_json to_json(const MyScheme& scheme);
nlohmann::ordered_json to_json(const Settings& settings);

// Strict readers of a parsed value (see the top of this file). The error says which key failed.
Result<CustomRule> custom_rule_from_json(const nlohmann::json& value);
Result<MyScheme> my_scheme_from_json(const nlohmann::json& value);
Result<Settings> settings_from_json(const nlohmann::json& value);

// The text of settings.json: two-space indentation, one key or list element per line, ": " after
// each key, "[]" for an empty list, no line break after the closing brace.
std::string settings_file_text(const Settings& settings);
// Reads the text of settings.json: one Settings object and nothing but white space after it.
Result<Settings> settings_from_text(std::string_view text);

// ---- The file -----------------------------------------------------------------------------------

// settings.json in the application data directory; nothing when that directory cannot be named.
std::optional<std::filesystem::path> settings_path(AppHandle& app);

// The stored settings, migrated (a file that has not yet seen the region kind gets it switched off,
// once). Never fails: without a readable file the answer is the defaults with Region disabled and
// known, and they are written to settings.json (a file that exists but cannot be read is first kept
// as settings.json.bak; the log and a desktop notification say so). Reads the file anew every time.
Settings get_settings(AppHandle& app);

// Writes the settings file whole (its folder created first). The error is the system's description
// of what failed, or "找不到应用数据目录" without a data directory.
Result<void> store_settings(AppHandle& app, const Settings& settings);

// Pushes a record into the running application: the strict-mode flag first, then the disabled kinds,
// the whitelist (split into lines) and the custom rules (a pattern the engine refuses is left out
// silently) as one change of the engine (EngineSlot::change: never waits for a detection; the next
// one runs with them), then the session mapping's style (rebuilding its lookups only when the style
// changes).
void apply_settings(AppState& state, const Settings& settings);

// The patterns the engine would refuse, as (position from 0, message) in order; blank patterns are
// not skipped (an empty one matches the empty text).
std::vector<std::pair<std::size_t, std::string>> check_rules(const std::vector<std::string>& patterns);

}  // namespace quorl::desktop
