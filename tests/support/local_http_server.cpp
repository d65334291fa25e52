/*
 * Serves scripted HTTP answers on the loopback address from a thread of its own. Each accepted
 * socket gets a Connection, which reads one request, looks its path up and finishes that answer
 * before it turns to the next. Sending is driven by the socket: each time its buffer has drained,
 * the next piece is written. The sockets, the connections and the list of held answers are used on
 * the server's thread only, so release() posts its work there; the port and the counters are
 * atomic because they cross threads.
 */
#include "local_http_server.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "platform/platform.h"

namespace karvelo::testing {
namespace {

HttpAnswer badRequest() {
    HttpAnswer answer;
    answer.status = "400 Bad Request";
    return answer;
}

// What the connections share on the server's thread.
struct ServerState {
    // References to the server object's own members, so that object has to outlive the thread.
    const QMap<QByteArray, HttpAnswer>& answers;
    std::atomic<qint64>& sent;
    std::atomic<int>& held;
    std::vector<std::function<void()>>& releases;
};

// One connection: reads requests one after the other and answers each.
class Connection final : public std::enable_shared_from_this<Connection> {
public:
    Connection(QTcpSocket* socket, const ServerState& server) : socket_(socket), server_(server) {}
    ~Connection() { stopHolding(); }

    void readRequests() {
        request_ += socket_->readAll();
        // Requests that arrive while an answer is under way stay in request_ until sendPiece()
        // calls back here. A silent answer ends the reading for good.
        while (!streaming_ && !silent_ && !holding_) {
            const qsizetype end = request_.indexOf("\r\n\r\n");
            if (end < 0) return;
            // The second word of the request line: "GET /a HTTP/1.1" gives "/a". A path without a
            // scripted answer gets the 400.
            const QByteArray path = request_.left(end).split(' ').value(1);
            request_.remove(0, end + 4);
            answer(server_.answers.value(path, badRequest()));
        }
    }

    // The system took `bytes` more: counts the body among them, and sends
    // the next piece once the last is all gone.
    void taken(qint64 bytes) {
        // The head goes out before the body, so it is used up first: with 100 head bytes left and
        // 150 taken, 50 count as body.
        const qint64 head = std::min(bytes, headLeft_);
        headLeft_ -= head;
        server_.sent += bytes - head;
        if (socket_->bytesToWrite() > 0 || !streaming_) return;
        if (now_.pauseMs > 0)
            QTimer::singleShot(now_.pauseMs, socket_, [this] { sendPiece(); });
        else
            sendPiece();
    }

    // The held answer goes out now.
    void release() {
        if (!holding_) return;
        stopHolding();
        HttpAnswer now = held_;
        // Cleared in the copy, or answer() would hold it once more.
        now.held = false;
        answer(now);
    }

    // The client hung up (or the server ends): a held request waits no more.
    void stopHolding() {
        if (holding_) --server_.held;
        holding_ = false;
    }

private:
    void answer(const HttpAnswer& answer) {
        if (answer.silent) {
            silent_ = true;
            return;
        }
        if (answer.held) {
            held_ = answer;
            holding_ = true;
            ++server_.held;
            // Held weakly, so a waiting release does not keep a connection alive whose client has
            // left.
            server_.releases.push_back([connection = weak_from_this()] {
                if (const std::shared_ptr<Connection> c = connection.lock()) c->release();
            });
            return;
        }
        now_ = answer;
        // An announced length replaces the real one, so the two can differ; otherwise a body of 10
        // bytes with 90 streamed announces 100.
        const qint64 length =
            answer.announcedLength >= 0 ? answer.announcedLength : answer.body.size() + answer.streamedBytes;
        const QByteArray head = "HTTP/1.1 " + answer.status + "\r\nContent-Length: " + QByteArray::number(length) +
                                "\r\n" + (answer.close ? "Connection: close\r\n" : "") + answer.headers + "\r\n";
        headLeft_ += head.size();
        socket_->write(head + answer.body);
        streamLeft_ = answer.streamedBytes;
        // Set even when nothing is to be streamed: sendPiece() then finds nothing left and closes
        // the connection or reads on.
        streaming_ = true;
        if (streamLeft_ > 0) piece_ = QByteArray(std::min(answer.pieceSize, streamLeft_), 'x');
        if (socket_->bytesToWrite() == 0) taken(0);
    }

    // Writes one piece, or finishes the answer once all are taken: 10000 bytes in pieces of 4096
    // go as 4096, 4096 and 1808. The client may have hung up during a pause, hence the check of
    // the state.
    void sendPiece() {
        if (socket_->state() != QAbstractSocket::ConnectedState) return;
        if (streamLeft_ == 0) {
            streaming_ = false;
            if (now_.close)
                socket_->disconnectFromHost();
            else
                readRequests();
            return;
        }
        const qint64 size = std::min<qint64>(streamLeft_, piece_.size());
        streamLeft_ -= size;
        socket_->write(piece_.constData(), size);
    }

    QTcpSocket* socket_;
    const ServerState& server_;
    QByteArray request_;
    HttpAnswer now_;
    HttpAnswer held_;
    bool holding_ = false;
    QByteArray piece_;
    qint64 headLeft_ = 0;
    qint64 streamLeft_ = 0;
    bool streaming_ = false;
    bool silent_ = false;
};

}  // namespace

HttpAnswer streamedAnswer(qint64 bytes, qint64 pieceSize, int pauseMs) {
    HttpAnswer answer;
    answer.streamedBytes = bytes;
    answer.pieceSize = pieceSize;
    answer.pauseMs = pauseMs;
    return answer;
}

LocalHttpServer::LocalHttpServer(QMap<QByteArray, HttpAnswer> answers) : answers_(std::move(answers)) {
    QSemaphore listening;
    thread_.reset(QThread::create([this, &listening] {
        // Declared before the server: connections refer to it until their sockets, children of the
        // server, are destroyed.
        const ServerState state{answers_, sent_, held_, releases_};
        QTcpServer server;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&state, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto connection = std::make_shared<Connection>(socket, state);
                // These handlers own the Connection, which therefore lives as long as its socket.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [connection] { connection->readRequests(); });
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                                 [connection](qint64 bytes) { connection->taken(bytes); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [connection, socket] {
                    connection->stopHolding();
                    socket->deleteLater();
                });
                // Takes up what may have arrived before readyRead was connected.
                connection->readRequests();
            }
        });
        if (server.listen(QHostAddress::LocalHost)) port_ = server.serverPort();
        listener_ = &server;
        // Released even when listening failed, so the constructor does not hang; port_ and
        // listener_ are set by then.
        listening.release();
        QEventLoop loop;
        loop.exec();
        listener_ = nullptr;
    }));
    thread_->start();
    listening.acquire();
}

LocalHttpServer::~LocalHttpServer() {
    thread_->quit();
    // The thread uses this object's members, so it must have ended before they go.
    thread_->wait();
}

void LocalHttpServer::release() {
    QMetaObject::invokeMethod(
        listener_.load(),
        [this] {
            // The list is emptied before the walk: an answer held anew meanwhile waits for the
            // next release().
            for (const std::function<void()>& release : std::exchange(releases_, {})) release();
        },
        Qt::QueuedConnection);
}

QString LocalHttpServer::url(const QByteArray& path) const {
    // The path goes in last, so a "%20" in it is not taken for a place marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_.load()).arg(QString::fromLatin1(path));
}

// Relies on the callback coming from the event loop: a quit() before exec() would be lost. The
// handle is kept until then, since dropping it can silence the GET.
QByteArray getAndWait(Platform& platform, const QString& address) {
    QEventLoop loop;
    QByteArray body;
    const std::unique_ptr<HttpGet> get = platform.startHttpGet(address, [&](QByteArray came) {
        body = std::move(came);
        loop.quit();
    });
    loop.exec();
    return body;
}

}  // namespace karvelo::testing
