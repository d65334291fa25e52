#include "platform/platform.h"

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
    if (mode != FileDialogMode::Save || typed.isEmpty()) return typed;
    const QString extension = extensionForTypedName();
    if (extension.isEmpty() || !QFileInfo(typed).suffix().isEmpty()) return typed;
    return typed + QLatin1Char('.') + extension;
}

QString FileDialogControl::suggestedSaveName() const {
    const QFileInfo last(fileName);
    const QString extension = extensionForTypedName();
    if (fileName.isEmpty() || extension.isEmpty() || last.suffix().compare(extension, Qt::CaseInsensitive) == 0)
        return last.fileName();
    return last.completeBaseName() + QLatin1Char('.') + extension;
}

}  // namespace karvelo
