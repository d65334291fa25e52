/*
 * Serves prepared HTTP answers on the local machine from a thread of its own, so a test can block
 * its thread and still be served. Each accepted socket gets a Connection, driven by two signals:
 * arriving bytes lead to readRequests(), and bytes passed to the system lead to taken(), which
 * sends the rest of a long body piece by piece. Requests on one connection are answered strictly
 * in turn.
 */
#include "local_http_server.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace karvelo::testing {
namespace {

HttpAnswer badRequest() {
    HttpAnswer answer;
    answer.status = "400 Bad Request";
    return answer;
}

// One connection: reads requests one after the other and answers each.
class Connection final {
public:
    Connection(QTcpSocket* socket, const QMap<QByteArray, HttpAnswer>& answers, std::atomic<qint64>& sent)
        : socket_(socket), answers_(answers), sent_(sent) {}

    void readRequests() {
        request_ += socket_->readAll();
        // A further request waits in request_ until the current answer has gone out; sendPiece()
        // then calls back here. After a silent answer the loop never runs again, and the
        // connection stays open without a reply.
        while (!streaming_ && !silent_) {
            const qsizetype end = request_.indexOf("\r\n\r\n");
            if (end < 0) return;
            // The second word of the request line: "GET /a HTTP/1.1" gives "/a". A path without a
            // prepared answer gets status 400.
            const QByteArray path = request_.left(end).split(' ').value(1);
            request_.remove(0, end + 4);
            answer(answers_.value(path, badRequest()));
        }
    }

    // The system took `bytes` more: counts the body among them, and sends
    // the next piece once the last is all gone.
    void taken(qint64 bytes) {
        // Header bytes are not counted as sent. With 80 of them outstanding and 200 bytes taken,
        // sent_ grows by 120.
        const qint64 head = std::min(bytes, headLeft_);
        headLeft_ -= head;
        sent_ += bytes - head;
        if (socket_->bytesToWrite() > 0 || !streaming_) return;
        // The socket is the timer's context, so a pending piece is dropped when the socket is
        // deleted.
        if (now_.pauseMs > 0)
            QTimer::singleShot(now_.pauseMs, socket_, [this] { sendPiece(); });
        else
            sendPiece();
    }

private:
    void answer(const HttpAnswer& answer) {
        if (answer.silent) {
            silent_ = true;
            return;
        }
        // Kept as a copy, because the pause and the closing are needed after this call has
        // returned.
        now_ = answer;
        // The announced length may differ from what is really sent; a negative one means the true
        // total.
        const qint64 length =
            answer.announcedLength >= 0 ? answer.announcedLength : answer.body.size() + answer.streamedBytes;
        const QByteArray head = "HTTP/1.1 " + answer.status + "\r\nContent-Length: " + QByteArray::number(length) +
                                "\r\n" + (answer.close ? "Connection: close\r\n" : "") + answer.headers + "\r\n";
        headLeft_ += head.size();
        socket_->write(head + answer.body);
        streamLeft_ = answer.streamedBytes;
        // Set even when nothing is streamed, to hold back the next request until this body is out.
        streaming_ = true;
        if (streamLeft_ > 0) piece_ = QByteArray(std::min(answer.pieceSize, streamLeft_), 'x');
        if (socket_->bytesToWrite() == 0) taken(0);
    }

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
        // The last piece may be shorter: 250 bytes in pieces of 100 go out as 100, 100 and 50.
        const qint64 size = std::min<qint64>(streamLeft_, piece_.size());
        streamLeft_ -= size;
        socket_->write(piece_.constData(), size);
    }

    QTcpSocket* socket_;
    const QMap<QByteArray, HttpAnswer>& answers_;
    std::atomic<qint64>& sent_;
    QByteArray request_;
    HttpAnswer now_;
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
        QTcpServer server;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // The two signal handlers share ownership, so the connection lives as long as the
                // socket they are attached to.
                auto connection = std::make_shared<Connection>(socket, answers_, sent_);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [connection] { connection->readRequests(); });
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                                 [connection](qint64 bytes) { connection->taken(bytes); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // Bytes may have arrived before the handlers were attached, and no signal would
                // announce those again.
                connection->readRequests();
            }
        });
        if (server.listen(QHostAddress::LocalHost)) port_ = server.serverPort();
        // Released even when listening failed, so that the constructor can't hang.
        listening.release();
        QEventLoop loop;
        loop.exec();
    }));
    thread_->start();
    // Waits until the port is known, as url() needs it.
    listening.acquire();
}

LocalHttpServer::~LocalHttpServer() {
    thread_->quit();
    // The thread uses this object's members, so it must have ended before they are destroyed.
    thread_->wait();
}

QString LocalHttpServer::url(const QByteArray& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_.load()).arg(QString::fromLatin1(path));
}

}  // namespace karvelo::testing
