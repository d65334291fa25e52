// An HTTP server on 127.0.0.1 with a thread of its own, so that it sends as
// fast as the system takes the bytes while the caller's thread is busy or
// waiting: every request gets a 200 answer announcing the given length and
// then that many bytes, or fewer when the client goes away first. Its own
// buffers stay small (one piece, 64 KiB unless told), so it adds next to
// nothing to the process's memory. With a pause between pieces it trickles. Also: the process's peak memory, for the tests and
// measurements that bound it.
#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

class QThread;

namespace karvelo::testing {

class StreamingServer final {
public:
    explicit StreamingServer(qint64 bodySize, qint64 pieceSize = 64 * 1024, int pauseMs = 0);
    ~StreamingServer();
    StreamingServer(const StreamingServer&) = delete;
    StreamingServer& operator=(const StreamingServer&) = delete;

    QString url() const;
    // Body bytes the system has taken from the server so far, over all requests.
    qint64 bytesSent() const { return sent_; }

private:
    std::unique_ptr<QThread> thread_;
    std::atomic<quint16> port_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<qint64> sent_{0};
};

// The process's peak resident memory can be reset and read on Linux only,
// and means little under AddressSanitizer; elsewhere these give -1.
// Sets the peak to the present resident size and returns that size in bytes.
qint64 resetPeakMemory();
// The peak resident size since the last reset (or since the start), in bytes.
qint64 peakMemory();

}  // namespace karvelo::testing
