// The program on the scripted platform, made afresh for every test function.
// A GUI suite's class derives from GuiTestCase: QtTest finds init() and
// cleanup() here, and the suite says in GuiSetup what it needs beyond the
// started program.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/application.h"
#include "core/base/text_codec.h"
#include "fake_platform.h"

class QAbstractItemModelTester;
class QTemporaryDir;

namespace karvelo::testing {

struct GuiSetup {
    // init() makes and starts the program; without it, init() makes only the
    // scripted platform, and the suite calls build() and start() itself, e.g.
    // to script the platform first or to watch the start from its beginning.
    bool started = true;
    // start() waits until the main window is on screen.
    bool shown = true;
    // A temporary folder of the test's own, removed after it (dir).
    bool folder = false;
    // Qt's model tester watches the song list for the whole test.
    bool modelChecked = false;
};

// One CR LF line of a song-search file: 28 fields "f0" to "f27", with the
// fields of `cells` (field number, UTF-8 text) in their place, in GBK.
inline QByteArray songSearchLine(std::initializer_list<std::pair<int, std::string>> cells) {
    QByteArrayList fields;
    for (int f = 0; f < 28; ++f) fields << "f" + QByteArray::number(f);
    for (const auto& [field, text] : cells) fields[field] = QByteArray::fromStdString(gbkFromUtf8(text));
    return fields.join("||") + "\r\n";
}

class GuiTestCase : public QObject {
    Q_OBJECT
public:
    ~GuiTestCase() override;

protected:
    explicit GuiTestCase(GuiSetup setup = {});

    // Makes the program on the test's scripted platform, without starting it.
    void build();
    // Starts the program made by build().
    void start();

    // A file of the given bytes in the test's folder; its path.
    QString write(const QString& name, const QByteArray& bytes) const;
    // Runs a toolbar command with the next file dialog answered by `answer`
    // (nullopt cancels it).
    void run(Command command, const std::optional<QString>& answer);
    // The main window's status line.
    QString status() const;

    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<Application> app;
    std::unique_ptr<QTemporaryDir> dir;

protected slots:
    void init();
    void cleanup();

private:
    GuiSetup setup_;
    std::unique_ptr<QAbstractItemModelTester> modelTester_;
};

}  // namespace karvelo::testing
