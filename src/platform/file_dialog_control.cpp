#include "platform/file_dialog_control.h"

#include <QFileInfo>
#include <QStringList>

namespace karvelo {

QString FileDialogControl::extensionForTypedName() const {
    // A single "*.ext" pattern decides, as the modern Windows save dialog
    // derives the extension from the chosen filter.
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() == 2) {
        const QString pattern = parts.at(1).trimmed();
        if (pattern.startsWith(QLatin1String("*.")) && !pattern.contains(QLatin1Char(';')) &&
            !pattern.mid(2).contains(QLatin1Char('*')) && pattern.size() > 2)
            return pattern.mid(2);
    }
    return defaultExtension;
}

QString FileDialogControl::completedFileName(const QString& typed) const {
    if (typed.isEmpty()) return typed;
    const bool saving = mode == FileDialogMode::Save;
    const QString extension = saving ? extensionForTypedName() : defaultExtension;
    if (extension.isEmpty() || !QFileInfo(typed).suffix().isEmpty()) return typed;
    const QString completed = typed + QLatin1Char('.') + extension;
    if (saving) return completed;
    // Opening takes the name as typed when such a file exists, as the Windows
    // open dialog does, and tries the default extension only when it does not.
    if (QFileInfo::exists(typed) || !QFileInfo::exists(completed)) return typed;
    return completed;
}

QString FileDialogControl::suggestedSaveName() const {
    const QFileInfo last(fileName);
    const QString extension = extensionForTypedName();
    if (fileName.isEmpty() || extension.isEmpty() || last.suffix().compare(extension, Qt::CaseInsensitive) == 0)
        return last.fileName();
    return last.completeBaseName() + QLatin1Char('.') + extension;
}

}  // namespace karvelo
