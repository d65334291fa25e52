/*
 * Builds a fresh scripted platform and program before each test function and takes them down after
 * it. QtTest calls init() and cleanup(), and the setup given to the constructor decides how far
 * init() goes: to the platform alone, or on through build() and start().
 */
#include "gui_test_case.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "app/qt_startup.h"
#include "ui/controls.h"

namespace karvelo::testing {

// Qt's own file dialogs, which some tests show, keep no history in the user's
// settings, as in the program (and as qt_startup_test checks meanwhile).
GuiTestCase::GuiTestCase(GuiSetup setup) : setup_(setup) { keepQtSettingsUnwritten(); }

GuiTestCase::~GuiTestCase() = default;

void GuiTestCase::init() {
    if (setup_.folder) {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    platform = std::make_unique<FakePlatform>();
    if (!setup_.started) return;
    build();
    start();
}

void GuiTestCase::cleanup() {
    // The order matters: the tester watches a model inside the program, and the program uses the
    // platform by reference, so each goes before what it depends on.
    modelTester_.reset();
    app.reset();
    platform.reset();
    dir.reset();
}

void GuiTestCase::build() { app = std::make_unique<Application>(*platform); }

void GuiTestCase::start() {
    app->start();
    if (setup_.shown) QVERIFY(QTest::qWaitForWindowExposed(&app->window()));
    if (setup_.modelChecked)
        modelTester_ = std::make_unique<QAbstractItemModelTester>(
            &app->songModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

QString GuiTestCase::write(const QString& name, const QByteArray& bytes) const {
    QFile file(dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write the test file %s", qPrintable(file.fileName()));
    return file.fileName();
}

void GuiTestCase::run(Command command, const std::optional<QString>& answer) {
    // If the command shows no dialog, the answer stays queued and goes to the next dialog shown.
    platform->dialogAnswers.push_back(answer);
    app->commands().dispatch(command);
}

QString GuiTestCase::status() const { return app->window().statusLine()->text(); }

}  // namespace karvelo::testing
