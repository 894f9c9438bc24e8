// "log_client_error", "reveal_log", "open_site", "report_error" and "report_status": the page's script
// errors into the log and the queue, the log folder and the maker's site in the desktop's programs,
// and the user's own reports to the report service.
#include <filesystem>
#include <string>

#include "app/applog.h"
#include "app/errq.h"
#include "app/opener.h"
#include "app/reports.h"
#include "app/state.h"
#include "commands/bodies.h"
#include "quorl/report.h"

namespace quorl::desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t CLIENT_ERROR_CHARS = 300;
constexpr std::size_t REPORT_MESSAGE_CHARS = 3000;
constexpr std::size_t CONTACT_CHARS = 60;
constexpr std::size_t REPORT_LOG_LINES = 40;
constexpr std::size_t LOG_DIALOG_LINES = 40;
// The desktop's opener could not be started: nothing opens folders on this machine.
constexpr const char* NO_OPENER_MESSAGE =
    "这台电脑上没有可以打开文件夹的程序（文件管理器）。可以复制上面的位置，到终端或其他程序里打开";

}  // namespace

Answer log_client_error(AppHandle&, const Args& args) {
    auto message = args.string("message");
    if (!message) return std::unexpected(message.error());
    applog::log("界面出错：" + report::scrub(report::first_chars(*message, CLIENT_ERROR_CHARS)));
    // The queue scrubs and cuts the whole message itself.
    if (ErrorQueue* q = errq()) q->record("auto", "界面：" + *message);
    return nullptr;
}

Answer reveal_log(AppHandle&, const Args&) {
    auto file = applog::path();
    if (!file) return fail("没有日志文件");
    std::error_code ec;
    if (!fs::exists(*file, ec)) applog::log("打开日志文件夹");
    const fs::path folder = file->has_parent_path() ? file->parent_path() : *file;
    if (auto started = start_opener(folder.string()); !started) {
        applog::log("无法打开日志文件夹：" + started.error().message());
        return fail(NO_OPENER_MESSAGE);
    }
    return nullptr;
}

Answer log_info(AppHandle&, const Args&) {
    nlohmann::ordered_json answer;
    if (auto file = applog::path()) {
        answer["folder"] = (file->has_parent_path() ? file->parent_path() : *file).string();
        answer["file"] = file->string();
    } else {
        answer["folder"] = nullptr;
        answer["file"] = nullptr;
    }
    answer["tail"] = applog::tail(LOG_DIALOG_LINES);
    return answer;
}

Answer open_site(AppHandle&, const Args& args) {
    auto url = args.string("url");
    if (!url) return std::unexpected(url.error());
    if (!url->starts_with(SITE_ROOT)) return fail("不支持的地址");
    if (auto started = start_opener(*url); !started) return std::unexpected(started.error());
    return nullptr;
}

Answer report_error(AppHandle& app, const Args& args) {
    auto message = args.string("message");
    if (!message) return std::unexpected(message.error());
    auto kind_arg = args.optional_string("kind");
    if (!kind_arg) return std::unexpected(kind_arg.error());
    auto contact = args.optional_string("contact");
    if (!contact) return std::unexpected(contact.error());

    const bool feedback = *kind_arg && **kind_arg == "feedback";
    const std::string kind = feedback ? "feedback" : "error";
    // The user wrote the message or saw it before sending: it goes as it is, only cut.
    const std::string cut = report::first_chars(*message, REPORT_MESSAGE_CHARS);
    // nlohmann::json keeps members sorted by name, the order the service expects.
    const json body = {
        {"arch", "x86_64"},
        {"contact", report::first_chars(contact->value_or(""), CONTACT_CHARS)},
        {"fingerprint", feedback ? std::string() : report::fingerprint("error", report::scrub(cut))},
        {"kind", kind},
        {"log", report::scrub(applog::tail(REPORT_LOG_LINES))},
        {"machine", machine_id(app)},
        {"message", cut},
        {"os", "linux"},
        {"platform", "linux-deb"},
        {"system", report::system_info("电脑版")},
        {"version", std::string(VERSION)},
    };
    auto reply = pay_json({pay_base() + "/api/report", body.dump(-1, ' ', false, json::error_handler_t::replace)});
    if (!reply) return std::unexpected(reply.error());
    std::string no;
    if (reply->is_object()) {
        auto it = reply->find("no");
        if (it != reply->end() && it->is_string()) no = it->get<std::string>();
    }
    applog::log(std::string("已发送") + (feedback ? "反馈" : "错误报告") + " " + no);
    return std::move(*reply);
}

Answer report_status(AppHandle& app, const Args& args) {
    auto ids = args.list("ids");
    if (!ids) return std::unexpected(ids.error());
    json list = json::array();
    for (const auto& id : *ids) list.push_back(id.get<std::int64_t>());
    const json body = {{"ids", std::move(list)}, {"machine", machine_id(app)}};
    auto reply = pay_json({pay_base() + "/api/report/status", body.dump()});
    if (!reply) return std::unexpected(reply.error());
    return std::move(*reply);
}

}  // namespace quorl::desktop::commands
