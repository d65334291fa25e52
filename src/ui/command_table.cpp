#include "ui/command_table.h"

#include "platform/platform.h"

namespace karvelo {

const QString CommandTable::kExitCaption = QStringLiteral("退出");

CommandTable::CommandTable(Platform& platform) : platform_(platform) {}

void CommandTable::add(const QString& caption, Command command) {
    entries_.push_back({caption, std::move(command)});
}

void CommandTable::dispatch(const QString& caption) {
    if (caption == kExitCaption) {
        requestExit();
        return;
    }
    if (running_ || exitRequested_) return;  // one command at a time
    for (const Entry& entry : entries_) {
        if (entry.caption != caption) continue;
        running_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{running_};
        entry.command();
        break;
    }
    if (exitRequested_) platform_.endProcess(0);
}

void CommandTable::requestExit() {
    if (exitRequested_ && running_) return;
    exitRequested_ = true;
    if (!running_) platform_.endProcess(0);
}

}  // namespace karvelo
