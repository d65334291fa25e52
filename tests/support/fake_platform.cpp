/*
 * Plays the platform from a script: calls are recorded, and dialogs and questions take their
 * answers from queues the test fills, an empty queue meaning cancel or No. A GET is one shared
 * Get, held by its handle and by the queued event or held list that will end it; an empty callback
 * marks it as ended or dropped. Modal windows are shown and closed within the call, without a loop
 * of their own.
 */
#include "fake_platform.h"

#include <QCoreApplication>
#include <QDialog>

#include <utility>

namespace karvelo::testing {

bool FakePlatform::showFileDialog(FileDialogControl& dialog, QWidget*) {
    // Recorded before the answer is applied, so the entry keeps the file name the dialog came
    // with.
    dialogsShown.push_back({dialog.objectName(), dialog.mode, dialog.filter, dialog.title, dialog.initialDirectory,
                            dialog.defaultExtension, dialog.fileName});
    if (dialogAnswers.empty()) return false;
    const std::optional<QString> answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    if (!answer) return false;
    dialog.fileName = dialog.completedFileName(*answer);
    return true;
}

void FakePlatform::showMessage(const QString& text, MessageIcon icon, const QString& title, QWidget*) {
    messages.push_back({text, icon, title});
    if (onMessage) onMessage(messages.back());
}

bool FakePlatform::askYesNo(const QString& text, const QString& title, QWidget*) {
    questions.push_back({text, MessageIcon::None, title});
    if (questionAnswers.empty()) return false;
    const bool yes = questionAnswers.front();
    questionAnswers.pop_front();
    return yes;
}

void FakePlatform::runModal(QDialog& window) {
    ++modalRuns;
    window.show();
    // A listed window is accepted and never reaches onModal. Either callback may close the window
    // itself; the visibility check then leaves its result as it is.
    if (acceptedModals.contains(window.objectName())) {
        if (acceptedModal) acceptedModal(window);
        if (window.isVisible()) window.accept();
        return;
    }
    if (onModal) onModal(window);
    if (window.isVisible()) window.reject();
}

bool FakePlatform::Get::end() {
    if (!done) return false;
    // The callback is taken out before it runs, so a second end() finds none, even one made from
    // within the callback.
    std::exchange(done, nullptr)(std::move(body));
    return true;
}

namespace {

// Dropped, it lets its GET end unheard.
class FakeHttpGet final : public HttpGet {
public:
    explicit FakeHttpGet(std::shared_ptr<FakePlatform::Get> get) : get_(std::move(get)) {}
    ~FakeHttpGet() override { get_->done = nullptr; }

private:
    std::shared_ptr<FakePlatform::Get> get_;
};

}  // namespace

std::unique_ptr<HttpGet> FakePlatform::startHttpGet(const QString& address, std::function<void(QByteArray)> done) {
    httpRequests << address;
    // The body is looked up now: a later change to httpBodies does not reach this GET.
    auto get = std::make_shared<Get>(Get{httpBodies.value(address), std::move(done)});
    if (holdHttpGets) {
        heldGets_.push_back(get);
    } else {
        // As a real GET: never from within this call. The event holds the GET
        // alone, so it may outlive the platform and the caller.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [get] { get->end(); }, Qt::QueuedConnection);
    }
    return std::make_unique<FakeHttpGet>(get);
}

bool FakePlatform::endHeldHttpGet() {
    // Dropped GETs are discarded on the way: with two held and the first dropped, the first end()
    // gives false and the second GET is ended.
    while (!heldGets_.empty()) {
        const std::shared_ptr<Get> get = heldGets_.front();
        heldGets_.pop_front();
        if (get->end()) return true;
    }
    return false;
}

namespace {
class FakePageLoad final : public PageLoad {
public:
    // Counts through a reference into the platform, which must therefore outlive this handle.
    explicit FakePageLoad(int& live) : live_(live) { ++live_; }
    ~FakePageLoad() override { --live_; }

private:
    int& live_;
};
}  // namespace

std::unique_ptr<PageLoad> FakePlatform::loadPage(const QString& address) {
    pagesLoaded << address;
    return std::make_unique<FakePageLoad>(livePageLoads);
}

void FakePlatform::beginBusy() {
    ++busyDepth;
    busyChanges.push_back(true);
}

void FakePlatform::endBusy() {
    --busyDepth;
    busyChanges.push_back(false);
}

void FakePlatform::processPendingEvents() {
    ++eventRounds;
    // Runs first, so that events it posts can be handled in this same round.
    if (onEvents) onEvents();
    if (realEvents) QCoreApplication::processEvents();
}

void FakePlatform::pause(int milliseconds) {
    pauses.push_back(milliseconds);
    processPendingEvents();
}

}  // namespace karvelo::testing
