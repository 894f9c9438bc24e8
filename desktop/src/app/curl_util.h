// What the report client and the updater share of libcurl: one global initialisation, an owned easy
// handle, a reply body with a size cap, and the loopback hosts to which plain HTTP may go.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quorl::desktop::net {

// curl_global_init, once per process, before the first handle.
void init_curl_once();

// An easy handle (null when libcurl could not make one) and its request headers, freed together.
struct CurlHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    CurlHandle() = default;
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    ~CurlHandle();
};

// A reply body that stops the transfer once it would grow past `cap` bytes (too_large is then set).
struct CappedBody {
    std::size_t cap;
    std::string body{};
    bool too_large = false;
};
// CURLOPT_WRITEFUNCTION for a CappedBody passed as CURLOPT_WRITEDATA.
std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* user);

// A failed transfer as the user reads it: what went wrong and what to do, in Chinese. `http_status`
// is the server's status for CURLE_HTTP_RETURNED_ERROR (0 when unknown).
std::string failure_text(CURLcode code, long http_status = 0);

// True when `rest` (an address after "http://", lower case) names this machine: 127.0.0.1, localhost
// or [::1], followed by nothing, a port or a path.
bool is_loopback_authority(std::string_view rest);

}  // namespace quorl::desktop::net
