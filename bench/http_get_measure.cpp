// Measures the Qt platform's GET against servers of its own on 127.0.0.1:
//   http_get_measure memory [BYTES]   a body of BYTES (default 2 GiB) sent as
//       fast as the system takes it: what came back, how much the server got
//       out before the GET gave up, the time and the growth of peak memory
//       (Linux only; -1 elsewhere)
//   http_get_measure deadline [MS]    a server that trickles a byte every
//       20 ms and never ends: how long the GET waits with a limit of MS
//       (default the program's own) before it gives up
// Prints one line of results.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QThread>

#include <cstdio>

#include "local_http_server.h"
#include "peak_memory.h"
#include "platform/qt_platform.h"

using karvelo::QtPlatform;
using karvelo::testing::LocalHttpServer;
using karvelo::testing::streamedAnswer;

namespace {

int measureMemory(qint64 bodySize) {
    LocalHttpServer server({{"/stream", streamedAnswer(bodySize)}});
    QtPlatform qt;
    const qint64 before = karvelo::testing::resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    const QByteArray body = karvelo::testing::getAndWait(qt, server.url("/stream"));
    const qint64 ms = clock.elapsed();
    const qint64 peak = karvelo::testing::peakMemory();
    const qint64 growth = before < 0 || peak < 0 ? -1 : peak - before;
    QThread::msleep(200);  // the server counts a piece once the system took it
    std::printf(
        "body offered %lld bytes: %lld bytes back after %lld ms, peak memory +%.1f MiB; the server got "
        "%.1f MiB out\n",
        static_cast<long long>(bodySize), static_cast<long long>(body.size()), static_cast<long long>(ms),
        growth < 0 ? -1.0 : double(growth) / (1024 * 1024), double(server.bytesSent()) / (1024 * 1024));
    return 0;
}

int measureDeadline(int timeoutMs) {
    LocalHttpServer server({{"/stream", streamedAnswer(qint64(1) << 40, 1, 20)}});
    QtPlatform qt(timeoutMs);
    QElapsedTimer clock;
    clock.start();
    const QByteArray body = karvelo::testing::getAndWait(qt, server.url("/stream"));
    const qint64 ms = clock.elapsed();
    std::printf("trickling server, limit %d ms: %lld bytes back after %lld ms (%+lld ms), %lld bytes had come\n",
                timeoutMs, static_cast<long long>(body.size()), static_cast<long long>(ms),
                static_cast<long long>(ms - timeoutMs), static_cast<long long>(server.bytesSent()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QStringList args = app.arguments();
    const QString what = args.value(1);
    if (what == QLatin1String("memory"))
        return measureMemory(args.size() > 2 ? args.at(2).toLongLong() : qint64(2) * 1024 * 1024 * 1024);
    if (what == QLatin1String("deadline"))
        return measureDeadline(args.size() > 2 ? args.at(2).toInt() : QtPlatform::kHttpTimeoutMs);
    std::fprintf(stderr, "usage: http_get_measure memory [BYTES] | deadline [MS]\n");
    return 2;
}
