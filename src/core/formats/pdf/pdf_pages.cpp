// The thread and the caller share the queue of pages waiting; the file is
// the thread's alone until finish().
#include "core/formats/pdf/pdf_pages.h"

#include <system_error>
#include <utility>

#include "core/formats/pdf/pdf_file.h"

namespace karvelo {

PdfPages::PdfPages(PdfFile& file, int parent) : file_(file), parent_(std::to_string(parent) + " 0 R") {
    try {
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // No thread: add() writes each page itself.
    }
}

PdfPages::~PdfPages() { stop(); }

void PdfPages::stop() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PdfPages::write(const std::string& content) {
    const int contentObject = file_.reserve();
    const int pageObject = file_.reserve();
    file_.stream(contentObject, {}, content);
    file_.object(pageObject,
                 "<< /Type /Page /Parent " + parent_ + " /Contents " + std::to_string(contentObject) + " 0 R >>");
    pages_.push_back(pageObject);
}

void PdfPages::add(std::string content) {
    if (!thread_.joinable()) {
        write(content);
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kWaiting || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    waiting_.push_back(std::move(content));
    lock.unlock();
    changed_.notify_all();
}

std::vector<int> PdfPages::finish() {
    if (thread_.joinable()) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return waiting_.empty() || failure_; });
        }
        stop();
        if (failure_) std::rethrow_exception(failure_);
    }
    return std::move(pages_);
}

void PdfPages::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
        if (closing_ || waiting_.empty()) return;
        // The page stays in the queue while it is written: finish() waits
        // for an empty queue.
        const std::string& content = waiting_.front();
        lock.unlock();
        try {
            write(content);
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            waiting_.clear();
            changed_.notify_all();
            return;
        }
        lock.lock();
        waiting_.pop_front();
        changed_.notify_all();
    }
}

}  // namespace karvelo
