// Everything the program asks of the world outside its own windows goes
// through Platform: file dialogs, message boxes, modal windows, the browser,
// opening files, the network, pauses that let the window repaint, the
// executable's folder and ending the process. QtPlatform is the real one;
// the tests drive the same code through a scripted fake.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace karvelo {

class FileDialogControl;

enum class MessageIcon { None, Information, Warning, Critical };

// Online only when the system knows the internet can be reached; a local
// network alone is offline, and unknown is what nothing can tell.
enum class ConnectionState { Unknown, Offline, Online };

// A page loading in the background; destroying the handle stops it.
class PageLoad {
public:
    virtual ~PageLoad() = default;
};

// A GET under way; destroying the handle before it has ended abandons it,
// and its caller hears nothing more of it.
class HttpGet {
public:
    virtual ~HttpGet() = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Shows the dialog; true when the user chose a file, whose full path is
    // then the dialog's fileName.
    virtual bool showFileDialog(FileDialogControl& dialog, QWidget* owner) = 0;
    // A modal message box with an OK button; returns when the user closed it.
    virtual void showMessage(const QString& text, MessageIcon icon, const QString& title, QWidget* owner) = 0;
    // A modal question with the buttons Yes and No, No the default (Enter
    // and Esc choose it): true only when the user chose Yes.
    [[nodiscard]] virtual bool askYesNo(const QString& text, const QString& title, QWidget* owner) = 0;
    // Runs a modal window until the user closes it.
    virtual void runModal(QDialog& window) = 0;

    // False when no browser could be started for the address.
    [[nodiscard]] virtual bool openUrl(const QString& address) = 0;
    // Opens the file with the program the system associates with its type;
    // false when no program could be started for it.
    [[nodiscard]] virtual bool openFile(const QString& path) = 0;

    // Whether the computer is connected to the internet.
    virtual ConnectionState connectionState() = 0;
    // Starts a GET and returns at once, the window going on as ever; `done`
    // gets the body, or empty bytes on any failure, once the request has
    // ended: from the event loop, never from within this call. Bounded in
    // time and size.
    virtual std::unique_ptr<HttpGet> startHttpGet(const QString& address,
                                                  std::function<void(QByteArray body)> done) = 0;
    // Starts loading a page in the background, following redirects.
    virtual std::unique_ptr<PageLoad> loadPage(const QString& address) = 0;

    // The busy cursor over all of the program's windows, from beginBusy() to
    // the matching endBusy(); the calls nest. Beginning brings the windows
    // on the screen up to date first: work that holds the event loop would
    // otherwise leave a dialog that just closed painted over the window.
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;

    // Lets the window repaint and handle pending events once.
    virtual void processPendingEvents() = 0;
    // Waits the given time while the window goes on repainting and handling events.
    virtual void pause(int milliseconds) = 0;

    virtual QString executableDirectory() = 0;
    // Ends the program with the given status once control is back in the
    // event loop; nothing of the caller's should run after it.
    virtual void endProcess(int status) = 0;
};

// The busy cursor for as long as a command works, or until end().
class BusyCursor {
public:
    explicit BusyCursor(Platform& platform) : platform_(platform) { platform_.beginBusy(); }
    ~BusyCursor() { end(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    // Before a message box, which waits for the user rather than for work.
    void end() {
        if (shown_) platform_.endBusy();
        shown_ = false;
    }

private:
    Platform& platform_;
    bool shown_ = true;
};

}  // namespace karvelo
