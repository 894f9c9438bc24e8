// "check_update" and "install_update": the offer of the feed, kept in the state between the two, and
// its installation with progress events, the restart, and the three messages of a failed install.
#include <string>

#include "app/app_handle.h"
#include "app/applog.h"
#include "app/minisign.h"
#include "app/opener.h"
#include "app/reports.h"
#include "app/state.h"
#include "app/updater.h"
#include "commands/bodies.h"

namespace quorl::desktop::commands {

using nlohmann::ordered_json;

Answer check_update(AppHandle& app, const Args&) {
    // The updater: settings whose key cannot verify anything make no updater.
    const update::Settings settings = app.updater_settings();
    if (auto key = minisign::parse_public_key_base64(settings.public_key); !key) return fail(key.error().message());

    auto offer = update::check(settings, VERSION);
    if (!offer) return fail("检查更新失败：" + offer.error().message());

    ordered_json answer = nullptr;
    if (*offer) answer = {{"current", (*offer)->current}, {"version", (*offer)->version}, {"notes", (*offer)->notes}};
    *app.state().pending_update.lock() = std::move(*offer);
    return answer;
}

Answer install_update(AppHandle& app, const Args&) {
    std::optional<update::Offer> offer;
    {
        auto pending = app.state().pending_update.lock();
        offer.swap(*pending);
    }
    if (!offer) return fail(std::string(NO_PENDING_UPDATE_MESSAGE));

    const update::Settings settings = app.updater_settings();
    applog::log("开始安装更新 " + offer->version);
    auto progress = [&app](std::uint64_t done, std::optional<std::uint64_t> total) {
        ordered_json payload = ordered_json::array({done, nullptr});
        if (total) payload[1] = *total;
        app.emit("update-progress", payload);
    };
    auto installed = update::install(settings, *offer, progress);
    if (installed) {
        auto restarted = app.restart(*installed);
        if (restarted) return nullptr;  // a handle that does not replace the process (tests)
        // The new version did not start: the old one goes back in place.
        Error error = restarted.error();
        if (auto back = update::roll_back(settings.app_dir); !back) error.context(back.error().message());
        installed = std::unexpected(std::move(error));
    }
    const Error& error = installed.error();
    applog::log("更新失败：" + error.full());
    return fail(install_failure_message(error));
}

std::string install_failure_message(const Error& error) {
    switch (error.code()) {
        case Error::Code::Verification:
            return "更新包校验失败，已取消安装，当前版本不受影响。请稍后再试，或到官网下载最新版。";
        case Error::Code::Network:
            return "更新下载或安装失败，当前版本不受影响。请检查网络后重试。（" + error.message() + "）";
        default:
            // The download page in the browser; a failure to start the browser changes nothing.
            (void)start_opener(std::string(SITE_ROOT) + "download.html#linux");
            return "新版本已下载，但没能安装（没有输入管理员密码，或被系统安全策略拦下），当前版本不受影响。"
                   "已在浏览器里打开下载页，可以下载安装包后双击安装。（" +
                   error.message() + "）";
    }
}

}  // namespace quorl::desktop::commands
