// The report service client: its base address, the one request function every report request goes
// through, the upload of the error queue and the timer that runs it in the background.
//
// Nothing leaves the machine unless the user's auto_report setting allows it (the queue upload) or the
// user sends a report (the report commands). Requests are POSTs of a JSON object over libcurl with
// TLS certificate and host checks on, a fresh client each time with a 15-second total timeout. The
// base address is QUORL_PAY_URL when set, else the maker's HTTPS address; plain HTTP is accepted only
// for a loopback host (a local stand-in for the service), so reports never cross a network in clear.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorl/error.h"
#include "quorl/report.h"

namespace quorl::desktop {

class AppHandle;

// The maker's web site, whose addresses "open_site" opens; the default service base lives on it.
inline constexpr std::string_view SITE_ROOT = "https://quorl.app/";
inline constexpr std::string_view DEFAULT_PAY_BASE = "https://quorl.app/pay";

// The three messages every failed report request ends in (the third one unless the service gave its
// own "error" text).
inline constexpr std::string_view NET_MESSAGE = "连不上岚雀书卫服务器，请检查网络后重试";
inline constexpr std::string_view UNREADABLE_MESSAGE = "服务器返回的内容看不懂，请稍后再试";
inline constexpr std::string_view BUSY_MESSAGE = "服务器忙，请稍后再试";

// QUORL_PAY_URL unchanged when it is set and valid UTF-8, else DEFAULT_PAY_BASE. Read afresh per request.
std::string pay_base();

struct PostRequest {
    std::string url;   // the base followed by the path
    std::string body;  // the JSON text
    std::chrono::seconds timeout{15};
};

// Sends the request and answers the reply body as JSON on a success status (200-299). Fails with
// NET_MESSAGE when it cannot be sent or no reply comes (the address is refused, no connection, TLS,
// timeout), UNREADABLE_MESSAGE when the body is not JSON (whatever the status), and otherwise with
// the service's "error" string or BUSY_MESSAGE.
Result<nlohmann::ordered_json> pay_json(const PostRequest& request);

// An anonymous identifier of this installation: random, made on first use and kept in the application
// data directory (empty when there is none).
std::string machine_id(AppHandle& app);

// The body of "/api/errors" for these queued errors, members in ascending order of their names.
nlohmann::json upload_body(const std::vector<report::QueuedError>& items, const std::string& machine,
                           const std::string& system);

// One upload attempt of `queue`: nothing when it is empty or auto_report is off; on success the sent
// entries leave the queue and the log says how many were sent; a failure is dropped and the queue
// stays for the next attempt.
void flush_queue(AppHandle& app, report::ErrorQueue& queue);
// flush_queue on ERRQ, when it is set.
void flush_errors(AppHandle& app);

// Waits `duration` or until stop is requested; false when it was stopped.
bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop);
bool sleep_secs(std::int64_t seconds, std::stop_token stop);

// The background upload: a first attempt after `first`, then one every `every`, until stopped.
void flush_timer(AppHandle& app, std::stop_token stop, std::chrono::milliseconds first,
                 std::chrono::milliseconds every);
// flush_timer with 20 seconds and 600 seconds. Started once by the set-up hook on a background thread
// of the shell, which stops it when the application ends.
void report_flush_task(AppHandle& app, std::stop_token stop);

}  // namespace quorl::desktop
