// Running the page's calls: commands that answer at once run in order on one command thread (never
// the shell's main thread, which must keep painting while a command waits for the engine), tasks
// run on a small pool, and detections in order on a thread of their own, so that a long one holds
// up no other command. A detection is asked for the text the page shows now: each one stops the
// detection before it, which ends at its next step (or before it starts) and answers null, the
// page's sign that a newer run is due. The answer goes to a reply callback on the thread that ran
// the call; the shell moves it to its main loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorl/error.h"

namespace quorl::desktop {

class AppHandle;

// Threads that run posted jobs in the order posted (one thread: strictly one after another).
class WorkQueue {
public:
    explicit WorkQueue(std::size_t threads);
    ~WorkQueue();  // runs what is queued, then joins
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(std::function<void()> job);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

class Dispatcher {
public:
    // The answer of a call: the result as JSON text, or the error whose page_text the page shows.
    using Reply = std::function<void(Result<std::string>)>;

    explicit Dispatcher(AppHandle& app, std::size_t task_threads = 4);

    // Takes a call. Answers false, after replying with the not-found message, when no command has
    // that name. Arguments that are not a JSON object (null counts as empty) are answered with the
    // bridge's argument error.
    bool invoke(const std::string& name, nlohmann::json args, Reply reply);

    void run_in_order(std::function<void()> job) { in_order_.post(std::move(job)); }
    void spawn_task(std::function<void()> job) { tasks_.post(std::move(job)); }

private:
    AppHandle& app_;
    WorkQueue in_order_;
    WorkQueue tasks_;
    WorkQueue detections_;
    std::mutex detection_mutex_;
    std::stop_source last_detection_;  // of the newest detection taken
};

}  // namespace quorl::desktop
