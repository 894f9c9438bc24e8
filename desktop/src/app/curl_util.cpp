/*
 * Shared libcurl helpers: a once-only global initialisation, cleanup of an owned easy handle, a
 * write callback that caps the reply body, user-facing failure texts, and a loopback-host check.
 * Callers run init_curl_once before making handles and pass a CappedBody as the write data for
 * append_capped.
 */
#include "app/curl_util.h"

#include <mutex>
#include <string>

namespace quorl::desktop::net {

void init_curl_once() {
    static std::once_flag once;
    // call_once makes concurrent first callers wait until curl_global_init has returned; its
    // result is not checked.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlHandle::~CurlHandle() {
    // Each pointer is checked, so a handle whose init failed, or that has no headers, frees
    // nothing for it.
    if (headers) curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
}

std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* user) {
    auto* reply = static_cast<CappedBody*>(user);
    const std::size_t n = size * count;
    // The check is on the total after appending. With cap 100, body 90 and a 20-byte chunk, 110 >
    // 100, so the chunk is refused and the body stays at 90 bytes.
    if (reply->body.size() + n > reply->cap) {
        reply->too_large = true;
        return 0;  // ends the transfer
    }
    reply->body.append(data, n);
    return n;
}

std::string failure_text(CURLcode code, long http_status) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return "找不到服务器，可能没有联网。请检查网络连接后重试";
        case CURLE_COULDNT_CONNECT: return "连不上服务器。请检查网络连接和代理设置后重试";
        case CURLE_OPERATION_TIMEDOUT: return "连接服务器超时，网络可能不稳定。请稍后重试";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return "和服务器的安全连接没有建立起来。请确认电脑的日期和时间正确、网络没有被拦截后重试";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return "网络连接中断了。请检查网络后重试";
        case CURLE_HTTP_RETURNED_ERROR:
            // 404 gets its own text, 5xx names the status as temporary, and any other status reads
            // as a refusal.
            if (http_status == 404) return "服务器上没有找到要下载的内容，请稍后重试";
            if (http_status >= 500) return "服务器暂时不可用（HTTP " + std::to_string(http_status) + "），请稍后重试";
            return "服务器拒绝了请求（HTTP " + std::to_string(http_status) + "），请稍后重试";
        default: return "网络出错了。请检查网络连接后重试";
    }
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
