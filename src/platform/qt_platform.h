// The platform on Qt: real dialogs, message boxes, browser, network.
#pragma once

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

    bool showFileDialog(FileDialogControl& dialog, QWidget* owner) override;
    void showMessage(const QString& text, MessageIcon icon, const QString& title, QWidget* owner) override;
    void runModal(QDialog& window) override;
    void openUrl(const QString& address) override;
    void openFile(const QString& path) override;
    int connectionState() override;
    QByteArray httpGet(const QString& address) override;
    std::unique_ptr<PageLoad> loadPage(const QString& address) override;
    void processPendingEvents() override;
    void pause(int milliseconds) override;
    QString executableDirectory() override;
    void endProcess(int status) override;

private:
    QNetworkAccessManager& network();
    QNetworkAccessManager* network_ = nullptr;
    int httpTimeoutMs_;
};

// Qt's filter for a designer filter: "*.txt|*.txt" -> "*.txt (*.txt)".
QString qtFilterFrom(const QString& designerFilter);

}  // namespace karvelo
