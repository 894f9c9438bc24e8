// The command thread, the task pool, and the boundary at which a failing command is caught.
#include "commands/dispatch.h"

#include "app/panic_hook.h"
#include "commands/commands.h"

namespace quorl::desktop {

WorkQueue::WorkQueue(std::size_t threads) {
    // Each thread captures this and loops in work() until the destructor sets stopping_.
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a thread between its predicate check and its wait cannot miss
        // the change.
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkQueue::work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Returns only once the queue is empty, so jobs posted before destruction still run
            // before the join.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // A job that throws must not take the thread (and so every later command) with it.
        try {
            job();
        } catch (...) {
            report_panic(panic_info(std::current_exception()));
        }
    }
}

Dispatcher::Dispatcher(AppHandle& app, std::size_t task_threads)
    : app_(app), in_order_(1), tasks_(task_threads), detections_(1) {}

bool Dispatcher::invoke(const std::string& name, nlohmann::json args, Reply reply) {
    const Command* command = find_command(name);
    if (!command) {
        // An unknown name is answered at once on the calling thread and never reaches a queue.
        reply(fail(unknown_command_message(name)));
        return false;
    }
    std::stop_token stop;
    if (command->runs == Runs::Detection) {
        std::lock_guard lock(detection_mutex_);
        // Requests stop on the previous detection's token before replacing its source, so the one
        // running or queued sees it at its next check; the mutex keeps two calls from replacing
        // the source at once.
        last_detection_.request_stop();
        last_detection_ = std::stop_source();
        stop = last_detection_.get_token();
    }
    auto job = [this, command, args = std::move(args), reply = std::move(reply), stop = std::move(stop)] {
        Answer answer = run_command(app_, *command, args, stop);
        if (!answer) {
            reply(std::unexpected(std::move(answer.error())));
            return;
        }
        // Serialized compactly; the replace handler substitutes invalid UTF-8 in strings instead
        // of throwing during the dump.
        reply(answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    };
    switch (command->runs) {
        case Runs::AtOnce: in_order_.post(std::move(job)); break;
        case Runs::Task: tasks_.post(std::move(job)); break;
        case Runs::Detection: detections_.post(std::move(job)); break;
    }
    return true;
}

}  // namespace quorl::desktop
