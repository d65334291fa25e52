// Everything the program asks of the world outside its own windows goes
// through Platform: file dialogs, message boxes, modal windows, the browser,
// opening files, the network, pauses that let the window repaint, the
// executable's folder and ending the process. QtPlatform is the real one;
// the tests drive the same code through a scripted fake.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QDialog;
class QWidget;

namespace karvelo {

enum class FileDialogMode { Open = 0, Save = 1 };

// A file dialog as the designer placed it on a window: settings only, with no
// place on the screen. Platform::showFileDialog shows it.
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

enum class MessageIcon { None, Information, Warning, Critical };

// A page loading in the background; destroying the handle stops it.
class PageLoad {
public:
    virtual ~PageLoad() = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Shows the dialog; true when the user chose a file, whose full path is
    // then the dialog's fileName.
    virtual bool showFileDialog(FileDialogControl& dialog, QWidget* owner) = 0;
    // A modal message box with an OK button; returns when the user closed it.
    virtual void showMessage(const QString& text, MessageIcon icon, const QString& title,
                             QWidget* owner) = 0;
    // Runs a modal window until the user closes it.
    virtual void runModal(QDialog& window) = 0;

    virtual void openUrl(const QString& address) = 0;
    virtual void openFile(const QString& path) = 0;

    // 1 when the computer is connected, anything else when not or unknown.
    virtual int connectionState() = 0;
    // A GET that returns when the request has ended: the body, or empty bytes
    // on any failure. Bounded in time and size.
    virtual QByteArray httpGet(const QString& address) = 0;
    // Starts loading a page in the background, following redirects.
    virtual std::unique_ptr<PageLoad> loadPage(const QString& address) = 0;

    // Lets the window repaint and handle pending events once.
    virtual void processPendingEvents() = 0;
    // Waits the given time while the window goes on repainting and handling events.
    virtual void pause(int milliseconds) = 0;

    virtual QString executableDirectory() = 0;
    // Ends the program with the given status once control is back in the
    // event loop; nothing of the caller's should run after it.
    virtual void endProcess(int status) = 0;
};

}  // namespace karvelo
