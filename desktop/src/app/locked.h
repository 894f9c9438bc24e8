// A value behind its own mutex, reachable only while the mutex is held.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace quorl::desktop {

template <class T>
class Locked {
public:
    template <class... A>
    explicit Locked(A&&... args) : value_(std::forward<A>(args)...) {}

    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    // Holds the mutex for as long as it lives.
    class Guard {
    public:
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        friend class Locked;
        Guard(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
        Guard(std::unique_lock<std::mutex> lock, T& value) : lock_(std::move(lock)), value_(&value) {}
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    Guard lock() { return Guard(mutex_, value_); }
    // The value when the mutex is free now; nothing, without waiting, while another holds it.
    std::optional<Guard> try_lock() {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return std::nullopt;
        return Guard(std::move(lock), value_);
    }

private:
    std::mutex mutex_;
    T value_;
};

}  // namespace quorl::desktop
