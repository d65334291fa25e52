// The tests' scripted platform with chosen parts taken from Qt's own: the
// benches run the program's own event rounds, pauses and busy cursor (what a
// window's long loop costs is mostly those), the desktop bench Qt's real file
// dialog too, the screenshots Qt's real message boxes, the online tests Qt's
// real GET (sent to a server on 127.0.0.1 through a proxy setting). Everything
// else (the connection state, the page loads, the browser, modal windows, the
// exit) stays scripted.
#pragma once

#include "fake_platform.h"
#include "platform/qt_platform.h"

namespace karvelo::testing {

struct RealParts {
    bool fileDialogs = false;
    bool messages = false;
    bool events = false;  // event rounds, pauses and the busy cursor
    bool httpGet = false;
};

class MixedPlatform : public Platform {
public:
    explicit MixedPlatform(RealParts real) : real_(real) {}

    FakePlatform fake;

    bool showFileDialog(FileDialogControl& d, QWidget* o) override {
        return real_.fileDialogs ? qt_.showFileDialog(d, o) : fake.showFileDialog(d, o);
    }
    void showMessage(const QString& t, MessageIcon i, const QString& ti, QWidget* o) override {
        if (real_.messages) {
            qt_.showMessage(t, i, ti, o);
        } else {
            fake.showMessage(t, i, ti, o);
        }
    }
    bool askYesNo(const QString& t, const QString& ti, QWidget* o) override {
        return real_.messages ? qt_.askYesNo(t, ti, o) : fake.askYesNo(t, ti, o);
    }
    void processPendingEvents() override {
        if (real_.events) {
            qt_.processPendingEvents();
        } else {
            fake.processPendingEvents();
        }
    }
    void pause(int milliseconds) override {
        if (real_.events) {
            qt_.pause(milliseconds);
        } else {
            fake.pause(milliseconds);
        }
    }
    void beginBusy() override {
        if (real_.events) {
            qt_.beginBusy();
        } else {
            fake.beginBusy();
        }
    }
    void endBusy() override {
        if (real_.events) {
            qt_.endBusy();
        } else {
            fake.endBusy();
        }
    }
    void runModal(QDialog& w) override { fake.runModal(w); }
    bool openUrl(const QString& a) override { return fake.openUrl(a); }
    bool openFile(const QString& p) override { return fake.openFile(p); }
    ConnectionState connectionState() override { return fake.connectionState(); }
    std::unique_ptr<HttpGet> startHttpGet(const QString& a, std::function<void(QByteArray)> done) override {
        return real_.httpGet ? qt_.startHttpGet(a, std::move(done)) : fake.startHttpGet(a, std::move(done));
    }
    std::unique_ptr<PageLoad> loadPage(const QString& a) override { return fake.loadPage(a); }
    QString executableDirectory() override { return fake.executableDirectory(); }
    void endProcess(int status) override { fake.endProcess(status); }

private:
    RealParts real_;
    QtPlatform qt_;
};

}  // namespace karvelo::testing
