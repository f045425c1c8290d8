/*
 * Runs jobs on a fixed set of threads fed by one bounded queue. run() wraps its work in a task,
 * enqueue() adds it or turns it down, and a thread in serve() takes it from the front. The mutex
 * guards the queue and the stopping flag.
 */
#include "ui/command_pool.h"

namespace rtuaddr::ui {

CommandPool::CommandPool(std::size_t workers, std::size_t queued) : queued_(queued) {
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { serve(); });
    }
}

CommandPool::~CommandPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread &worker : workers_) {
        worker.join();
    }
}

bool CommandPool::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        // Only waiting jobs count: with 2 workers busy and queued_ at 4, six jobs are in hand and
        // a seventh is turned down.
        if (stopping_ || jobs_.size() >= queued_) {
            return false;
        }
        jobs_.push_back(std::move(job));
    }
    changed_.notify_one();
    return true;
}

void CommandPool::serve() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return; // stopping, and every job queued has run
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs with the mutex released, so other workers can take jobs meanwhile.
        job();
    }
}

} // namespace rtuaddr::ui
