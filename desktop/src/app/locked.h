// A value behind its own mutex, reachable only while the mutex is held.
//
// Every exclusive hold (lock) counts as a change, a read-only hold (read) does not, so that work that
// takes a copy, works on it for long without the lock and then puts its result back can tell whether
// anyone changed the value meanwhile (snapshot, then lock_since): long work never holds the lock that
// quick commands need.
#pragma once

#include <atomic>
#include <cstdint>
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
    template <class V>
    class BasicGuard {
    public:
        V& operator*() const { return *value_; }
        V* operator->() const { return value_; }

    private:
        friend class Locked;
        BasicGuard(std::unique_lock<std::mutex> lock, V& value) : lock_(std::move(lock)), value_(&value) {}
        std::unique_lock<std::mutex> lock_;
        V* value_;
    };
    using Guard = BasicGuard<T>;
    using ReadGuard = BasicGuard<const T>;

    // The value to change: counts as a change.
    Guard lock() {
        std::unique_lock lock(mutex_);
        changes_.fetch_add(1, std::memory_order_relaxed);
        return Guard(std::move(lock), value_);
    }
    // The value to read: no change.
    ReadGuard read() { return ReadGuard(std::unique_lock(mutex_), value_); }
    // The value when the mutex is free now; nothing, without waiting, while another holds it.
    std::optional<Guard> try_lock() {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return std::nullopt;
        changes_.fetch_add(1, std::memory_order_relaxed);
        return Guard(std::move(lock), value_);
    }

    // A copy of the value and the count of changes it reflects.
    struct Snapshot {
        T value;
        std::uint64_t version;
    };
    Snapshot snapshot() {
        std::lock_guard lock(mutex_);
        return Snapshot{value_, changes_.load(std::memory_order_relaxed)};
    }
    // The value to change, and whether nobody changed it since the snapshot of `version`.
    std::pair<Guard, bool> lock_since(std::uint64_t version) {
        std::unique_lock lock(mutex_);
        const bool unchanged = changes_.load(std::memory_order_relaxed) == version;
        changes_.fetch_add(1, std::memory_order_relaxed);
        return {Guard(std::move(lock), value_), unchanged};
    }

private:
    std::mutex mutex_;
    std::atomic<std::uint64_t> changes_{0};
    T value_;
};

}  // namespace quorl::desktop
