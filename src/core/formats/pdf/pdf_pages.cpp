// The thread and the caller share the queue of pages waiting; the file is
// the thread's alone until finish().
#include "core/formats/pdf/pdf_pages.h"

#include <stdexcept>
#include <utility>

#include "core/formats/pdf/pdf_file.h"
#include "core/formats/pdf/pdf_objects.h"

namespace karvelo {

PdfPages::PdfPages(PdfFile& file, int parent, int count) : file_(file), parent_(parent) {
    for (int page = 0; page < count; ++page) pages_.push_back(file_.reserve());
    // Without a thread, add() writes each page itself.
    onThread_ = thread_.start([this] { work(); });
}

// The thread, the last member, is joined first of all.
PdfPages::~PdfPages() { close(); }

void PdfPages::close() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
}

void PdfPages::write(const Page& page) {
    if (pagesWritten_ >= pages_.size()) throw std::logic_error("PDF 的页数多于预留的页");
    const int contentObject = file_.reserve();
    file_.stream(contentObject, {}, page.content);
    std::vector<int> annotations;
    for (const PdfLink& link : page.links) {
        annotations.push_back(file_.reserve());
        pageObject_.clear();
        pdf::link(pageObject_, link.x1, link.y1, link.x2, link.y2, pageObject(link.page), link.top);
        file_.object(annotations.back(), pageObject_);
    }
    pageObject_.clear();
    pdf::page(pageObject_, parent_, contentObject, annotations);
    file_.object(pages_[pagesWritten_++], pageObject_);
}

std::string PdfPages::add(std::string content, std::vector<PdfLink> links) {
    if (!onThread_) {
        Page page{std::move(content), std::move(links)};
        write(page);
        page.content.clear();
        return std::move(page.content);
    }
    std::unique_lock lock(mutex_);
    if (waiting_.size() >= kWaiting && !failure_) {
        callerWaits_ = true;
        changed_.wait(lock, [this] { return waiting_.size() < kWaiting || failure_; });
        callerWaits_ = false;
    }
    if (failure_) std::rethrow_exception(failure_);
    waiting_.push_back({std::move(content), std::move(links)});
    std::string room;
    if (!written_.empty()) {
        room = std::move(written_.back());
        written_.pop_back();
    }
    // Woken only when it waits, and then for a few pages at once: a wake-up
    // is a system call.
    const bool wake = threadWaits_ && waiting_.size() >= kBatch;
    lock.unlock();
    if (wake) changed_.notify_all();
    room.clear();
    return room;
}

std::vector<int> PdfPages::finish() {
    if (onThread_) {
        {
            std::unique_lock lock(mutex_);
            finishing_ = true;
            callerWaits_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return waiting_.empty() || failure_; });
            callerWaits_ = false;
        }
        close();
        thread_.wait();
        if (failure_) std::rethrow_exception(failure_);
    }
    if (pagesWritten_ != pages_.size()) throw std::logic_error("PDF 的页数少于预留的页");
    return pages_;
}

void PdfPages::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (waiting_.empty() && !closing_) {
            threadWaits_ = true;
            changed_.wait(
                lock, [this] { return waiting_.size() >= kBatch || (finishing_ && !waiting_.empty()) || closing_; });
            threadWaits_ = false;
        }
        if (closing_ || waiting_.empty()) return;
        // The page stays in the queue while it is written: finish() waits
        // for an empty queue.
        const Page& page = waiting_.front();
        lock.unlock();
        try {
            write(page);
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            waiting_.clear();
            changed_.notify_all();  // rare: whoever waits
            return;
        }
        lock.lock();
        written_.push_back(std::move(waiting_.front().content));
        waiting_.pop_front();
        if (callerWaits_) changed_.notify_all();
    }
}

}  // namespace karvelo
