/*
 * Turns a clicked caption or a command into a call of its stored runner, and ends the process on
 * exit. Two flags steer this: running_ refuses a second command while one runs, and exitRequested_
 * holds an exit back until the runner returns.
 */
#include "ui/command_table.h"

#include <utility>

#include "platform/platform.h"

namespace karvelo {
namespace {

std::size_t indexOf(Command command) { return static_cast<std::size_t>(command); }

}  // namespace

QString captionOf(Command command) {
    const std::string_view caption = rowOf(command).caption;
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

CommandTable::CommandTable(Platform& platform) : platform_(platform) {}

void CommandTable::set(Command command, Runner runner) { runners_[indexOf(command)] = std::move(runner); }

std::vector<Command> CommandTable::withoutRunner() const {
    std::vector<Command> missing;
    for (const ToolbarCommand& row : kToolbarCommands)
        if (row.command != Command::Exit && !runners_[indexOf(row.command)]) missing.push_back(row.command);
    return missing;
}

void CommandTable::dispatch(Command command) {
    if (command == Command::Exit) {
        requestExit();
        return;
    }
    if (running_ || exitRequested_) return;  // one command at a time
    if (const Runner& runner = runners_[indexOf(command)]) {
        running_ = true;
        // Clears the flag on leaving this block, also when the runner throws; if it stayed set,
        // later commands would be refused.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{running_};
        runner();
    }
    if (exitRequested_) platform_.endProcess(0);
}

void CommandTable::dispatch(const QString& caption) {
    for (const ToolbarCommand& row : kToolbarCommands) {
        if (captionOf(row.command) == caption) {
            dispatch(row.command);
            return;
        }
    }
}

void CommandTable::requestExit() {
    // A repeated request during a command changes nothing: dispatch() ends the process once the
    // runner returns.
    if (exitRequested_ && running_) return;
    exitRequested_ = true;
    if (!running_) platform_.endProcess(0);
}

}  // namespace karvelo
