#include "app/qt_startup.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>

namespace karvelo {

namespace {

char kProgramName[] = "karvelo";

}  // namespace

QtArguments::QtArguments(int argc, char** argv) {
    // A program may be started with no arguments at all, not even its name.
    values_[0] = argc > 0 && argv && argv[0] ? argv[0] : kProgramName;
}

bool installQtChineseTranslation() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    const QString name = QStringLiteral("karvelo_qt_chinese");
    if (application->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return true;
    auto* translator = new QTranslator(application);
    translator->setObjectName(name);
    if (!translator->load(QStringLiteral(":/translations/qtbase_zh_CN.qm")) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

void keepQtSettingsUnwritten() {
    // A folder inside the program's own file cannot be made, so saving fails
    // quietly and reading finds nothing. (Windows keeps the native settings
    // in the registry; only the files are moved.)
    const QString nowhere = QCoreApplication::applicationFilePath() + QStringLiteral("/no-settings");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, nowhere);
}

}  // namespace karvelo
