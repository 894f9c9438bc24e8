#include "app/settings.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "app/app_handle.h"
#include "app/applog.h"
#include "app/data_file.h"
#include "app/state.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/json.h"
#include "quorl/report.h"

namespace quorl::desktop {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using nlohmann::ordered_json;

namespace {

// ---- Strict reading of one object's members --------------------------------------------------------

Error invalid_type(const Json& value, std::string_view expected) {
    return Error("invalid type: " + quorl::json::type_phrase(value) + ", expected " + std::string(expected));
}

Error in_field(std::string_view key, Error error) {
    return std::move(error).context("field `" + std::string(key) + "`");
}

// The members of one JSON object as a record reads them: a required member that is absent is an
// error; an optional one that is absent keeps the default the caller put in place.
class Members {
public:
    static Result<Members> of(const Json& value, std::string_view record) {
        if (!value.is_object()) return std::unexpected(invalid_type(value, "struct " + std::string(record)));
        return Members(value);
    }

    const Json* find(std::string_view key) const {
        auto it = object_->find(key);
        return it == object_->end() ? nullptr : &*it;
    }

    Result<const Json*> required(std::string_view key) const {
        if (const Json* v = find(key)) return v;
        return fail("missing field `" + std::string(key) + "`");
    }

private:
    explicit Members(const Json& object) : object_(&object) {}
    const Json* object_;
};

Result<bool> read_bool(const Json& v) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    return v.get<bool>();
}

Result<std::string> read_string(const Json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    return v.get<std::string>();
}

Result<mask::Style> read_style(const Json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    const auto& name = v.get_ref<const std::string&>();
    if (auto style = mask::style_from_name(name)) return *style;
    return fail("unknown variant `" + name + "`, expected one of `Placeholder`, `Partial`, `Stars`");
}

template <class T, class ReadOne>
Result<std::vector<T>> read_list(const Json& v, ReadOne read_one) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        auto item = read_one(v[i]);
        if (!item) return std::unexpected(std::move(item.error()).context("element " + std::to_string(i)));
        out.push_back(std::move(*item));
    }
    return out;
}

Result<std::vector<Kind>> read_kinds(const Json& v) { return read_list<Kind>(v, kind_from_json); }

// Reads member `key` into `out` with `read`: absent leaves `out` as it is unless `required`.
template <class T, class Read>
Result<void> read_member(const Members& m, std::string_view key, bool required, T& out, Read read) {
    const Json* v = m.find(key);
    if (!v) {
        if (required) return fail("missing field `" + std::string(key) + "`");
        return {};
    }
    auto value = read(*v);
    if (!value) return std::unexpected(in_field(key, std::move(value.error())));
    out = std::move(*value);
    return {};
}

constexpr bool REQUIRED = true;
constexpr bool OPTIONAL = false;

}  // namespace

std::string default_scheme() { return "general"; }

// ---- JSON form ------------------------------------------------------------------------------------

namespace {

ordered_json kinds_json(const std::vector<Kind>& kinds) {
    ordered_json out = ordered_json::array();
    for (Kind k : kinds) out.push_back(std::string(kind_name(k)));
    return out;
}

template <class T>
ordered_json list_json(const std::vector<T>& items) {
    ordered_json out = ordered_json::array();
    for (const T& item : items) out.push_back(to_json(item));
    return out;
}

}  // namespace

ordered_json to_json(const CustomRule& rule) {
    ordered_json out;
    out["name"] = rule.name;
    out["pattern"] = rule.pattern;
    out["kind"] = std::string(kind_name(rule.kind));
    return out;
}

ordered_json to_json(const MyScheme& scheme) {
    ordered_json out;
    out["name"] = scheme.name;
    out["kinds"] = kinds_json(scheme.kinds);
    out["style"] = std::string(mask::style_name(scheme.style));
    out["whitelist"] = scheme.whitelist;
    out["custom_rules"] = list_json(scheme.custom_rules);
    return out;
}

ordered_json to_json(const Settings& s) {
    ordered_json out;
    out["auto_update"] = s.auto_update;
    out["disabled_kinds"] = kinds_json(s.disabled_kinds);
    out["scheme"] = s.scheme;
    out["style"] = std::string(mask::style_name(s.style));
    out["whitelist"] = s.whitelist;
    out["custom_rules"] = list_json(s.custom_rules);
    out["my_schemes"] = list_json(s.my_schemes);
    out["strict"] = s.strict;
    out["known_kinds"] = kinds_json(s.known_kinds);
    out["auto_report"] = s.auto_report;
    return out;
}

Result<CustomRule> custom_rule_from_json(const Json& value) {
    auto m = Members::of(value, "CustomRule");
    if (!m) return std::unexpected(m.error());
    CustomRule rule;
    if (auto r = read_member(*m, "name", REQUIRED, rule.name, read_string); !r) return std::unexpected(r.error());
    if (auto r = read_member(*m, "pattern", REQUIRED, rule.pattern, read_string); !r) return std::unexpected(r.error());
    if (auto r = read_member(*m, "kind", REQUIRED, rule.kind, kind_from_json); !r) return std::unexpected(r.error());
    return rule;
}

namespace {

Result<std::vector<CustomRule>> read_rules(const Json& v) { return read_list<CustomRule>(v, custom_rule_from_json); }
Result<std::vector<MyScheme>> read_schemes(const Json& v) { return read_list<MyScheme>(v, my_scheme_from_json); }

}  // namespace

Result<MyScheme> my_scheme_from_json(const Json& value) {
    auto m = Members::of(value, "MyScheme");
    if (!m) return std::unexpected(m.error());
    MyScheme s;
    if (auto r = read_member(*m, "name", REQUIRED, s.name, read_string); !r) return std::unexpected(r.error());
    if (auto r = read_member(*m, "kinds", REQUIRED, s.kinds, read_kinds); !r) return std::unexpected(r.error());
    if (auto r = read_member(*m, "style", REQUIRED, s.style, read_style); !r) return std::unexpected(r.error());
    if (auto r = read_member(*m, "whitelist", OPTIONAL, s.whitelist, read_string); !r)
        return std::unexpected(r.error());
    if (auto r = read_member(*m, "custom_rules", OPTIONAL, s.custom_rules, read_rules); !r)
        return std::unexpected(r.error());
    return s;
}

Result<Settings> settings_from_json(const Json& value) {
    auto m = Members::of(value, "Settings");
    if (!m) return std::unexpected(m.error());
    Settings s;
    s.scheme = default_scheme();
    Result<void> r;
    if (r = read_member(*m, "auto_update", REQUIRED, s.auto_update, read_bool); !r) return std::unexpected(r.error());
    if (r = read_member(*m, "disabled_kinds", OPTIONAL, s.disabled_kinds, read_kinds); !r)
        return std::unexpected(r.error());
    if (r = read_member(*m, "scheme", OPTIONAL, s.scheme, read_string); !r) return std::unexpected(r.error());
    if (r = read_member(*m, "style", OPTIONAL, s.style, read_style); !r) return std::unexpected(r.error());
    if (r = read_member(*m, "whitelist", OPTIONAL, s.whitelist, read_string); !r) return std::unexpected(r.error());
    if (r = read_member(*m, "custom_rules", OPTIONAL, s.custom_rules, read_rules); !r)
        return std::unexpected(r.error());
    if (r = read_member(*m, "my_schemes", OPTIONAL, s.my_schemes, read_schemes); !r) return std::unexpected(r.error());
    if (r = read_member(*m, "strict", OPTIONAL, s.strict, read_bool); !r) return std::unexpected(r.error());
    if (r = read_member(*m, "known_kinds", OPTIONAL, s.known_kinds, read_kinds); !r) return std::unexpected(r.error());
    if (r = read_member(*m, "auto_report", OPTIONAL, s.auto_report, read_bool); !r) return std::unexpected(r.error());
    return s;
}

std::string settings_file_text(const Settings& settings) {
    return to_json(settings).dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

Result<Settings> settings_from_text(std::string_view text) {
    auto value = quorl::json::parse_strict(text);
    if (!value) return std::unexpected(value.error());
    return settings_from_json(*value);
}

// ---- The file -------------------------------------------------------------------------------------

namespace {

// Readers and writers of settings.json in this process take turns: a migration that rewrites the
// file must not interleave with "save_settings", and two readers that find a damaged file must not
// both move it aside.
std::mutex& file_mutex() {
    static std::mutex m;
    return m;
}

Settings defaults() {
    Settings s;
    s.scheme = default_scheme();
    return s;
}

// The file's text for `settings`: the record's members, then every member of the file now on disk that
// this version does not know (a newer version's, or the user's own), as it was.
std::string settings_text_keeping_unknown(const fs::path& path, const Settings& settings) {
    ordered_json out = to_json(settings);
    DataFileRead old = read_data_file(path);
    if (old.outcome == DataFileRead::Text) {
        auto value = quorl::json::parse_strict(old.text_or_reason);
        if (value && value->is_object())
            for (auto it = value->begin(); it != value->end(); ++it)
                if (!out.contains(it.key())) out[it.key()] = ordered_json(it.value());
    }
    return out.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

Result<void> write_settings_file(const fs::path& path, const Settings& settings) {
    return write_data_file(path, settings_text_keeping_unknown(path, settings));
}

}  // namespace

std::optional<fs::path> settings_path(AppHandle& app) {
    auto dir = app.app_data_dir();
    if (!dir) return std::nullopt;
    return *dir / "settings.json";
}

Settings get_settings(AppHandle& app) {
    std::lock_guard lock(file_mutex());
    const auto path = settings_path(app);

    Settings settings = defaults();
    bool unreadable = false;
    std::string reason;
    if (path) {
        DataFileRead file = read_data_file(*path);
        if (file.outcome == DataFileRead::Text) {
            auto read = settings_from_text(file.text_or_reason);
            if (read) {
                settings = std::move(*read);
            } else {
                unreadable = true;
                reason = read.error().full();
            }
        } else if (file.outcome == DataFileRead::Unreadable) {
            unreadable = true;
            reason = std::move(file.text_or_reason);
        }
    }

    if (!migrate_disabled(settings.disabled_kinds, settings.known_kinds) || !path) return settings;

    // The file is rewritten. One that exists but cannot be read may hold the user's own schemes,
    // rules and whitelist with a single typing error: it is moved aside first, never overwritten.
    if (unreadable) {
        const auto backup = keep_aside(*path);
        if (!backup) {
            applog::log("设置文件读不出来（" + reason + "），也无法另存（" + backup.error().message() +
                        "），本次使用默认设置，原文件未改动");
            return settings;
        }
        const std::string note = "设置文件读不出来，已另存为 " + backup->filename().string() + "，现在使用默认设置";
        applog::log(note + "（" + reason + "）");
        app.notify("岚雀书卫", note);
    }
    (void)write_settings_file(*path, settings);  // a failure leaves the answer the same
    return settings;
}

Result<void> store_settings(AppHandle& app, const Settings& settings) {
    const auto path = settings_path(app);
    if (!path) return fail("找不到应用数据目录");
    std::lock_guard lock(file_mutex());
    return write_settings_file(*path, settings);
}

// ---- Application ----------------------------------------------------------------------------------

void apply_settings(AppState& state, const Settings& settings) {
    state.strict_mode.store(settings.strict);

    // The whitelist's matcher and the rules are built here; the engine only takes them over.
    std::vector<std::string> lines;
    std::string_view rest = settings.whitelist;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    // A list too large for a matcher leaves the whitelist as it was; the other settings still apply.
    std::optional<Whitelist> whitelist(std::in_place);
    if (auto set = whitelist->set(lines); !set) {
        applog::log("白名单未生效：" + set.error().message());
        whitelist.reset();
    }
    std::vector<std::pair<std::string, Kind>> rules;
    rules.reserve(settings.custom_rules.size());
    for (const CustomRule& rule : settings.custom_rules) rules.emplace_back(rule.pattern, rule.kind);
    CompiledRules compiled = compile_custom_rules(rules);  // refused patterns are simply not installed
    // What the user's own patterns find is theirs to hide in error reports as well.
    report::change_scrub_engine(
        [own = compiled.rules](Engine& engine) mutable { engine.custom_rules = std::move(own); });

    state.engine.change([disabled = settings.disabled_kinds, whitelist = std::move(whitelist),
                         compiled = std::move(compiled.rules)](Engine& engine) mutable {
        engine.disabled = std::move(disabled);
        if (whitelist) engine.whitelist = std::move(*whitelist);
        engine.custom_rules = std::move(compiled);
    });

    auto mapping = state.session_mapping.lock();
    if (mapping->style != settings.style) {
        mapping->style = settings.style;
        mapping->rebuild();
    }
}

std::vector<std::pair<std::size_t, std::string>> check_rules(const std::vector<std::string>& patterns) {
    std::vector<std::pair<std::size_t, std::string>> refused;
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (auto checked = check_pattern(patterns[i]); !checked) refused.emplace_back(i, std::move(checked.error()));
    return refused;
}

}  // namespace quorl::desktop
