// A scripted platform for tests: dialogs answer from a queue, everything that
// would leave the process is recorded instead.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/file_dialog_control.h"
#include "platform/platform.h"

namespace karvelo::testing {

class FakePlatform final : public Platform {
public:
    struct DialogShown {
        QString objectName;
        FileDialogMode mode;
        QString filter;
        QString title;
        QString initialDirectory;
        QString defaultExtension;
        QString fileNameBefore;
    };
    struct Message {
        QString text;
        MessageIcon icon;
        QString title;
    };

    // File dialogs: each showing takes the next answer; nullopt cancels. A
    // typed name is completed by the dialog's own rule, as the real one does
    // (FileDialogControl::completedFileName).
    std::deque<std::optional<QString>> dialogAnswers;
    std::vector<DialogShown> dialogsShown;

    std::vector<Message> messages;
    // Called while a message box would be open (e.g. to check state then).
    std::function<void(const Message&)> onMessage;
    // Yes/no questions: each takes the next answer (true: Yes); without one,
    // the default, No.
    std::deque<bool> questionAnswers;
    std::vector<Message> questions;
    // Called with a modal window while it runs; it is closed when this returns
    // unless the callback closed it already. Default: closes at once.
    std::function<void(QDialog&)> onModal;
    int modalRuns = 0;
    // Modal windows, by object name, accepted as they are shown instead
    // (e.g. the songbook's settings on the way to its file dialog); then
    // acceptedModal is called with each, to look at it or change it first.
    QStringList acceptedModals;
    std::function<void(QDialog&)> acceptedModal;

    QStringList openedUrls;
    bool browserOpens = true;  // false: as if no browser could be started
    QStringList openedFiles;
    bool fileOpens = true;  // false: as if no program could open the file

    ConnectionState connection = ConnectionState::Offline;
    // A GET ends with its body (address -> body; others give empty bytes)
    // from the event loop soon after it started; while holdHttpGets is set,
    // only when the test calls endHeldHttpGet().
    QMap<QString, QByteArray> httpBodies;
    QStringList httpRequests;
    bool holdHttpGets = false;
    // Ends the oldest GET that is held and still wanted (its handle not
    // dropped); false when there is none.
    bool endHeldHttpGet();
    QStringList pagesLoaded;
    int livePageLoads = 0;

    // The busy cursor: how many beginBusy() calls are open now, and every
    // change in order (true: begun, false: ended).
    int busyDepth = 0;
    std::vector<bool> busyChanges;

    // Event handling: counted; when realEvents is set, Qt's pending events
    // really run (GUI tests), and onEvents runs each time (to inject clicks).
    bool realEvents = true;
    std::function<void()> onEvents;
    int eventRounds = 0;
    std::vector<int> pauses;

    QString exeDir = QStringLiteral("/opt/karvelo/bin");
    std::vector<int> exits;

    bool showFileDialog(FileDialogControl& dialog, QWidget* owner) override;
    void showMessage(const QString& text, MessageIcon icon, const QString& title, QWidget* owner) override;
    bool askYesNo(const QString& text, const QString& title, QWidget* owner) override;
    void runModal(QDialog& window) override;
    bool openUrl(const QString& address) override {
        openedUrls << address;
        return browserOpens;
    }
    bool openFile(const QString& path) override {
        openedFiles << path;
        return fileOpens;
    }
    ConnectionState connectionState() override { return connection; }
    std::unique_ptr<HttpGet> startHttpGet(const QString& address, std::function<void(QByteArray)> done) override;
    std::unique_ptr<PageLoad> loadPage(const QString& address) override;
    void beginBusy() override;
    void endBusy() override;
    void processPendingEvents() override;
    void pause(int milliseconds) override;
    QString executableDirectory() override { return exeDir; }
    void endProcess(int status) override { exits.push_back(status); }

    // A GET's body and its caller's wish to hear of it (empty once ended or
    // dropped).
    struct Get {
        QByteArray body;
        std::function<void(QByteArray)> done;
        bool end();  // false when it had ended or was dropped
    };

private:
    std::deque<std::shared_ptr<Get>> heldGets_;
};

}  // namespace karvelo::testing
