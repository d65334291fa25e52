// The toolbar's commands, found by the caption of the clicked button. One
// command runs at a time: a click that arrives while a command lets events
// run is refused, except "退出", which ends the program as soon as the
// running command has stopped cleanly.
#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace karvelo {

class Platform;

class CommandTable {
public:
    using Command = std::function<void()>;

    explicit CommandTable(Platform& platform);

    static const QString kExitCaption;

    void add(const QString& caption, Command command);
    // Runs the command whose caption equals `caption`, byte for byte; any
    // other caption (a separator's is empty) runs nothing.
    void dispatch(const QString& caption);

    // Ends the program with status 0: at once when idle, otherwise when the
    // running command has returned. The close box and Esc come here too.
    void requestExit();

    bool isRunning() const { return running_; }
    // Long commands ask this after letting events run, and stop cleanly.
    bool stopRequested() const { return exitRequested_; }

private:
    struct Entry {
        QString caption;
        Command command;
    };
    Platform& platform_;
    std::vector<Entry> entries_;
    bool running_ = false;
    bool exitRequested_ = false;
};

}  // namespace karvelo
