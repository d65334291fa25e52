// The online start-up on the real main window (connection and browser from the
// scripted platform): the window at work while the news picture comes, on the
// scripted GET and on Qt's own against a server of ours that keeps silent; the
// Qt platform's connection state on Qt's own network information, and its GET
// against servers of our own on 127.0.0.1 feeding the banner canvas.
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QNetworkInformation>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <memory>

#include "app/application.h"
#include "core/catalogue/song_search_file.h"
#include "gui_test_case.h"
#include "local_http_server.h"
#include "mixed_platform.h"
#include "online/maker.h"
#include "online/web_addresses.h"
#include "peak_memory.h"
#include "platform/qt_platform.h"
#include "ui/code_export_panel.h"
#include "ui/controls.h"
#include "ui/news_banner.h"
#include "ui/progress_window.h"

using namespace karvelo;
using namespace karvelo::testing;

namespace {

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

// Statuses other than 200 the picture comes under.
const char* const kOtherStatuses[] = {"201", "203", "400", "401", "403", "404", "405", "407", "409", "410", "418",
                                      "429", "451", "499", "500", "501", "502", "503", "504", "599", "600", "999"};

// Counts how often a widget is shown, so that "never shown" can be told from
// "shown and hidden again".
class ShowCounter final : public QObject {
public:
    explicit ShowCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        return false;
    }
};

// What the local server answers on each path of the GET's cases.
QMap<QByteArray, HttpAnswer> serverAnswers(const QByteArray& picture) {
    const auto answer = [](const QByteArray& status, const QByteArray& body) {
        HttpAnswer a;
        a.status = status;
        a.body = body;
        return a;
    };
    QMap<QByteArray, HttpAnswer> answers;
    answers["/news.jpg"] = answer("200 OK", picture);
    // The picture under whatever status the path names.
    for (const char* status : kOtherStatuses)
        answers["/status/" + QByteArray(status)] = answer(QByteArray(status) + " Whatever", picture);
    HttpAnswer moved = answer("302 Found", {});
    moved.headers = "Location: /news.jpg\r\n";
    moved.close = false;
    answers["/moved"] = moved;
    answers["/page.html"] = answer("200 OK", "<html><body>news</body></html>");
    answers["/missing"] = answer("404 Not Found", "<html><body>404</body></html>");
    answers["/at-limit"] = answer("200 OK", QByteArray(QtPlatform::kHttpBodyLimit, 'x'));
    answers["/over-limit"] = answer("200 OK", QByteArray(QtPlatform::kHttpBodyLimit + 1, 'x'));
    HttpAnswer cutShort = answer("200 OK", "0123456789");
    cutShort.announcedLength = 1000;
    answers["/cut-short"] = cutShort;
    // The whole picture, but a length that promised more.
    HttpAnswer pictureCutShort = answer("200 OK", picture);
    pictureCutShort.announcedLength = picture.size() + 1000;
    answers["/cut-short.jpg"] = pictureCutShort;
    HttpAnswer silent;  // reads the request, answers nothing, keeps the line open
    silent.silent = true;
    answers["/silent"] = silent;
    // One byte every 20 ms of a body that never ends: never silent for long,
    // never finished.
    answers["/trickle"] = streamedAnswer(100000000, 1, 20);
    return answers;
}

// The online controls in words, so that a failure shows all of them at once:
// the note, the banner's picture, the usage visit (not begun, under way with
// its page loading, or over with the loader gone) and the visit's timer.
QString onlineState(const MainWindow& window, const FakePlatform& platform) {
    const NewsBanner& banner = window.newsBanner();
    QStringList state;
    state << (banner.usageNote().isVisible() ? "note" : "no note");
    state << (banner.picture().picture().isNull() ? "no picture" : "picture");
    if (platform.pagesLoaded.isEmpty())
        state << "no visit";
    else if (platform.pagesLoaded == QStringList{usagePageAddress()} && banner.pageLoader() &&
             platform.livePageLoads == 1)
        state << "visiting";
    else if (platform.pagesLoaded == QStringList{usagePageAddress()} && !banner.pageLoader() &&
             platform.livePageLoads == 0)
        state << "visited";
    else
        state << "pages " + platform.pagesLoaded.join(' ') +
                     QStringLiteral(" (%1 loading)").arg(platform.livePageLoads);
    const QTimer& timer = banner.usageTimer();
    state << (timer.isActive() ? QStringLiteral("timer %1 ms").arg(timer.interval())
                               : QStringLiteral("timer stopped at %1").arg(timer.interval()));
    return state.join(", ");
}

const QString kFetching = "note, no picture, no visit, timer stopped at 0";

// Qt's requests go through the test's server as a proxy while this lives,
// the maker's addresses among them: nothing leaves the machine.
class ProxiedThrough final {
public:
    explicit ProxiedThrough(const LocalHttpServer& server) {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.port()));
    }
    ~ProxiedThrough() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    ProxiedThrough(const ProxiedThrough&) = delete;
    ProxiedThrough& operator=(const ProxiedThrough&) = delete;
};

// How the news picture's GET ends while the window is at work.
enum class FetchEnd { ServerAnswers, Deadline, ProgramEnds };

// Where a command is when the scripted GET ends within it.
enum class During { AboutBox, HelpWindow, DetailExport, CodeExport };

}  // namespace

Q_DECLARE_METATYPE(FetchEnd)
Q_DECLARE_METATYPE(During)

class OnlineTest : public GuiTestCase {
    Q_OBJECT
public:
    OnlineTest() : GuiTestCase({.started = false}) {}

private slots:
    void initTestCase();
    void makerAddresses_data();
    void makerAddresses();
    void offlineStartsNothing_data();
    void offlineStartsNothing();
    void usageVisit_data();
    void usageVisit();
    void fetchEndsDuringCommand_data();
    void fetchEndsDuringCommand();
    void windowWorksWhileQtFetches_data();
    void windowWorksWhileQtFetches();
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
        GuiTestCase::build();
        noteShows = new ShowCounter(&app->window().newsBanner().usageNote());  // goes with the window
    }

    ShowCounter* noteShows = nullptr;
    QByteArray bannerJpeg;
};

void OnlineTest::initTestCase() {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    bannerJpeg = imageFile(QSize(252, 57), "JPG");
    QVERIFY(!bannerJpeg.isEmpty());
}

// Every address of the maker's, spelt out once: the tests elsewhere take them
// from web_addresses.h.
void OnlineTest::makerAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    const QString host = QString::fromUtf8(KARVELO_MAKER_HOST);
    QTest::newRow("host") << makerHost() << host;
    QTest::newRow("news page") << newsPageAddress() << "http://" + host + "/download/news.html";
    QTest::newRow("news picture") << newsPictureAddress() << "http://" + host + "/download/news.jpg";
    QTest::newRow("usage visit") << usagePageAddress() << "http://" + host + "/download/";
    QTest::newRow("update check") << updatePageAddress() << "http://" + host + "/download";
    QTest::newRow("home page") << homePageAddress() << "http://" + host;
}

void OnlineTest::makerAddresses() {
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(address, expected);
}

void OnlineTest::offlineStartsNothing_data() {
    QTest::addColumn<ConnectionState>("connection");
    QTest::newRow("disconnected") << ConnectionState::Offline;
    QTest::newRow("unknown") << ConnectionState::Unknown;
}

void OnlineTest::offlineStartsNothing() {
    QFETCH(ConnectionState, connection);
    platform->connection = connection;
    platform->httpBodies[newsPictureAddress()] = bannerJpeg;
    build();
    start();
    MainWindow& w = app->window();
    // Nothing was started, not even behind the event loop: a GET, a page
    // load and the timer all begin within the start-up itself.
    QCoreApplication::processEvents();
    QVERIFY(platform->httpRequests.isEmpty());
    QVERIFY(platform->pagesLoaded.isEmpty());
    QCOMPARE(noteShows->shows, 0);
    QVERIFY(!w.newsBanner().usageTimer().isActive());
    QCOMPARE(w.newsBanner().usageTimer().interval(), 0);
    QVERIFY(w.newsBanner().picture().picture().isNull());
    QVERIFY(w.newsBanner().pageLoader());  // stays, empty and out of sight, until the end
    QVERIFY(platform->messages.empty());

    QTest::mousePress(&w.newsBanner().pressArea(), Qt::LeftButton);
    QCOMPARE(platform->openedUrls, QStringList{newsPageAddress()});
}

void OnlineTest::usageVisit_data() {
    QTest::addColumn<QByteArray>("pictureBody");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("picture") << bannerJpeg << QSize(252, 57);
    QTest::newRow("missing") << QByteArray() << QSize(0, 0);
    QTest::newRow("error page") << QByteArray("<html><body>Not Found</body></html>") << QSize(0, 0);
}

void OnlineTest::usageVisit() {
    QFETCH(QByteArray, pictureBody);
    QFETCH(QSize, shown);
    platform->connection = ConnectionState::Online;
    if (!pictureBody.isEmpty()) platform->httpBodies[newsPictureAddress()] = pictureBody;
    platform->holdHttpGets = true;
    build();
    QSignalSpy ticks(&app->window().newsBanner().usageTimer(), &QTimer::timeout);
    start();
    MainWindow& w = app->window();

    // The picture is coming: the note shows, nothing else has started yet.
    QCOMPARE(platform->httpRequests, QStringList{newsPictureAddress()});
    QCOMPARE(onlineState(w, *platform), kFetching);

    // Visiting, from the moment the GET has ended.
    QVERIFY(platform->endHeldHttpGet());
    const QString picture = shown.isEmpty() ? "no picture" : "picture";
    QCOMPARE(onlineState(w, *platform), "note, " + picture + ", visiting, timer 5000 ms");
    QCOMPARE(w.newsBanner().picture().picture().size(), shown);
    QVERIFY(platform->messages.empty());

    // Ended: the note is hidden, the view and its load are gone, the timer stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!w.newsBanner().pageLoader(), 15000);
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(onlineState(w, *platform), "no note, " + picture + ", visited, timer stopped at 0");
    QCOMPARE(noteShows->shows, 1);
    QCOMPARE(w.newsBanner().picture().picture().size(), shown);
    QCOMPARE(platform->httpRequests.size(), 1);
    QVERIFY(platform->messages.empty());

    QTest::mousePress(&w.newsBanner().pressArea(), Qt::LeftButton);
    QCOMPARE(platform->openedUrls, QStringList{newsPageAddress()});
}

// The picture's GET ends while a command runs that started when it was
// coming: the visit starts there and then, and the command goes on to its
// end undisturbed.
void OnlineTest::fetchEndsDuringCommand_data() {
    QTest::addColumn<During>("during");
    QTest::newRow("About box") << During::AboutBox;
    QTest::newRow("help window") << During::HelpWindow;
    QTest::newRow("detail export") << During::DetailExport;
    QTest::newRow("code export") << During::CodeExport;
}

void OnlineTest::fetchEndsDuringCommand() {
    QFETCH(During, during);
    platform->connection = ConnectionState::Online;
    platform->httpBodies[newsPictureAddress()] = bannerJpeg;
    platform->holdHttpGets = true;
    build();
    start();
    MainWindow& w = app->window();
    QCOMPARE(onlineState(w, *platform), kFetching);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    app->songModel().append(parseSongSearchText(songSearchLine({{1, "00000001"}, {3, "歌"}}).toStdString()).songs);

    // Inside the command, as the GET ends: the visit has begun, and the
    // command's own window is still up.
    QString stateThen;
    bool commandWindowUp = false;
    const auto endTheGet = [&](bool windowUp) {
        if (!platform->endHeldHttpGet()) return;
        stateThen = onlineState(w, *platform);
        commandWindowUp = windowUp;
    };
    const QString target = folder.filePath(during == During::DetailExport ? "songs.xls" : "codes.txt");
    switch (during) {
        case During::AboutBox:
            platform->onMessage = [&](const FakePlatform::Message&) { endTheGet(true); };
            app->commands().dispatch(Command::About);
            QCOMPARE(platform->messages.size(), 1u);
            QCOMPARE(platform->messages[0].title, QStringLiteral("关于"));
            break;
        case During::HelpWindow:
            platform->onModal = [&](QDialog& window) { endTheGet(window.isVisible()); };
            app->commands().dispatch(Command::Help);
            QCOMPARE(platform->modalRuns, 1);
            break;
        case During::DetailExport:
            platform->onEvents = [&] {
                const auto* progress = w.findChild<ProgressWindow*>("进度窗口");
                endTheGet(progress && progress->isVisible());
            };
            run(Command::DetailExport, target);
            QCOMPARE(platform->messages.size(), 1u);
            QCOMPARE(platform->messages[0].text, QStringLiteral("导出成功!"));
            QCOMPARE(platform->openedFiles, QStringList{target});
            break;
        case During::CodeExport:
            platform->onEvents = [&] { endTheGet(w.codeExportPanel()->isVisible()); };
            run(Command::CodeExport, target);
            QFile codes(target);
            QVERIFY(codes.open(QIODevice::ReadOnly));
            QCOMPARE(codes.readAll(), QByteArray("00000001\r\n"));
            break;
    }
    QCOMPARE(stateThen, QStringLiteral("note, picture, visiting, timer 5000 ms"));
    QVERIFY(commandWindowUp);
    // After the command, the visit goes on as it began.
    QCOMPARE(onlineState(w, *platform), QStringLiteral("note, picture, visiting, timer 5000 ms"));
    QCOMPARE(platform->httpRequests, QStringList{newsPictureAddress()});
    QVERIFY(platform->exits.empty());
}

// Qt's own GET against a server that takes the request and keeps silent:
// start-up returns at once, a click runs its command there and then, and
// the visit starts when the GET ends: the server answering at last, the
// deadline, or never (the program ends meanwhile, promptly).
void OnlineTest::windowWorksWhileQtFetches_data() {
    QTest::addColumn<FetchEnd>("end");
    QTest::newRow("server answers late") << FetchEnd::ServerAnswers;
    QTest::newRow("server never answers") << FetchEnd::Deadline;
    QTest::newRow("program ends meanwhile") << FetchEnd::ProgramEnds;
}

void OnlineTest::windowWorksWhileQtFetches() {
    QFETCH(FetchEnd, end);
    HttpAnswer held;
    held.body = bannerJpeg;
    held.held = true;
    LocalHttpServer server({{newsPictureAddress().toUtf8(), held}});
    const ProxiedThrough proxy(server);
    MixedPlatform mixed({.httpGet = true});
    FakePlatform& fake = mixed.fake;
    fake.connection = ConnectionState::Online;
    auto program = std::make_unique<Application>(mixed);
    MainWindow& w = program->window();

    program->start();  // returns with the GET under way
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(server.heldRequests(), 1);
    QCOMPARE(onlineState(w, fake), kFetching);

    // A click on "关于" shows the About box at once.
    QTest::mouseClick(w.toolbar()->widgetForAction(w.toolbarAction(Command::About)), Qt::LeftButton);
    QCOMPARE(fake.messages.size(), 1u);
    QCOMPARE(fake.messages[0].title, QStringLiteral("关于"));
    QCOMPARE(server.heldRequests(), 1);  // still coming
    QCOMPARE(onlineState(w, fake), kFetching);

    switch (end) {
        case FetchEnd::ServerAnswers:
            server.release();
            QTRY_COMPARE(onlineState(w, fake), QStringLiteral("note, picture, visiting, timer 5000 ms"));
            QCOMPARE(w.newsBanner().picture().picture().size(), QSize(252, 57));
            break;
        case FetchEnd::Deadline:
            // Qt's own deadline, ten seconds after the GET began.
            QTRY_COMPARE_WITH_TIMEOUT(onlineState(w, fake), QStringLiteral("note, no picture, visiting, timer 5000 ms"),
                                      3 * QtPlatform::kHttpTimeoutMs);
            QTRY_COMPARE(server.heldRequests(), 0);  // the GET hung up
            break;
        case FetchEnd::ProgramEnds:
            // Esc in the main window ends the program at once, the GET unheard.
            QTRY_COMPARE(QApplication::activeWindow(), &w);  // the desktop gives it the focus
            QTest::keyClick(&w, Qt::Key_Escape);
            QCOMPARE(fake.exits, std::vector<int>{0});
            program.reset();
            QTRY_COMPARE(server.heldRequests(), 0);
            QVERIFY(fake.pagesLoaded.isEmpty());
            break;
    }
    QCOMPARE(fake.messages.size(), 1u);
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
    QFETCH(QPoint, where);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, opened);
    platform->connection = ConnectionState::Online;
    platform->httpBodies[newsPictureAddress()] = bannerJpeg;
    build();
    start();
    // Through the window, so the press goes to whichever control lies on top there.
    QWindow* window = app->window().windowHandle();
    QTest::mousePress(window, button, {}, where);
    QCOMPARE(platform->openedUrls.size(), opened);  // on the way down ...
    QTest::mouseRelease(window, button, {}, where);
    QCOMPARE(platform->openedUrls.size(), opened);  // ... not again on the way up
    for (const QString& url : std::as_const(platform->openedUrls)) QCOMPARE(url, newsPageAddress());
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
    QTest::addColumn<QStringList>("tried");    // in order; "default" for the default
    QTest::addColumn<bool>("loaded");
    const QStringList linux{"glib", "networkmanager"};
    QTest::newRow("default loads") << true << linux << QStringList{"glib", "networkmanager"} << QStringList{"default"}
                                   << true;
    QTest::newRow("no NetworkManager") << false << linux << QStringList{"glib"} << QStringList{"default", "glib"}
                                       << true;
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
    for (const char* status : kOtherStatuses)
        QTest::addRow("picture under status %s", status)
            << QByteArray("/status/") + status << normal << bannerJpeg << true;
    // So is the length it announced: what came before the close is the body.
    QTest::newRow("cut short") << QByteArray("/cut-short") << normal << QByteArray("0123456789") << false;
    QTest::newRow("picture cut short") << QByteArray("/cut-short.jpg") << normal << bannerJpeg << true;
    QTest::newRow("at the cap") << QByteArray("/at-limit") << normal << QByteArray(QtPlatform::kHttpBodyLimit, 'x')
                                << false;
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
    auto server = std::make_unique<LocalHttpServer>(serverAnswers(bannerJpeg));
    const QString url = server->url(path);
    if (path == "nobody listens") server.reset();
    QtPlatform qt(timeoutMs);

    QByteArray body;
    bool ended = false;
    const std::unique_ptr<HttpGet> get = qt.startHttpGet(url, [&](QByteArray came) {
        QVERIFY(!ended);  // once
        body = std::move(came);
        ended = true;
    });
    QVERIFY(!ended);  // never from within the call, even when Qt turns the request down at once
    QTRY_VERIFY_WITH_TIMEOUT(ended, 3 * QtPlatform::kHttpTimeoutMs);
    QCOMPARE(body.size(), expected.size());
    QVERIFY(body == expected);
    PictureCanvas canvas;
    canvas.setPictureBytes(body);
    QCOMPARE(!canvas.picture().isNull(), picture);
}

void OnlineTest::httpGetBoundsMemory() {
    // A server that would send 64 GiB as fast as it can, from a thread of
    // its own, so that nothing here slows it down.
    LocalHttpServer server({{"/stream", streamedAnswer(qint64(64) * 1024 * 1024 * 1024)}});
    QtPlatform qt;
    const qint64 before = testing::resetPeakMemory();
    QVERIFY(getAndWait(qt, server.url("/stream")).isEmpty());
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
