#include "platform/qt_platform.h"

#include "platform/event_wait.h"
#include "platform/file_dialog_control.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace karvelo {
namespace {

class NetworkPageLoad final : public PageLoad {
public:
    explicit NetworkPageLoad(QNetworkReply* reply) : reply_(reply) {
        // The page is only visited; its content is read and dropped.
        QObject::connect(reply_, &QIODevice::readyRead, reply_, [r = reply_] { r->readAll(); });
    }
    ~NetworkPageLoad() override {
        reply_->abort();
        reply_->deleteLater();
    }

private:
    QNetworkReply* reply_;
};

QNetworkRequest requestFor(const QString& address) {
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// One GET, from the request to the body handed to its caller. It runs while
// the event loop goes on as ever (the window takes clicks meanwhile), and
// ends once: with the reply, at the cap on its size, or at the deadline.
class NetworkGet final : public HttpGet {
public:
    NetworkGet(QNetworkAccessManager& network, const QNetworkRequest& request, int timeoutMs,
               std::function<void(QByteArray)> done)
        : done_(std::move(done)) {
        // One precise timer bounds the whole request, from the name lookup to
        // the last byte: a coarse one may fire 5 % late, and a server that
        // trickles a byte now and then is never silent long enough for a
        // transfer time-out.
        deadline_.setSingleShot(true);
        deadline_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline_, &QTimer::timeout, &deadline_, [this] { end(End::Deadline); });
        deadline_.start(timeoutMs);

        reply_ = network.get(request);
        reply_->setReadBufferSize(QtPlatform::kHttpReadAhead);
        // The body is read straight into room for the cap and one byte more,
        // which is enough to know it is too large. The room is only reserved:
        // memory is used as the bytes come, and never twice for a copy.
        body_.reserve(QtPlatform::kHttpBodyLimit + 1);
        // The timer is the context of every connection, so that none outlives
        // this GET.
        QObject::connect(reply_, &QIODevice::readyRead, &deadline_, [this] {
            if (readOverLimit()) end(End::OverLimit);
        });
        QObject::connect(reply_, &QNetworkReply::finished, &deadline_,
                         [this] { end(readOverLimit() ? End::OverLimit : End::Reply); });
        // A request Qt turned down at once may have finished already; its
        // caller still hears of it from the event loop.
        if (reply_->isFinished())
            QMetaObject::invokeMethod(
                &deadline_, [this] { end(readOverLimit() ? End::OverLimit : End::Reply); }, Qt::QueuedConnection);
    }

    ~NetworkGet() override {
        if (!reply_) return;
        // Aborting reports the reply finished at once: not to the caller,
        // who has let go.
        QObject::disconnect(reply_, nullptr, &deadline_, nullptr);
        reply_->abort();
        reply_->deleteLater();
    }

private:
    enum class End { Reply, OverLimit, Deadline };

    bool readOverLimit() {
        const qsizetype had = body_.size();
        body_.resize(QtPlatform::kHttpBodyLimit + 1);
        body_.resize(had + std::max<qint64>(reply_->read(body_.data() + had, body_.size() - had), 0));
        return body_.size() > QtPlatform::kHttpBodyLimit;
    }

    void end(End why) {
        if (!reply_) return;  // ended already
        QNetworkReply* reply = std::exchange(reply_, nullptr);
        deadline_.stop();
        QObject::disconnect(reply, nullptr, &deadline_, nullptr);
        reply->abort();
        reply->deleteLater();
        // Whatever the server sent comes back as it is, whatever its status
        // and even when the connection closed before the length it announced;
        // a body over the cap, or one still coming at the deadline, gives
        // nothing.
        QByteArray body;
        if (why == End::Reply) {
            body = std::move(body_);
            body.squeeze();
        }
        body_ = QByteArray();
        // The last thing this GET does.
        const std::function<void(QByteArray)> done = std::move(done_);
        done(std::move(body));
    }

    QTimer deadline_;
    QNetworkReply* reply_ = nullptr;  // null once ended
    QByteArray body_;
    std::function<void(QByteArray)> done_;
};

// Qt's own open dialog turns a typed name away unless a file of exactly that
// name exists. This one opens in the mode that takes any name and decides on
// accepting by the control's rule, so that a name typed without extension
// finds the file with the default extension.
class OpenFileDialog final : public QFileDialog {
public:
    OpenFileDialog(QWidget* owner, const FileDialogControl& control)
        : QFileDialog(owner, control.title), control_(control) {
        setAcceptMode(AcceptOpen);
        setFileMode(AnyFile);
    }

    const QString& chosen() const { return chosen_; }

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return QFileDialog::accept();
        const QFileInfo typed(files.constFirst());
        if (typed.isDir()) return QFileDialog::accept();  // goes into the folder
        const QString name = control_.completedFileName(files.constFirst());
        // A system dialog has closed already and must be accepted; the import
        // then reports a missing file. Qt's own dialog stays open and says so.
        const bool ownWidgets = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) != nullptr;
        if (!QFileInfo(name).isFile() && ownWidgets) {
            QMessageBox::warning(this, windowTitle(),
                                 QCoreApplication::translate("QFileDialog",
                                                             "%1\nFile not found.\nPlease verify the "
                                                             "correct file name was given.")
                                     .arg(typed.fileName()));
            return;
        }
        chosen_ = name;
        QDialog::accept();
    }

private:
    const FileDialogControl& control_;
    QString chosen_;
};

}  // namespace

bool loadNetworkBackend(const QStringList& available, const std::function<bool()>& loadDefault,
                        const std::function<bool(const QString&)>& loadByName) {
    if (loadDefault()) return true;
    for (const QString& name : available)
        if (loadByName(name)) return true;
    return false;
}

QString qtFilterFrom(const QString& designerFilter) {
    const QStringList parts = designerFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts.at(i),
                                                 QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filters.join(QLatin1String(";;"));
}

QtPlatform::QtPlatform(int httpTimeoutMs) : httpTimeoutMs_(httpTimeoutMs) {}
QtPlatform::~QtPlatform() = default;

QNetworkAccessManager& QtPlatform::network() {
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    return *network_;
}

bool QtPlatform::showFileDialog(FileDialogControl& control, QWidget* owner) {
    const bool saving = control.mode == FileDialogMode::Save;
    std::unique_ptr<QFileDialog> shown;
    OpenFileDialog* opening = nullptr;
    if (saving) {
        shown = std::make_unique<QFileDialog>(owner, control.title);
        shown->setAcceptMode(QFileDialog::AcceptSave);
        shown->setFileMode(QFileDialog::AnyFile);
        shown->setDefaultSuffix(control.extensionForTypedName());
    } else {
        auto open = std::make_unique<OpenFileDialog>(owner, control);
        opening = open.get();
        shown = std::move(open);
    }
    QFileDialog& dialog = *shown;
    dialog.setNameFilter(qtFilterFrom(control.filter));
    if (!control.fileName.isEmpty()) {
        const QFileInfo last(control.fileName);
        dialog.setDirectory(last.absolutePath());
        if (saving) dialog.selectFile(control.suggestedSaveName());
    } else if (!control.initialDirectory.isEmpty()) {
        dialog.setDirectory(control.initialDirectory);
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    if (opening) {
        // The open dialog has applied the control's rule on accepting.
        if (opening->chosen().isEmpty()) return false;
        control.fileName = opening->chosen();
        return true;
    }
    if (dialog.selectedFiles().isEmpty()) return false;
    control.fileName = control.completedFileName(dialog.selectedFiles().constFirst());
    return true;
}

void QtPlatform::showMessage(const QString& text, MessageIcon icon, const QString& title, QWidget* owner) {
    QMessageBox box(owner);
    box.setText(text);
    box.setWindowTitle(title);
    switch (icon) {
        case MessageIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtPlatform::askYesNo(const QString& text, const QString& title, QWidget* owner) {
    QMessageBox box(owner);
    box.setText(text);
    box.setWindowTitle(title);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtPlatform::runModal(QDialog& window) { window.exec(); }

bool QtPlatform::openUrl(const QString& address) { return QDesktopServices::openUrl(QUrl(address)); }

bool QtPlatform::openFile(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

ConnectionState QtPlatform::connectionState() {
    // Qt keeps one backend for the whole process; no backend at all means
    // nothing can tell whether the computer is online.
    if (!QNetworkInformation::instance() &&
        !loadNetworkBackend(QNetworkInformation::availableBackends(), &QNetworkInformation::loadDefaultBackend,
                            [](const QString& name) { return QNetworkInformation::loadBackendByName(name); }))
        return ConnectionState::Unknown;
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) return ConnectionState::Unknown;
    switch (info->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return ConnectionState::Online;
        case QNetworkInformation::Reachability::Unknown:
            return ConnectionState::Unknown;
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
            return ConnectionState::Offline;
    }
    return ConnectionState::Unknown;
}

std::unique_ptr<HttpGet> QtPlatform::startHttpGet(const QString& address, std::function<void(QByteArray)> done) {
    return std::make_unique<NetworkGet>(network(), requestFor(address), httpTimeoutMs_, std::move(done));
}

std::unique_ptr<PageLoad> QtPlatform::loadPage(const QString& address) {
    QNetworkRequest request = requestFor(address);
    request.setTransferTimeout(httpTimeoutMs_);
    return std::make_unique<NetworkPageLoad>(network().get(request));
}

void QtPlatform::beginBusy() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Painted now rather than when the window system asks (which it does only
    // once the work is over): the parts a closed dialog covered, and a window
    // just shown. Then the window system is told, the cursor with it, and
    // has drawn it all before the work starts.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->repaint();
    QGuiApplication::sync();
}

void QtPlatform::endBusy() { QGuiApplication::restoreOverrideCursor(); }

void QtPlatform::processPendingEvents() {
    // Events posted inside the program (repaints among them) are handled every
    // round. Asking the window system for input costs a system call, which a
    // round for each of 65,535 rows would make the main cost of an export, so
    // that is done at most once a millisecond: sooner than anyone can tell.
    QCoreApplication::sendPostedEvents();
    if (!windowSystemAsked_.isValid() || windowSystemAsked_.nsecsElapsed() >= 1'000'000) {
        QCoreApplication::processEvents();
        windowSystemAsked_.start();
    }
}

void QtPlatform::pause(int milliseconds) {
    // The pause is measured, and ends when its time is up: the window handles
    // its events meanwhile, as they come.
    QElapsedTimer clock;
    clock.start();
    const std::chrono::nanoseconds time = std::chrono::milliseconds(milliseconds);
    for (;;) {
        QCoreApplication::processEvents();
        const std::chrono::nanoseconds left = time - std::chrono::nanoseconds(clock.nsecsElapsed());
        if (left.count() <= 0) return;
        waitForEventsOrTime(left);
    }
}

QString QtPlatform::executableDirectory() { return QCoreApplication::applicationDirPath(); }

void QtPlatform::endProcess(int status) { QCoreApplication::exit(status); }

}  // namespace karvelo
