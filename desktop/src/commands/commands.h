// The command table: every command the page can call, by exact name, with its arguments, how it runs
// and its body.
//
// A call names a command and passes a JSON object of arguments. Before the body runs, the arguments
// the table lists are read by key, in the table's order: the first one that is missing (a required
// one) or has the wrong JSON type ends the call with the bridge's argument error, and the body does
// not run. An optional argument that is absent or null counts as absent; keys the command does not
// list are ignored. A body then reads its arguments through Args and answers a JSON value or an
// Error, whose text (page_text) the page shows and whose code tells refusals apart inside.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorl/error.h"
#include "quorl/kinds.h"

namespace quorl::desktop {

class AppHandle;

using Answer = Result<nlohmann::ordered_json>;

// The JSON type an argument must have.
enum class ArgType : std::uint8_t {
    String,
    Unsigned,        // a non-negative integer
    Unsigned32,      // a non-negative integer that fits 32 bits
    KindName,        // a kind's JSON name ("Person" … "Custom")
    Strings,         // a list of strings
    Integers,        // a list of integers (signed 64-bit)
    Spans,           // a list of hits: {"start","end","kind","source"} records (or four-element lists)
    Ranges,          // a list of [start, end] pairs of non-negative integers
    PageBoxes,       // a list of [page, [x0, y0, x1, y1]]
    Jobs,            // a list of {"path": string, "rel": string} records
    Record,          // a JSON object (its fields are read by the command's own record reader)
    SettingsRecord,  // an object that reads strictly as the stored settings
    SchemeRecord,    // an object that reads strictly as an own scheme
};

struct Param {
    std::string_view key;
    ArgType type = ArgType::String;
    bool optional = false;
};

// The arguments of one call, after the table's check: reading a listed argument cannot fail then,
// but the readers still answer the argument error rather than trust their caller.
class Args {
public:
    Args(std::string_view command, const nlohmann::json& object, std::stop_token stop = {})
        : command_(command), object_(object), stop_(std::move(stop)) {}

    std::string_view command() const { return command_; }
    // Requested when the call is no longer wanted (a newer detection overtook it).
    const std::stop_token& stop() const { return stop_; }

    Result<std::string> string(std::string_view key) const;
    Result<std::uint64_t> unsigned_integer(std::string_view key) const;
    Result<Kind> kind(std::string_view key) const;
    Result<std::vector<Span>> spans(std::string_view key) const;
    Result<nlohmann::json> list(std::string_view key) const;
    Result<nlohmann::json> record(std::string_view key) const;

    // Absent or null: nothing; present: the value when it has the type, else the argument error.
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    Result<std::optional<nlohmann::json>> optional_list(std::string_view key) const;

private:
    Result<const nlohmann::json*> get(std::string_view key, ArgType type) const;

    std::string_view command_;
    const nlohmann::json& object_;
    std::stop_token stop_;
};

enum class Runs {
    AtOnce,     // in order on the command thread
    Task,       // on the task pool; may block on a dialog, the disk or the network
    Detection,  // in order on the detection thread, so that a long detection holds up no other command;
                // each call stops the one before it (running or queued), which then answers null
};

struct Command {
    std::string_view name;
    std::array<Param, 4> params;  // in reading order; unused slots have an empty key
    Runs runs;
    Answer (*body)(AppHandle& app, const Args& args);

    std::span<const Param> arguments() const;
};

std::span<const Command> command_table();

// The command of that exact name (byte for byte, case-sensitive), or null.
const Command* find_command(std::string_view name);

// Reads the command's arguments by the table: nothing when they are all there with their types,
// else the argument error of the first one that is not. `args` must be an object.
std::optional<std::string> check_arguments(const Command& command, const nlohmann::json& args);

// One call, start to end, on the calling thread: arguments that are not an object (null counts as
// empty) or do not pass the table's check are the argument error; then the body runs. Whatever the
// body throws is handed to the panic hook and answered as an error, so a failing command never takes
// the application down; its locks were released on the way out. Running out of memory is no fault of
// the program: it is answered with OUT_OF_MEMORY and reported to nobody. `stop` reaches the body
// (Args::stop).
Answer run_command(AppHandle& app, const Command& command, const nlohmann::json& args, std::stop_token stop = {});

inline constexpr const char* OUT_OF_MEMORY = "内存不足，没能完成：请关闭其他程序后再试，或把文件拆小";

// The bridge's own answers.
std::string unknown_command_message(std::string_view name);
std::string bad_arguments_message(std::string_view name);
std::string missing_argument_message(std::string_view command, std::string_view key);
std::string wrong_argument_message(std::string_view command, std::string_view key, ArgType type);

// The answer of a command whose work is not in this build yet (code Unsupported).
std::string not_built_message(std::string_view name);

}  // namespace quorl::desktop
