// The table, the argument check and the boundary every call goes through.
#include "commands/commands.h"

#include <limits>
#include <new>

#include "app/panic_hook.h"
#include "app/settings.h"
#include "commands/bodies.h"

namespace quorl::desktop {

namespace {

using enum ArgType;
// Short aliases so each table row fits on one line; the value chosen per row decides which of the
// Dispatcher's WorkQueues runs that command.
constexpr Runs AT_ONCE = Runs::AtOnce;
constexpr Runs TASK = Runs::Task;
constexpr Runs DETECTION = Runs::Detection;

// Builds an optional Param: check_arguments skips it when it is absent or null, but still checks
// its type when it is present with a non-null value.
constexpr Param opt(std::string_view key, ArgType type) { return Param{key, type, true}; }

using namespace commands;

// Every command the page can call. Commands whose work is not in this build answer
// not_built_message until it is.
constexpr std::array COMMANDS{
    // The text in the masking view.
    Command{"detect", {{{"text", String}}}, DETECTION, detect},
    Command{"preview", {{{"text", String}, {"spans", Spans}}}, AT_ONCE, preview},
    Command{"commit", {{{"text", String}, {"spans", Spans}}}, AT_ONCE, commit},
    Command{"restore", {{{"text", String}}}, AT_ONCE, restore},
    Command{"restore_segments", {{{"text", String}}}, AT_ONCE, restore_segments},
    Command{"kinds", {}, AT_ONCE, kinds},
    Command{"mapping", {}, AT_ONCE, mapping},
    Command{"mapping_rows", {}, AT_ONCE, mapping_rows},
    Command{"ambiguous_placeholders", {}, AT_ONCE, ambiguous_placeholders},
    Command{"set_replacement",
            {{{"kind", KindName}, {"original", String}, {"replacement", String}, opt("text", String)}},
            AT_ONCE,
            set_replacement},
    Command{"reset_session", {}, AT_ONCE, reset_session},
    Command{"status", {}, AT_ONCE, status},
    // The window: closing it once the page has asked about what is not saved.
    Command{"quit", {}, AT_ONCE, quit},
    // Dictionary, rules and presets.
    Command{"get_dict", {}, AT_ONCE, get_dict},
    Command{"save_dict", {{{"text", String}}}, AT_ONCE, save_dict},
    Command{"test_rule", {{{"pattern", String}, {"text", String}}}, AT_ONCE, test_rule},
    Command{"check_rules", {{{"patterns", Strings}}}, AT_ONCE, check_rules},
    Command{"schemes", {}, AT_ONCE, schemes},
    // Mapping files.
    Command{"export_mapping", {}, TASK, export_mapping},
    Command{"import_mapping", {}, TASK, import_mapping},
    // Settings and scheme files.
    Command{"get_settings", {}, AT_ONCE, get_settings},
    Command{"save_settings", {{{"settings", SettingsRecord}}}, AT_ONCE, save_settings},
    Command{"export_scheme", {{{"scheme", SchemeRecord}}}, TASK, export_scheme},
    Command{"import_scheme", {}, TASK, import_scheme},
    // The open document.
    Command{"open_file", {}, TASK, open_file},
    Command{"open_path", {{{"path", String}}}, TASK, open_path},
    Command{"cancel_open", {}, AT_ONCE, cancel_open},
    Command{"take_pending_file", {}, AT_ONCE, take_pending_file},
    Command{"close_file", {}, AT_ONCE, close_file},
    Command{"export_file", {{{"spans", Spans}}}, TASK, export_file},
    Command{"export_redacted",
            {{{"spans", Spans}, opt("manual", PageBoxes), opt("keep", Integers)}},
            TASK,
            export_redacted},
    Command{"restore_file", {}, TASK, restore_file},
    Command{"restore_path", {{{"path", String}}}, TASK, restore_path},
    // Page views and boxes.
    Command{"page_image", {{{"page", Unsigned}, {"width", Unsigned32}}}, TASK, page_image},
    Command{"auto_boxes", {{{"page", Unsigned}}}, TASK, auto_boxes},
    Command{"span_boxes", {{{"ranges", Ranges}}}, AT_ONCE, span_boxes},
    // Pictures inside an Office document.
    Command{"picture_image", {{{"index", Unsigned}, {"width", Unsigned32}}}, TASK, picture_image},
    Command{"picture_boxes", {{{"ranges", Ranges}}}, AT_ONCE, picture_boxes},
    Command{"reveal", {{{"path", String}}}, AT_ONCE, reveal},
    // Batch runs.
    Command{"batch_expand", {{{"paths", Strings}}}, AT_ONCE, batch_expand},
    Command{"batch_pick_files", {}, TASK, batch_pick_files},
    Command{"batch_pick_folder", {}, TASK, batch_pick_folder},
    Command{"batch_pick_output", {}, TASK, batch_pick_output},
    Command{"batch_start", {{{"files", Jobs}, opt("outDir", String), opt("paged", String)}}, AT_ONCE, batch_start},
    Command{"batch_cancel", {}, AT_ONCE, batch_cancel},
    // Updates.
    Command{"check_update", {}, TASK, check_update},
    Command{"install_update", {}, TASK, install_update},
    // Log, site and reports.
    Command{"log_client_error", {{{"message", String}}}, AT_ONCE, log_client_error},
    Command{"reveal_log", {}, AT_ONCE, reveal_log},
    Command{"log_info", {}, AT_ONCE, log_info},
    Command{"open_site", {{{"url", String}}}, AT_ONCE, open_site},
    Command{"report_error", {{{"message", String}, opt("kind", String), opt("contact", String)}}, TASK, report_error},
    Command{"report_status", {{{"ids", Integers}}}, TASK, report_status},
};

// The wording that wrong_argument_message puts after "应是"; every enumerator has its own case, so
// the trailing empty string is reached only for a value outside the enum.
std::string_view type_phrase(ArgType type) {
    switch (type) {
        case String: return "字符串";
        case Unsigned: return "非负整数";
        case Unsigned32: return "不超过 4294967295 的非负整数";
        case KindName: return "种类名称（如 Person）";
        case Strings: return "字符串列表";
        case Integers: return "整数列表";
        case Spans: return "命中列表（每项含 start、end、kind、source）";
        case Ranges: return "[起点, 终点] 的列表";
        case PageBoxes: return "[页码, [x0, y0, x1, y1]] 的列表";
        case Jobs: return "文件列表（每项含 path、rel）";
        case Record: return "对象";
        case SettingsRecord: return "设置记录（含 auto_update 等字段的对象）";
        case SchemeRecord: return "方案记录（含 name、kinds、style 的对象）";
    }
    return "";
}

// Accepts a JSON integer of zero or more, whether nlohmann stored it as unsigned or as signed: 5
// parsed as unsigned passes at once, -3 stored as signed fails the >= 0 test, and 2.0 fails both
// because is_number_integer is false for floats.
bool is_unsigned(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return true;
    return v.is_number_integer() && v.get<std::int64_t>() >= 0;
}

// Accepts any integer that fits int64: an unsigned value above INT64_MAX, such as 2^63, is
// refused, every value stored as signed passes, and floats fail.
bool is_signed64(const nlohmann::json& v) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return v.is_number_integer();
}

// True only for an array whose items all pass pred; an empty array passes, and a non-array fails
// without pred ever running.
template <class Pred>
bool all_of(const nlohmann::json& v, Pred pred) {
    if (!v.is_array()) return false;
    for (const auto& item : v)
        if (!pred(item)) return false;
    return true;
}

// The type test shared by check_arguments and the Args readers, so the table's check and the
// readers accept exactly the same values; for Spans, SettingsRecord and SchemeRecord it runs the
// full parse and discards the result, and the readers parse again.
bool has_type(const nlohmann::json& v, ArgType type) {
    switch (type) {
        case String: return v.is_string();
        case Unsigned: return is_unsigned(v);
        // The uint64 read cannot see a negative here because is_unsigned ran first; 4294967295
        // passes and 4294967296 fails.
        case Unsigned32: return is_unsigned(v) && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
        // KindName must be a string and also a name kind_from_name accepts, so an unknown kind
        // fails as the wrong type rather than reaching the body.
        case KindName: return v.is_string() && kind_from_name(v.get_ref<const std::string&>()).has_value();
        case Strings: return all_of(v, [](const auto& s) { return s.is_string(); });
        case Integers: return all_of(v, is_signed64);
        case Spans: return all_of(v, [](const auto& s) { return span_from_json(s).has_value(); });
        case Ranges:
            return all_of(v, [](const auto& r) {
                // Each range must be a list of exactly two non-negative integers; whether start is
                // below end is not checked here.
                return r.is_array() && r.size() == 2 && is_unsigned(r[0]) && is_unsigned(r[1]);
            });
        case PageBoxes:
            return all_of(v, [](const auto& b) {
                // The page must be a non-negative integer and the rectangle exactly four numbers,
                // where floats are allowed.
                return b.is_array() && b.size() == 2 && is_unsigned(b[0]) && b[1].is_array() && b[1].size() == 4 &&
                       all_of(b[1], [](const auto& x) { return x.is_number(); });
            });
        case Jobs:
            // Each job needs string "path" and "rel" fields; any other fields are ignored.
            return all_of(v, [](const auto& j) {
                if (!j.is_object()) return false;
                auto path = j.find("path");
                auto rel = j.find("rel");
                return path != j.end() && path->is_string() && rel != j.end() && rel->is_string();
            });
        case Record: return v.is_object();
        // The record passes only if settings_from_json reads it, so its strictness decides what
        // save_settings can receive.
        case SettingsRecord: return settings_from_json(v).has_value();
        case SchemeRecord: return my_scheme_from_json(v).has_value();
    }
    return false;
}

}  // namespace

// Counts the leading params with a non-empty key: unused slots of the four-slot array are default
// Params with an empty key, so detect gives a span of 1; a slot after the first empty key is never
// read.
std::span<const Param> Command::arguments() const {
    std::size_t n = 0;
    while (n < params.size() && !params[n].key.empty()) ++n;
    return std::span<const Param>(params.data(), n);
}

// A span over the static table, valid for the whole run of the program.
std::span<const Command> command_table() { return COMMANDS; }

// Linear scan by exact byte comparison; the first matching row wins, so a repeated name would
// leave the later row unreachable.
const Command* find_command(std::string_view name) {
    for (const Command& c : COMMANDS)
        if (c.name == name) return &c;
    return nullptr;
}

std::string unknown_command_message(std::string_view name) { return "没有这个命令：" + std::string(name); }

std::string bad_arguments_message(std::string_view name) { return "命令 " + std::string(name) + " 的参数应是一个对象"; }

std::string missing_argument_message(std::string_view command, std::string_view key) {
    return "命令 " + std::string(command) + " 缺少参数 " + std::string(key);
}

std::string wrong_argument_message(std::string_view command, std::string_view key, ArgType type) {
    return "命令 " + std::string(command) + " 的参数 " + std::string(key) + " 应是" + std::string(type_phrase(type));
}

std::string not_built_message(std::string_view name) { return "尚未完成：" + std::string(name); }

// Stops at the first failing param in table order, so with two bad arguments only the first listed
// is reported.
std::optional<std::string> check_arguments(const Command& command, const nlohmann::json& args) {
    for (const Param& p : command.arguments()) {
        auto it = args.find(p.key);
        // For a required key, a present null does not count as missing: it falls through to
        // has_type and fails as the wrong type, so "text": null on detect gives the wrong-type
        // message; an optional key that is absent or null is skipped.
        if (it == args.end() || (p.optional && it->is_null())) {
            if (p.optional) continue;
            return missing_argument_message(command.name, p.key);
        }
        if (!has_type(*it, p.type)) return wrong_argument_message(command.name, p.key, p.type);
    }
    return std::nullopt;
}

Answer run_command(AppHandle& app, const Command& command, const nlohmann::json& args, std::stop_token stop) {
    // A function-local static object, built once, so that null arguments can be bound by reference
    // as an empty object without a copy per call.
    static const nlohmann::json EMPTY = nlohmann::json::object();
    const nlohmann::json& object = args.is_null() ? EMPTY : args;
    // Arrays, strings and numbers end here with the bad-arguments message before any key is looked
    // up.
    if (!object.is_object()) return fail(bad_arguments_message(command.name));
    if (auto bad = check_arguments(command, object)) return fail(std::move(*bad));
    try {
        // Args keeps a reference to object, which is either the caller's args or the static EMPTY,
        // so it outlives the body call.
        return command.body(app, Args(command.name, object, std::move(stop)));
    } catch (const std::bad_alloc&) {
        return fail(OUT_OF_MEMORY);
    } catch (...) {
        // Any other exception is reported through the panic hook, then answered as an error whose
        // text is the panic message with a prefix.
        PanicInfo info = panic_info(std::current_exception());
        report_panic(info);
        return fail("程序出错：" + info.message);
    }
}

// ---- Reading arguments ----------------------------------------------------------------------------

Result<const nlohmann::json*> Args::get(std::string_view key, ArgType type) const {
    // Every typed reader goes through here and re-runs has_type, so a key the table does not list,
    // or a type unlike the table's, still yields the argument error rather than a wrong value.
    auto it = object_.find(key);
    if (it == object_.end()) return fail(missing_argument_message(command_, key));
    if (!has_type(*it, type)) return fail(wrong_argument_message(command_, key, type));
    return &*it;
}

Result<std::string> Args::string(std::string_view key) const {
    auto v = get(key, String);
    if (!v) return std::unexpected(v.error());
    return (*v)->get<std::string>();
}

Result<std::uint64_t> Args::unsigned_integer(std::string_view key) const {
    auto v = get(key, Unsigned);
    if (!v) return std::unexpected(v.error());
    return (*v)->get<std::uint64_t>();
}

Result<Kind> Args::kind(std::string_view key) const {
    auto v = get(key, KindName);
    if (!v) return std::unexpected(v.error());
    // Dereferenced unchecked because get with KindName already required kind_from_name to give a
    // value.
    return *kind_from_name((*v)->get_ref<const std::string&>());
}

Result<std::vector<Span>> Args::spans(std::string_view key) const {
    auto v = get(key, Spans);
    if (!v) return std::unexpected(v.error());
    std::vector<Span> out;
    out.reserve((*v)->size());
    // Each item already passed span_from_json inside has_type, so the optional holds a span here.
    for (const auto& item : **v) out.push_back(*span_from_json(item));
    return out;
}

// Only checks that the value is an array, leaving item types to the table's check; the message
// names the type listed for this key in the command's row, or Strings when the key is not listed,
// so a string passed as "keep" on export_redacted reports 整数列表.
Result<nlohmann::json> Args::list(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end()) return fail(missing_argument_message(command_, key));
    if (!it->is_array()) {
        ArgType type = Strings;
        if (const Command* c = find_command(command_))
            for (const Param& p : c->arguments())
                if (p.key == key) type = p.type;
        return fail(wrong_argument_message(command_, key, type));
    }
    // Hands back a copy of the array, not a reference into the call's arguments.
    return *it;
}

// Any JSON object passes; its fields are left to the caller's own record reader.
Result<nlohmann::json> Args::record(std::string_view key) const {
    auto v = get(key, Record);
    if (!v) return std::unexpected(v.error());
    return **v;
}

// Absent or null gives an empty optional; otherwise the same check as string applies, so "outDir":
// 5 is the wrong-type error, not absent.
Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return std::optional<std::string>();
    auto v = string(key);
    if (!v) return std::unexpected(v.error());
    return std::optional<std::string>(std::move(*v));
}

// Same rule as optional_string, with the array-only check of list.
Result<std::optional<nlohmann::json>> Args::optional_list(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return std::optional<nlohmann::json>();
    auto v = list(key);
    if (!v) return std::unexpected(v.error());
    return std::optional<nlohmann::json>(std::move(*v));
}

}  // namespace quorl::desktop
