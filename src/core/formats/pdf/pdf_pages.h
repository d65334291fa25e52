// A document's pages, written as they come: each page's content stream is
// compressed and written with its page object (and its links) by a thread of
// its own while the caller lays out the next pages, in the order given. Where
// no thread can be started, each page is written when it is given. The page
// objects' numbers are reserved before the first, so that a page can link to
// any other.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/background_task.h"

namespace karvelo {

class PdfFile;

// A link on a page: the rectangle (x1, y1)–(x2, y2) leads to page `page`
// (from 1) with its top at `top`.
struct PdfLink {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int page = 1;
    double top = 0;
};

class PdfPages {
public:
    // The `count` pages of the page tree `parent`, into `file`, which
    // nothing else writes to until finish().
    PdfPages(PdfFile& file, int parent, int count);
    // Stops the thread; pages not yet written are dropped.
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    // The next page's content stream; waits while a few pages are still to be
    // written. Gives back the room of a page already written, to fill with
    // the page after (no memory changes hands between the threads).
    // Rethrows what stopped the writing, if anything did.
    std::string add(std::string content, std::vector<PdfLink> links = {});
    // Page `page`'s object (from 1; 0 past the last).
    int pageObject(int page) const {
        return page >= 1 && static_cast<std::size_t>(page) <= pages_.size() ? pages_[page - 1] : 0;
    }
    // Waits until every page is written; the page objects' numbers in order.
    // Rethrows what stopped the writing, if anything did.
    std::vector<int> finish();

private:
    static constexpr std::size_t kWaiting = 32;  // pages laid out ahead of the writing, at most
    static constexpr std::size_t kBatch = 8;     // pages the thread is woken for

    struct Page {
        std::string content;
        std::vector<PdfLink> links;
    };
    void write(const Page& page);
    void work();
    void close();

    PdfFile& file_;
    const int parent_;
    bool onThread_ = false;   // the pages are written by the thread, not by add()
    std::string pageObject_;  // the thread's room for a page's dictionary
    std::vector<int> pages_;  // reserved
    std::size_t pagesWritten_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Page> waiting_;
    std::vector<std::string> written_;  // their room, to be given back
    bool closing_ = false;
    bool finishing_ = false;    // no more pages come
    bool threadWaits_ = false;  // for a page
    bool callerWaits_ = false;  // for room, or for the end
    std::exception_ptr failure_;
    BackgroundTask thread_;  // the last member: joined before the others go
};

}  // namespace karvelo
