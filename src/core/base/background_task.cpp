// The work catches what it throws on its own thread, where nothing could
// catch it, and hands it to whoever waits.
#include "core/base/background_task.h"

#include <system_error>
#include <utility>

namespace karvelo {

bool BackgroundTask::start(std::function<void()> work) {
    wait();
    work_ = std::move(work);
    try {
        thread_ = std::jthread([this] { runWork(); });
    } catch (const std::system_error&) {
        return false;  // work_ is kept for run()
    }
    return true;
}

void BackgroundTask::run(std::function<void()> work) {
    if (!start(std::move(work))) runWork();
}

void BackgroundTask::runWork() {
    try {
        work_();
    } catch (...) {
        thrown_ = std::current_exception();
    }
}

void BackgroundTask::wait() {
    join();
    work_ = {};
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

}  // namespace karvelo
