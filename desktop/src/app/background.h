// Plain threads for long background work (the model loader) that must not outlive what they use.
//
// The owner of the application state declares one of these after everything the threads touch, so
// that it goes first: its destruction asks each thread to stop and waits for it. A running process
// that ends with _exit never destroys it, and the threads simply end with the process.
#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace quorl::desktop {

class BackgroundThreads {
public:
    BackgroundThreads() = default;
    BackgroundThreads(const BackgroundThreads&) = delete;
    BackgroundThreads& operator=(const BackgroundThreads&) = delete;
    ~BackgroundThreads() { stop_and_join(); }

    // Starts `job` on a thread of its own; the job should look at the token between long steps.
    void start(std::function<void(std::stop_token)> job) {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(job));
    }

    // Waits for every thread to finish its job.
    void join() {
        std::vector<std::jthread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& t : threads) t.join();
    }

    // Asks every thread to stop and waits for all of them.
    void stop_and_join() {
        std::vector<std::jthread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& t : threads) t.request_stop();
        threads.clear();  // joins
    }

private:
    std::mutex mutex_;
    std::vector<std::jthread> threads_;
};

}  // namespace quorl::desktop
