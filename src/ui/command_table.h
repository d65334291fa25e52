// The toolbar's seven commands and their dispatch. A command is found by the
// caption of the clicked button. One command runs at a time: a click that
// arrives while a command lets events run is refused, except "退出", which
// ends the program as soon as the running command has stopped cleanly.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <functional>

namespace karvelo {

class Platform;

// In the order in which the dispatch compares the clicked button's caption
// with the commands' captions.
enum class Command { Exit, About, Help, Import, DetailExport, CodeExport, UpdateCheck };
inline constexpr std::size_t kCommandCount = static_cast<std::size_t>(Command::UpdateCheck) + 1;

// The caption of the command's toolbar button: the one place that names it.
QString captionOf(Command command);

class CommandTable {
public:
    using Runner = std::function<void()>;

    explicit CommandTable(Platform& platform);

    // What the command does; Exit is the table's own and takes none.
    void set(Command command, Runner runner);
    // Runs the command whose caption equals `caption`, byte for byte; any
    // other caption (a separator's is empty) runs nothing.
    void dispatch(const QString& caption);
    // As a click on the command's button.
    void dispatch(Command command) { dispatch(captionOf(command)); }

    // Ends the program with status 0: at once when idle, otherwise when the
    // running command has returned. The close box and Esc come here too.
    void requestExit();

    // Long commands ask this after letting events run, and stop cleanly.
    bool stopRequested() const { return exitRequested_; }

private:
    Platform& platform_;
    std::array<Runner, kCommandCount> runners_;
    bool running_ = false;
    bool exitRequested_ = false;
};

}  // namespace karvelo
