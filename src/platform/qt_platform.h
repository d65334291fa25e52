// The platform on Qt: real dialogs, message boxes, browser, network.
#pragma once

#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/platform.h"

class QNetworkAccessManager;

namespace karvelo {

class QtPlatform final : public Platform {
public:
    // The time-out bounds a whole GET, not only a silence; tests pass a short one.
    explicit QtPlatform(int httpTimeoutMs = kHttpTimeoutMs);
    ~QtPlatform() override;

    static constexpr int kHttpTimeoutMs = 10000;
    static constexpr qint64 kHttpBodyLimit = 8 * 1024 * 1024;
    // What Qt's network thread may read ahead of a GET's caller; without a
    // bound it reads tens of megabytes of a huge body before an abort lands.
    static constexpr qint64 kHttpReadAhead = 256 * 1024;

    bool showFileDialog(FileDialogControl& dialog, QWidget* owner) override;
    void showMessage(const QString& text, MessageIcon icon, const QString& title, QWidget* owner) override;
    bool askYesNo(const QString& text, const QString& title, QWidget* owner) override;
    void runModal(QDialog& window) override;
    bool openUrl(const QString& address) override;
    bool openFile(const QString& path) override;
    ConnectionState connectionState() override;
    std::unique_ptr<HttpGet> startHttpGet(const QString& address, std::function<void(QByteArray)> done) override;
    std::unique_ptr<PageLoad> loadPage(const QString& address) override;
    void beginBusy() override;
    void endBusy() override;
    void processPendingEvents() override;
    void pause(int milliseconds) override;
    QString executableDirectory() override;
    void endProcess(int status) override;

private:
    QNetworkAccessManager& network();
    std::unique_ptr<QNetworkAccessManager> network_;  // made at the first request
    int httpTimeoutMs_;
    QElapsedTimer windowSystemAsked_;  // when processPendingEvents last asked the window system
};

// Loads one of Qt's network-information backends: the system's default
// first, then every other backend Qt has, in the order given, until one
// loads. The default is not always there: Linux's is NetworkManager's, which
// does not load where that service does not run, while GLib's network
// monitor still knows whether the computer is online. False when none loads.
bool loadNetworkBackend(const QStringList& available, const std::function<bool()>& loadDefault,
                        const std::function<bool(const QString&)>& loadByName);

// Qt's filter for a designer filter: "*.txt|*.txt" -> "*.txt (*.txt)".
QString qtFilterFrom(const QString& designerFilter);

}  // namespace karvelo
