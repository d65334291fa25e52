/*
 * Serves HTTP answers of a set length from a blocking loop on a worker thread, and reads the
 * process's peak memory from /proc. The constructor returns only once the worker has tried to
 * listen, so url() can be used straight away; the destructor raises a flag the loop polls, then
 * joins the thread. Connections are served one after another. After start-up the threads share
 * just the atomics for port, stop flag and byte count. To measure a piece of work, call
 * resetPeakMemory() before it and peakMemory() after it.
 */
#include "streaming_server.h"

#include <QFile>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>

namespace karvelo::testing {

StreamingServer::StreamingServer(qint64 bodySize, qint64 pieceSize, int pauseMs) {
    QSemaphore listening;
    thread_.reset(QThread::create([this, bodySize, pieceSize, pauseMs, &listening] {
        // Made inside the lambda so that the server and its sockets belong to the worker thread,
        // which runs no event loop and drives them with the waitFor calls.
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost)) port_ = server.serverPort();
        // Released even when listen() failed, or the constructor would block for good; the port
        // then stays 0.
        listening.release();
        while (!stopping_) {
            if (!server.waitForNewConnection(50)) continue;
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                std::unique_ptr<QTcpSocket> connection(socket);
                QByteArray request;
                // What the client asks for is not looked at. A client silent for 50 ms ends the
                // wait too and is answered all the same.
                while (!request.contains("\r\n\r\n") && !stopping_ && connection->waitForReadyRead(50))
                    request += connection->readAll();
                const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bodySize) +
                                        "\r\nConnection: close\r\n\r\n";
                connection->write(head);
                const QByteArray piece(pieceSize, 'x');
                qint64 left = bodySize;
                while (left > 0 && !stopping_ && connection->state() == QAbstractSocket::ConnectedState) {
                    const qint64 written = connection->write(piece.constData(), std::min<qint64>(left, piece.size()));
                    if (written <= 0) break;
                    // Only what the system took counts; waiting for it keeps
                    // the socket's own buffer at one piece.
                    while (connection->bytesToWrite() > 0 && !stopping_ &&
                           connection->state() == QAbstractSocket::ConnectedState)
                        connection->waitForBytesWritten(50);
                    // Bytes left over mean a stop or a lost connection, so this piece is not
                    // counted in sent_.
                    if (connection->bytesToWrite() > 0) break;
                    left -= written;
                    sent_ += written;
                    if (pauseMs > 0) QThread::msleep(static_cast<unsigned long>(pauseMs));
                }
                connection->disconnectFromHost();
                if (connection->state() != QAbstractSocket::UnconnectedState) connection->waitForDisconnected(1000);
            }
        }
    }));
    thread_->start();
    listening.acquire();
}

StreamingServer::~StreamingServer() {
    stopping_ = true;
    // The loop's waits last 50 ms each so that it sees the flag soon; a pause or the closing wait
    // can add to that.
    thread_->wait();
}

QString StreamingServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1/stream").arg(port_.load());
}

// AddressSanitizer's shadow memory and its quarantine of freed blocks make
// the process's peak say little about the program's own use.
#if defined(__SANITIZE_ADDRESS__)
#define KARVELO_PEAK_MEMORY_MEANINGLESS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARVELO_PEAK_MEMORY_MEANINGLESS 1
#endif
#endif

#if defined(Q_OS_LINUX) && !defined(KARVELO_PEAK_MEMORY_MEANINGLESS)

namespace {

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in bytes.
qint64 statusField(const QByteArray& name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(name)) continue;
        bool ok = false;
        // "VmHWM:   1234 kB" leaves "1234 kB" after the cut and trim, so 1234 is taken and 1263616
        // returned.
        const qint64 kib = line.mid(name.size()).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kib * 1024 : -1;
    }
    return -1;
}

}  // namespace

qint64 resetPeakMemory() {
    // "5" resets the peak resident size to the present one (Linux 4.0 and later).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1) return -1;
    clearRefs.close();
    return statusField("VmRSS:");
}

qint64 peakMemory() { return statusField("VmHWM:"); }

#else

qint64 resetPeakMemory() { return -1; }
qint64 peakMemory() { return -1; }

#endif

}  // namespace karvelo::testing
