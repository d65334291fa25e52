#include "platform/event_wait.h"

#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace karvelo {

void waitForEventsOrTime(std::chrono::nanoseconds time) {
    using std::chrono::milliseconds;
    // Qt's precise timers keep to the millisecond here; the event loop
    // handles what comes meanwhile. A rest under a millisecond is slept.
    const auto whole = std::chrono::duration_cast<milliseconds>(time);
    if (whole.count() == 0) {
        std::this_thread::sleep_for(time);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(whole, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace karvelo
