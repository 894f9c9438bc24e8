#include "app/curl_util.h"

#include <mutex>

namespace quorl::desktop::net {

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlHandle::~CurlHandle() {
    if (headers) curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
}

std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* user) {
    auto* reply = static_cast<CappedBody*>(user);
    const std::size_t n = size * count;
    if (reply->body.size() + n > reply->cap) {
        reply->too_large = true;
        return 0;  // ends the transfer
    }
    reply->body.append(data, n);
    return n;
}

bool is_loopback_authority(std::string_view rest) {
    for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
        if (rest.starts_with(host) &&
            (rest.size() == host.size() || rest[host.size()] == ':' || rest[host.size()] == '/'))
            return true;
    }
    return false;
}

}  // namespace quorl::desktop::net
