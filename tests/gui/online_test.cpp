// The online start-up on the real main window (connection and browser from the
// scripted platform), the Qt platform's connection state on Qt's own network
// information, and its GET against servers of our own on 127.0.0.1 feeding
// the banner canvas.
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QNetworkInformation>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/application.h"
#include "online/maker.h"
#include "fake_platform.h"
#include "platform/qt_platform.h"
#include "streaming_server.h"
#include "ui/controls.h"

using namespace karvelo;
using karvelo::testing::FakePlatform;
using karvelo::testing::StreamingServer;

namespace {

QString address(const char* path) {
    return QStringLiteral("http://") + QString::fromUtf8(KARVELO_MAKER_HOST) + QString::fromLatin1(path);
}

QByteArray imageFile(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A small JPEG whose frame header claims 60000 × 60000 pixels: decoding it
// as it says would take some 13 GiB.
QByteArray jpegClaimingHugeSize() {
    QByteArray bytes = imageFile(QSize(16, 16), "JPG");
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0) return {};
    // Marker, length (2), precision (1), height (2), width (2).
    for (qsizetype i = frame + 5; i < frame + 9; i += 2) {
        bytes[i] = '\xEA';
        bytes[i + 1] = '\x60';
    }
    return bytes;
}

// Counts how often a widget is shown, so that "never shown" can be told from
// "shown and hidden again".
class ShowCounter final : public QObject {
public:
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        return false;
    }
};

// An HTTP server answering each path in its own way.
class LocalServer final : public QTcpServer {
public:
    LocalServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) serve(socket);
        });
    }

    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QString::fromLatin1(path));
    }

    static QByteArray answer(const QByteArray& status, const QByteArray& body) {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    QByteArray picture;

private:
    void serve(QTcpSocket* socket) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& request = pending_[socket];
            request += socket->readAll();
            if (!request.contains("\r\n\r\n")) return;
            const QByteArray path = request.split(' ').value(1);
            pending_.remove(socket);
            respond(socket, path);
        });
    }

    void respond(QTcpSocket* socket, const QByteArray& path) {
        if (path == "/news.jpg") {
            socket->write(answer("200 OK", picture));
        } else if (path.startsWith("/status/")) {
            // The picture under whatever status the path names.
            socket->write(answer(path.mid(8) + " Whatever", picture));
        } else if (path == "/moved") {
            socket->write("HTTP/1.1 302 Found\r\nLocation: /news.jpg\r\nContent-Length: 0\r\n\r\n");
            return;
        } else if (path == "/page.html") {
            socket->write(answer("200 OK", "<html><body>news</body></html>"));
        } else if (path == "/missing") {
            socket->write(answer("404 Not Found", "<html><body>404</body></html>"));
        } else if (path == "/at-limit" || path == "/over-limit") {
            const qint64 size = QtPlatform::kHttpBodyLimit + (path == "/over-limit" ? 1 : 0);
            socket->write(answer("200 OK", QByteArray(size, 'x')));
        } else if (path == "/cut-short") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789");
        } else if (path == "/cut-short.jpg") {
            // The whole picture, but a length that promised more.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(picture.size() + 1000) +
                          "\r\n\r\n" + picture);
        } else if (path == "/silent") {
            return;  // reads the request, answers nothing, keeps the line open
        } else if (path == "/trickle") {
            // One byte every 20 ms of a body that never ends: never silent
            // for long, never finished.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
            auto* drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(20);
            return;
        } else {
            socket->write(answer("400 Bad Request", {}));
        }
        socket->disconnectFromHost();
    }

    QHash<QTcpSocket*, QByteArray> pending_;
};

}  // namespace

class OnlineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void offlineStartsNothing_data();
    void offlineStartsNothing();
    void usageVisit_data();
    void usageVisit();
    void bannerPress_data();
    void bannerPress();
    void canvasDecodes_data();
    void canvasDecodes();
    void networkBackendChoice_data();
    void networkBackendChoice();
    void connectionStateOnQt();
    void httpGet_data();
    void httpGet();
    void httpGetBoundsMemory();

private:
    // Builds the program without starting it, so that a test can watch the
    // created event from its beginning.
    void build() {
        app = std::make_unique<Application>(*fake);
        noteShows = std::make_unique<ShowCounter>(app->window().usageNote());
    }
    void start() {
        app->start();
        QVERIFY(QTest::qWaitForWindowExposed(&app->window()));
    }

    std::unique_ptr<FakePlatform> fake;
    std::unique_ptr<Application> app;
    std::unique_ptr<ShowCounter> noteShows;
    QByteArray bannerJpeg;
};

void OnlineTest::initTestCase() {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    bannerJpeg = imageFile(QSize(252, 57), "JPG");
    QVERIFY(!bannerJpeg.isEmpty());
}

void OnlineTest::init() { fake = std::make_unique<FakePlatform>(); }

void OnlineTest::cleanup() {
    noteShows.reset();
    app.reset();
    fake.reset();
}

void OnlineTest::offlineStartsNothing_data() {
    QTest::addColumn<ConnectionState>("connection");
    QTest::newRow("disconnected") << ConnectionState::Offline;
    QTest::newRow("unknown") << ConnectionState::Unknown;
}

void OnlineTest::offlineStartsNothing() {
    FakePlatform& platform = *fake;
    QFETCH(ConnectionState, connection);
    platform.connection = connection;
    platform.httpBodies[address("/download/news.jpg")] = bannerJpeg;
    build();
    start();
    MainWindow& w = app->window();
    QTest::qWait(50);
    QVERIFY(platform.httpRequests.isEmpty());
    QVERIFY(platform.pagesLoaded.isEmpty());
    QCOMPARE(noteShows->shows, 0);
    QVERIFY(!w.usageTimer()->isActive());
    QCOMPARE(w.usageTimer()->interval(), 0);
    QVERIFY(w.banner()->picture().isNull());
    QVERIFY(w.htmlView());  // stays, empty and out of sight, until the end
    QVERIFY(platform.messages.empty());

    QTest::mousePress(w.bannerPressArea(), Qt::LeftButton);
    QCOMPARE(platform.openedUrls, QStringList{address("/download/news.html")});
}

void OnlineTest::usageVisit_data() {
    QTest::addColumn<QByteArray>("pictureBody");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("picture") << bannerJpeg << QSize(252, 57);
    QTest::newRow("missing") << QByteArray() << QSize(0, 0);
    QTest::newRow("error page") << QByteArray("<html><body>Not Found</body></html>") << QSize(0, 0);
}

void OnlineTest::usageVisit() {
    FakePlatform& platform = *fake;
    QFETCH(QByteArray, pictureBody);
    QFETCH(QSize, shown);
    platform.connection = ConnectionState::Online;
    if (!pictureBody.isEmpty()) platform.httpBodies[address("/download/news.jpg")] = pictureBody;
    build();
    QSignalSpy ticks(app->window().usageTimer(), &QTimer::timeout);
    start();
    MainWindow& w = app->window();

    // Visiting.
    QCOMPARE(platform.httpRequests, QStringList{address("/download/news.jpg")});
    QCOMPARE(w.banner()->picture().size(), shown);
    QVERIFY(w.usageNote()->isVisible());
    QCOMPARE(platform.pagesLoaded, QStringList{address("/download/")});
    QCOMPARE(platform.livePageLoads, 1);
    QVERIFY(w.usageTimer()->isActive());
    QCOMPARE(w.usageTimer()->interval(), 5000);
    QVERIFY(platform.messages.empty());

    // Ended: the note is hidden, the view and its load are gone, the timer stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!w.htmlView(), 15000);
    QCOMPARE(ticks.count(), 1);
    QVERIFY(!w.usageNote()->isVisible());
    QCOMPARE(noteShows->shows, 1);
    QCOMPARE(platform.livePageLoads, 0);
    QVERIFY(!w.usageTimer()->isActive());
    QCOMPARE(w.usageTimer()->interval(), 0);
    QCOMPARE(w.banner()->picture().size(), shown);
    QCOMPARE(platform.httpRequests.size(), 1);
    QVERIFY(platform.messages.empty());

    QTest::mousePress(w.bannerPressArea(), Qt::LeftButton);
    QCOMPARE(platform.openedUrls, QStringList{address("/download/news.html")});
}

void OnlineTest::bannerPress_data() {
    QTest::addColumn<QPoint>("where");  // in the main window's client area
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("opened");
    QTest::newRow("on the picture") << QPoint(700, 30) << Qt::LeftButton << 1;
    QTest::newRow("left margin") << QPoint(594, 30) << Qt::LeftButton << 1;
    QTest::newRow("bottom right margin") << QPoint(854, 68) << Qt::LeftButton << 1;
    QTest::newRow("top edge") << QPoint(700, 0) << Qt::LeftButton << 1;
    QTest::newRow("right button") << QPoint(700, 30) << Qt::RightButton << 0;
    QTest::newRow("just below the press area") << QPoint(700, 72) << Qt::LeftButton << 0;
}

void OnlineTest::bannerPress() {
    FakePlatform& platform = *fake;
    QFETCH(QPoint, where);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, opened);
    platform.connection = ConnectionState::Online;
    platform.httpBodies[address("/download/news.jpg")] = bannerJpeg;
    build();
    start();
    // Through the window, so the press goes to whichever control lies on top there.
    QWindow* window = app->window().windowHandle();
    QTest::mousePress(window, button, {}, where);
    QCOMPARE(platform.openedUrls.size(), opened);  // on the way down ...
    QTest::mouseRelease(window, button, {}, where);
    QCOMPARE(platform.openedUrls.size(), opened);  // ... not again on the way up
    for (const QString& url : std::as_const(platform.openedUrls)) QCOMPARE(url, address("/download/news.html"));
}

void OnlineTest::canvasDecodes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("jpeg") << imageFile(QSize(252, 57), "JPG") << QSize(252, 57);
    QTest::newRow("larger jpeg") << imageFile(QSize(600, 200), "JPG") << QSize(600, 200);
    QTest::newRow("png") << imageFile(QSize(40, 20), "PNG") << QSize(40, 20);
    QTest::newRow("bmp") << imageFile(QSize(30, 10), "BMP") << QSize(30, 10);
    QTest::newRow("empty") << QByteArray() << QSize(0, 0);
    QTest::newRow("html") << QByteArray("<html>moved</html>") << QSize(0, 0);
    QTest::newRow("cut off header") << imageFile(QSize(252, 57), "JPG").left(20) << QSize(0, 0);
    QTest::newRow("claims 60000 x 60000") << jpegClaimingHugeSize() << QSize(0, 0);
}

void OnlineTest::canvasDecodes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, shown);
    QWidget window;
    auto* canvas = new PictureCanvas(&window);
    canvas->setGeometry(600, 3, 252, 57);
    canvas->setPictureBytes(imageFile(QSize(8, 8), "PNG"));  // a picture from before is replaced
    canvas->setPictureBytes(bytes);
    QCOMPARE(canvas->picture().size(), shown);
    QCOMPARE(canvas->geometry(), QRect(600, 3, 252, 57));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!canvas->grab().isNull());
}

void OnlineTest::networkBackendChoice_data() {
    QTest::addColumn<bool>("defaultLoads");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QStringList>("loading");  // the named backends that load
    QTest::addColumn<QStringList>("tried");     // in order; "default" for the default
    QTest::addColumn<bool>("loaded");
    const QStringList linux{"glib", "networkmanager"};
    QTest::newRow("default loads") << true << linux << QStringList{"glib", "networkmanager"}
                                   << QStringList{"default"} << true;
    QTest::newRow("no NetworkManager") << false << linux << QStringList{"glib"}
                                       << QStringList{"default", "glib"} << true;
    QTest::newRow("only the last loads") << false << QStringList{"a", "b", "c"} << QStringList{"c"}
                                         << QStringList{"default", "a", "b", "c"} << true;
    QTest::newRow("Windows") << true << QStringList{"networklistmanager"} << QStringList{"networklistmanager"}
                             << QStringList{"default"} << true;
    QTest::newRow("none loads") << false << linux << QStringList{} << QStringList{"default", "glib", "networkmanager"}
                                << false;
    QTest::newRow("no backends at all") << false << QStringList{} << QStringList{} << QStringList{"default"} << false;
}

void OnlineTest::networkBackendChoice() {
    QFETCH(bool, defaultLoads);
    QFETCH(QStringList, available);
    QFETCH(QStringList, loading);
    QFETCH(QStringList, tried);
    QFETCH(bool, loaded);
    QStringList attempts;
    const bool result = loadNetworkBackend(
        available,
        [&] {
            attempts << QStringLiteral("default");
            return defaultLoads;
        },
        [&](const QString& name) {
            attempts << name;
            return loading.contains(name);
        });
    QCOMPARE(attempts, tried);
    QCOMPARE(result, loaded);
}

void OnlineTest::connectionStateOnQt() {
    // Whatever this machine runs, a backend Qt has must answer, and the
    // state must be the one it reports. Without NetworkManager, GLib's
    // monitor is the one.
    const QStringList available = QNetworkInformation::availableBackends();
    QtPlatform qt;
    const ConnectionState state = qt.connectionState();
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (available.isEmpty()) {
        QVERIFY(!info);
        QCOMPARE(state, ConnectionState::Unknown);
        return;
    }
    QVERIFY(info);
    QVERIFY(available.contains(info->backendName()));
    qInfo() << "backend" << info->backendName() << "of" << available << "reports" << info->reachability();
    QCOMPARE(state == ConnectionState::Online, info->reachability() == QNetworkInformation::Reachability::Online);
    QCOMPARE(state == ConnectionState::Unknown, info->reachability() == QNetworkInformation::Reachability::Unknown);
    QCOMPARE(qt.connectionState(), state);  // asked again, the same backend answers
    QCOMPARE(QNetworkInformation::instance(), info);
}

void OnlineTest::httpGet_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("picture");
    const int normal = QtPlatform::kHttpTimeoutMs;
    const QByteArray page = "<html><body>news</body></html>";
    QTest::newRow("jpeg") << QByteArray("/news.jpg") << normal << bannerJpeg << true;
    QTest::newRow("redirect") << QByteArray("/moved") << normal << bannerJpeg << true;
    QTest::newRow("not an image") << QByteArray("/page.html") << normal << page << false;
    // The error page comes back as it is; it just does not decode.
    QTest::newRow("404") << QByteArray("/missing") << normal << QByteArray("<html><body>404</body></html>") << false;
    // The status is not looked at: whatever it says, the bytes are the bytes.
    for (const char* status : {"201", "203", "400", "401", "403", "404", "405", "407", "409", "410", "418", "429",
                               "451", "499", "500", "501", "502", "503", "504", "599", "600", "999"})
        QTest::addRow("picture under status %s", status) << QByteArray("/status/") + status << normal << bannerJpeg << true;
    // So is the length it announced: what came before the close is the body.
    QTest::newRow("cut short") << QByteArray("/cut-short") << normal << QByteArray("0123456789") << false;
    QTest::newRow("picture cut short") << QByteArray("/cut-short.jpg") << normal << bannerJpeg << true;
    QTest::newRow("at the cap") << QByteArray("/at-limit") << normal
                                << QByteArray(QtPlatform::kHttpBodyLimit, 'x') << false;
    QTest::newRow("over the cap") << QByteArray("/over-limit") << normal << QByteArray() << false;
    QTest::newRow("connection refused") << QByteArray("nobody listens") << normal << QByteArray() << false;
    QTest::newRow("silent server") << QByteArray("/silent") << 300 << QByteArray() << false;
    // Still coming at the deadline: a part of something is not handed over.
    QTest::newRow("trickling server") << QByteArray("/trickle") << 300 << QByteArray() << false;
}

void OnlineTest::httpGet() {
    QFETCH(QByteArray, path);
    QFETCH(int, timeoutMs);
    QFETCH(QByteArray, expected);
    QFETCH(bool, picture);
    LocalServer server;
    server.picture = bannerJpeg;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = server.url(path.constData());
    if (path == "nobody listens") server.close();
    QtPlatform qt(timeoutMs);

    const QByteArray body = qt.httpGet(url);
    QCOMPARE(body.size(), expected.size());
    QVERIFY(body == expected);
    PictureCanvas canvas;
    canvas.setPictureBytes(body);
    QCOMPARE(!canvas.picture().isNull(), picture);
}

void OnlineTest::httpGetBoundsMemory() {
    // A server that would send 64 GiB as fast as it can, from a thread of
    // its own, so that nothing here slows it down.
    StreamingServer server(qint64(64) * 1024 * 1024 * 1024);
    QtPlatform qt;
    const qint64 before = testing::resetPeakMemory();
    QVERIFY(qt.httpGet(server.url()).isEmpty());
    const qint64 peak = testing::peakMemory();
    QTRY_VERIFY(server.bytesSent() > QtPlatform::kHttpBodyLimit);  // counted once the system took them
    if (before < 0 || peak < 0) QSKIP("the peak memory cannot be measured in this build on this system");
    // The body up to the cap, what the network thread reads ahead, and some
    // room for Qt's own buffers.
    const qint64 allowed = 16 * 1024 * 1024;
    qInfo("peak memory grew by %lld KiB while the server sent %lld KiB", (peak - before) / 1024,
          server.bytesSent() / 1024);
    QVERIFY(peak - before <= allowed);
}

QTEST_MAIN(OnlineTest)
#include "online_test.moc"
