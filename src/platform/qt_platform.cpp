#include "platform/qt_platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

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

QNetworkRequest requestFor(const QString& address, int timeoutMs) {
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    return request;
}

// The server's whole answer came back: an HTTP error status still carries
// its page, but a broken, refused, aborted or timed-out transfer gives
// nothing, not the part that happened to arrive.
bool answeredInFull(const QNetworkReply& reply) {
    const QNetworkReply::NetworkError error = reply.error();
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

}  // namespace

QString qtFilterFrom(const QString& designerFilter) {
    const QStringList parts = designerFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts.at(i), QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filters.join(QLatin1String(";;"));
}

QtPlatform::QtPlatform(int httpTimeoutMs) : httpTimeoutMs_(httpTimeoutMs) {}
QtPlatform::~QtPlatform() { delete network_; }

QNetworkAccessManager& QtPlatform::network() {
    if (!network_) network_ = new QNetworkAccessManager;
    return *network_;
}

bool QtPlatform::showFileDialog(FileDialogControl& control, QWidget* owner) {
    QFileDialog dialog(owner, control.title);
    const bool saving = control.mode == FileDialogMode::Save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(qtFilterFrom(control.filter));
    if (saving) dialog.setDefaultSuffix(control.extensionForTypedName());
    if (!control.fileName.isEmpty()) {
        const QFileInfo last(control.fileName);
        dialog.setDirectory(last.absolutePath());
        if (saving) dialog.selectFile(control.suggestedSaveName());
    } else if (!control.initialDirectory.isEmpty()) {
        dialog.setDirectory(control.initialDirectory);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    control.fileName = control.completedFileName(dialog.selectedFiles().constFirst());
    return true;
}

void QtPlatform::showMessage(const QString& text, MessageIcon icon, const QString& title, QWidget* owner) {
    QMessageBox box(owner);
    box.setText(text);
    box.setWindowTitle(title);
    switch (icon) {
        case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MessageIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void QtPlatform::runModal(QDialog& window) { window.exec(); }

void QtPlatform::openUrl(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

void QtPlatform::openFile(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

int QtPlatform::connectionState() {
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) return 0;
    const QNetworkInformation* info = QNetworkInformation::instance();
    return info && info->reachability() == QNetworkInformation::Reachability::Online ? 1 : 0;
}

QByteArray QtPlatform::httpGet(const QString& address) {
    QNetworkReply* reply = network().get(requestFor(address, httpTimeoutMs_));
    QByteArray body;
    bool givenUp = false;
    QEventLoop loop;
    const auto giveUp = [&] {
        givenUp = true;
        reply->abort();
    };
    QObject::connect(reply, &QIODevice::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > kHttpBodyLimit) giveUp();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer time-out only notices silence; a server that trickles a
    // byte now and then is stopped by this deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, giveUp);
    deadline.start(httpTimeoutMs_);
    // The caller waits, as start-up does; the window repaints meanwhile but
    // takes no input.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    if (!givenUp) body += reply->readAll();
    const bool usable = !givenUp && answeredInFull(*reply) && body.size() <= kHttpBodyLimit;
    reply->deleteLater();
    return usable ? body : QByteArray();
}

std::unique_ptr<PageLoad> QtPlatform::loadPage(const QString& address) {
    return std::make_unique<NetworkPageLoad>(network().get(requestFor(address, httpTimeoutMs_)));
}

void QtPlatform::processPendingEvents() { QCoreApplication::processEvents(); }

void QtPlatform::pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

QString QtPlatform::executableDirectory() { return QCoreApplication::applicationDirPath(); }

void QtPlatform::endProcess(int status) { QCoreApplication::exit(status); }

}  // namespace karvelo
