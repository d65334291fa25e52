// A document's pages, written as they come: each page's content stream is
// compressed and written with its page object by a thread of its own while
// the caller lays out the next pages, in the order given. Where no thread can
// be started, each page is written when it is given.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace karvelo {

class PdfFile;

class PdfPages {
public:
    // Pages of the page tree `parent`, into `file`, which nothing else
    // writes to until finish().
    PdfPages(PdfFile& file, int parent);
    // Stops the thread; pages not yet written are dropped.
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    // The next page's content stream; waits while a few pages are still to be
    // written. Rethrows what stopped the writing, if anything did.
    void add(std::string content);
    // Waits until every page is written; the page objects' numbers in order.
    // Rethrows what stopped the writing, if anything did.
    std::vector<int> finish();

private:
    static constexpr std::size_t kWaiting = 8;  // pages laid out ahead of the writing

    void write(const std::string& content);
    void work();
    void stop();

    PdfFile& file_;
    const std::string parent_;  // "N 0 R"
    std::vector<int> pages_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> waiting_;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace karvelo
