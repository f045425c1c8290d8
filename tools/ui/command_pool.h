// The workers that run the page's commands, apart from the threads that read requests: a few at
// once and a short queue, so that a flood of requests costs a 503 and not a thread per command.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace rtuaddr::ui {

class CommandPool {
public:
    CommandPool(std::size_t workers, std::size_t queued);
    CommandPool(const CommandPool &) = delete;
    CommandPool &operator=(const CommandPool &) = delete;
    ~CommandPool();

    // Runs work on a worker and waits for its result; empty when the queue is full.
    template <typename Work> auto run(Work work) -> std::optional<decltype(work())> {
        using Result = decltype(work());
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> result = task->get_future();
        if (!enqueue([task] { (*task)(); })) {
            return std::nullopt;
        }
        return result.get();
    }

private:
    bool enqueue(std::function<void()> job);
    void serve();

    std::size_t queued_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace rtuaddr::ui
