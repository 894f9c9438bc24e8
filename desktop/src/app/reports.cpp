// Report requests over libcurl, the queue upload and its timer.
#include "app/reports.h"

#include <curl/curl.h>
#include <sys/random.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "app/app_handle.h"
#include "app/applog.h"
#include "app/curl_util.h"
#include "app/errq.h"
#include "app/settings.h"
#include "app/state.h"
#include "quorl/files.h"
#include "quorl/utf8.h"

namespace quorl::desktop {

namespace fs = std::filesystem;

namespace {

// A reply larger than this is not one the service sends; it is read as unreadable.
constexpr std::size_t MAX_REPLY = 1 << 20;
// The service's own error text is shown in a notice: keep it to a notice's length.
constexpr std::size_t MAX_ERROR_CHARS = 300;

// HTTPS anywhere; plain HTTP only to this machine.
bool address_allowed(std::string_view url) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        return out;
    };
    const std::string u = lower(url.substr(0, std::min<std::size_t>(url.size(), 32)));
    if (u.starts_with("https://")) return true;
    if (!u.starts_with("http://")) return false;
    return net::is_loopback_authority(std::string_view(u).substr(7));
}

}  // namespace

std::string pay_base() {
    if (const char* env = std::getenv("QUORL_PAY_URL"); env && utf8::is_valid(env)) return env;
    return std::string(DEFAULT_PAY_BASE);
}

Result<nlohmann::ordered_json> pay_json(const PostRequest& request) {
    if (!address_allowed(request.url)) return fail(std::string(NET_MESSAGE));
    net::init_curl_once();
    net::CurlHandle h;
    if (!h.curl) return fail(std::string(NET_MESSAGE));
    net::CappedBody reply{MAX_REPLY};
    h.headers = curl_slist_append(h.headers, "Content-Type: application/json");
    h.headers = curl_slist_append(h.headers, "Accept: application/json");
    curl_easy_setopt(h.curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(h.curl, CURLOPT_POST, 1L);
    curl_easy_setopt(h.curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h.curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count() * 1000));
    curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, net::append_capped);
    curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &reply);
    const CURLcode sent = curl_easy_perform(h.curl);
    if (reply.too_large) return fail(std::string(UNREADABLE_MESSAGE));
    if (sent != CURLE_OK) return fail(std::string(NET_MESSAGE));
    long status = 0;
    curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
    const bool success = status >= 200 && status <= 299;

    nlohmann::ordered_json value;
    try {
        value = nlohmann::ordered_json::parse(reply.body);
    } catch (const nlohmann::json::exception&) {
        return fail(std::string(UNREADABLE_MESSAGE));
    }
    if (success) return value;
    if (value.is_object()) {
        auto error = value.find("error");
        if (error != value.end() && error->is_string())
            return fail(report::first_chars(error->get<std::string>(), MAX_ERROR_CHARS));
    }
    return fail(std::string(BUSY_MESSAGE));
}

std::string machine_id(AppHandle& app) {
    static std::mutex mutex;
    auto dir = app.app_data_dir();
    if (!dir) return {};
    const fs::path file = *dir / "machine-id";
    std::lock_guard lock(mutex);
    if (auto bytes = files::read_bounded(file, 256)) {
        std::string id = *bytes;
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
        bool hex = id.size() == 32;
        for (char c : id) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        if (hex) return id;
    }
    unsigned char random[16];
    std::size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : random) {
        id += HEX[b >> 4];
        id += HEX[b & 15];
    }
    std::error_code ec;
    fs::create_directories(*dir, ec);
    (void)files::write_atomic(file, id + "\n", 0600);
    return id;
}

nlohmann::json upload_body(const std::vector<report::QueuedError>& items, const std::string& machine,
                           const std::string& system) {
    // nlohmann::json keeps object members sorted by name: the order the service expects.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : items)
        list.push_back({{"count", e.count}, {"fingerprint", e.fingerprint}, {"kind", e.kind}, {"message", e.message}});
    return {{"arch", "x86_64"},
            {"items", std::move(list)},
            {"machine", machine},
            {"os", "linux"},
            {"platform", "linux-deb"},
            {"system", system},
            {"version", std::string(VERSION)}};
}

void flush_queue(AppHandle& app, report::ErrorQueue& queue) {
    const auto items = queue.pending();
    if (items.empty()) return;
    if (!get_settings(app).auto_report) return;
    const nlohmann::json body = upload_body(items, machine_id(app), report::system_info("电脑版"));
    auto reply =
        pay_json({pay_base() + "/api/errors", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
    if (!reply) return;  // tried again at the next attempt
    queue.forget(items);
    applog::log("已自动发送错误报告 " + std::to_string(items.size()) + " 类（不含你的文字和文件，可在「关于」里关闭）");
}

void flush_errors(AppHandle& app) {
    if (report::ErrorQueue* q = errq()) flush_queue(app, *q);
}

bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

bool sleep_secs(std::int64_t seconds, std::stop_token stop) {
    return sleep_for(std::chrono::seconds(seconds), std::move(stop));
}

void flush_timer(AppHandle& app, std::stop_token stop, std::chrono::milliseconds first,
                 std::chrono::milliseconds every) {
    if (!sleep_for(first, stop)) return;
    flush_errors(app);
    while (sleep_for(every, stop)) flush_errors(app);
}

void report_flush_task(AppHandle& app, std::stop_token stop) {
    flush_timer(app, std::move(stop), std::chrono::seconds(20), std::chrono::seconds(600));
}

}  // namespace quorl::desktop
