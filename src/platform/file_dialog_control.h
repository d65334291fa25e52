// A file dialog as the designer placed it on a window: its settings, and the
// rule by which it completes a typed file name. It has no place on the
// screen; Platform::showFileDialog shows it.
#pragma once

#include <QObject>
#include <QString>

namespace karvelo {

enum class FileDialogMode { Open = 0, Save = 1 };

class FileDialogControl final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    FileDialogMode mode = FileDialogMode::Open;
    // Pairs of description and pattern separated by '|': "*.txt|*.txt".
    QString filter;
    QString title;  // empty: the platform's usual title for opening or saving
    QString initialDirectory;
    // Added to a typed name without one (see completedFileName): when saving,
    // unless the filter names a single extension, which wins as it does in
    // the modern Windows save dialog.
    QString defaultExtension;
    QString fileName;  // the chosen file's full path, kept between showings

    // The extension a typed save name without one receives ("" for none).
    QString extensionForTypedName() const;
    // The file name the dialog gives for a name as typed (a full path). Saving
    // adds extensionForTypedName() to a name that has no extension. Opening
    // adds the default extension to a name without one only when no file of
    // the typed name exists and one of the completed name does.
    QString completedFileName(const QString& typed) const;
    // The name a save dialog offers: the name it last held, with the filter's
    // extension in place of another one, so that saving a workbook right
    // after an import never offers to overwrite the song-search file.
    QString suggestedSaveName() const;
};

}  // namespace karvelo
