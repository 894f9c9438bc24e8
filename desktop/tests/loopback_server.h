// A tiny HTTP server on 127.0.0.1 that stands in for the report service in tests: it records every
// request (method, path, headers, body) and answers each with the reply the test set.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorl::desktop::testing {

class LoopbackServer {
public:
    struct Reply {
        int status = 200;
        std::string body = "{}";
        std::string content_type = "application/json";
        // Announce this many bytes more than the body holds, then close: a cut-off download.
        std::size_t missing = 0;
        // Leave the length out (the end of the body is the end of the connection).
        bool no_length = false;
    };
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    LoopbackServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    // "http://127.0.0.1:<port>"
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void reply_with(Reply reply) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }
    // The reply for one path (the query left out); other paths get the reply_with one.
    void reply_at(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }
    std::vector<Request> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Waits until at least `n` requests have come (or the time is up); the number that came.
    std::size_t wait_for(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
        return requests_.size();
    }

    // A port on the loopback address where nobody listens.
    static int closed_port() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            handle(client);
            ::close(client);
        }
    }

    static std::string lower(std::string s) {
        for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        return s;
    }

    void handle(int client) {
        std::string data;
        char buf[65536];
        std::size_t header_end = std::string::npos;
        std::size_t want = 0;
        Request req;
        while (true) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return;
            const ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0) return;
            data.append(buf, static_cast<std::size_t>(n));
            if (header_end == std::string::npos) {
                header_end = data.find("\r\n\r\n");
                if (header_end == std::string::npos) continue;
                std::size_t line_end = data.find("\r\n");
                const std::string first = data.substr(0, line_end);
                const auto sp1 = first.find(' ');
                const auto sp2 = first.find(' ', sp1 + 1);
                req.method = first.substr(0, sp1);
                req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
                std::size_t at = line_end + 2;
                while (at < header_end) {
                    const std::size_t e = data.find("\r\n", at);
                    const std::string line = data.substr(at, e - at);
                    const auto colon = line.find(':');
                    if (colon != std::string::npos) {
                        std::string value = line.substr(colon + 1);
                        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                        req.headers[lower(line.substr(0, colon))] = value;
                    }
                    at = e + 2;
                }
                if (auto it = req.headers.find("content-length"); it != req.headers.end())
                    want = std::stoul(it->second);
                if (req.headers.count("expect")) {
                    const std::string cont = "HTTP/1.1 100 Continue\r\n\r\n";
                    (void)!::write(client, cont.data(), cont.size());
                }
            }
            if (data.size() - (header_end + 4) >= want) break;
        }
        req.body = data.substr(header_end + 4, want);
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            auto it = replies_.find(req.path.substr(0, req.path.find('?')));
            reply = it != replies_.end() ? it->second : reply_;
        }
        // Recorded before the answer goes out, so that a client that has its answer finds it here.
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
        }
        arrived_.notify_all();
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.content_type;
        if (!reply.no_length) out += "\r\nContent-Length: " + std::to_string(reply.body.size() + reply.missing);
        out += "\r\nConnection: close\r\n\r\n" + reply.body;
        std::size_t sent = 0;
        while (sent < out.size()) {
            const ssize_t w = ::write(client, out.data() + sent, out.size() - sent);
            if (w <= 0) break;
            sent += static_cast<std::size_t>(w);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable arrived_;
    Reply reply_;
    std::map<std::string, Reply> replies_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace quorl::desktop::testing
