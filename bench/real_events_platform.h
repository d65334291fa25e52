// The scripted platform of the tests, except for event rounds and pauses,
// which are the program's own: what a window's long loop costs is mostly
// those.
#pragma once

#include "fake_platform.h"
#include "platform/qt_platform.h"

namespace karvelo::bench {

class RealEventsPlatform final : public karvelo::Platform {
public:
    karvelo::testing::FakePlatform fake;
    bool showFileDialog(FileDialogControl& d, QWidget* o) override { return fake.showFileDialog(d, o); }
    void showMessage(const QString& t, MessageIcon i, const QString& ti, QWidget* o) override {
        fake.showMessage(t, i, ti, o);
    }
    void runModal(QDialog& w) override { fake.runModal(w); }
    bool openUrl(const QString& a) override { return fake.openUrl(a); }
    void openFile(const QString& p) override { fake.openFile(p); }
    karvelo::ConnectionState connectionState() override { return fake.connectionState(); }
    QByteArray httpGet(const QString& a) override { return fake.httpGet(a); }
    std::unique_ptr<karvelo::PageLoad> loadPage(const QString& a) override { return fake.loadPage(a); }
    void beginBusy() override { real_.beginBusy(); }
    void endBusy() override { real_.endBusy(); }
    void processPendingEvents() override { real_.processPendingEvents(); }
    void pause(int milliseconds) override { real_.pause(milliseconds); }
    QString executableDirectory() override { return fake.executableDirectory(); }
    void endProcess(int status) override { fake.endProcess(status); }

private:
    karvelo::QtPlatform real_;
};

}  // namespace karvelo::bench
