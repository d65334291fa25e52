// Work run on a second thread while the caller goes on: the one way the
// program runs work beside its own thread. Where the system starts no more
// threads (a limit reached), the work runs on the caller's thread instead, so
// that the result is the same either way, only later.
#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace karvelo {

class BackgroundTask {
public:
    BackgroundTask() = default;
    // Waits for the work; what it threw, if nothing asked, is dropped.
    ~BackgroundTask() { join(); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Starts `work` on a thread of its own; false, with `work` not run, where
    // no thread can be started: for work that only a thread of its own can do
    // (a loop that waits for the caller), which the caller then does itself.
    bool start(std::function<void()> work);
    // Starts `work` on a thread of its own, or, where none can be started,
    // runs it here and now.
    void run(std::function<void()> work);
    // Waits for the work to end; rethrows what it threw.
    void wait();

private:
    void runWork();
    void join() {
        if (thread_.joinable()) thread_.join();
    }

    std::function<void()> work_;
    std::exception_ptr thrown_;
    std::jthread thread_;
};

}  // namespace karvelo
