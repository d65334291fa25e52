// Work on a second thread: what it did is there once wait() returns, and
// what it threw comes out of wait(), once.
#include "core/base/background_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using karvelo::BackgroundTask;

TEST(BackgroundTask, WaitGivesTheWorkDoneOrWhatItThrew) {
    std::vector<int> done;
    {
        BackgroundTask task;
        task.run([&] {
            for (int i = 0; i < 1000; ++i) done.push_back(i);
        });
        task.wait();
        EXPECT_EQ(done.size(), 1000u);
    }
    BackgroundTask task;
    task.run([] { throw std::runtime_error("font unreadable"); });
    try {
        task.wait();
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "font unreadable");
    }
    task.wait();  // once told, gone
    // A task dropped unasked keeps what it threw to itself.
    BackgroundTask dropped;
    dropped.run([] { throw std::runtime_error("dropped"); });
}
