#include "ui/command_table.h"

#include <iterator>
#include <utility>

#include "platform/platform.h"

namespace karvelo {
namespace {

// By Command, in the dispatch's order of comparison.
constexpr const char* kCaptions[] = {"退出", "关于", "帮助", "导入8位编码", "导出明细Excel", "导出8位编码", "检查更新"};
static_assert(std::size(kCaptions) == kCommandCount, "one caption for every command");

std::size_t indexOf(Command command) { return static_cast<std::size_t>(command); }

}  // namespace

QString captionOf(Command command) { return QString::fromUtf8(kCaptions[indexOf(command)]); }

CommandTable::CommandTable(Platform& platform) : platform_(platform) {}

void CommandTable::set(Command command, Runner runner) { runners_[indexOf(command)] = std::move(runner); }

void CommandTable::dispatch(const QString& caption) {
    if (caption == captionOf(Command::Exit)) {
        requestExit();
        return;
    }
    if (running_ || exitRequested_) return;  // one command at a time
    for (std::size_t index = indexOf(Command::Exit) + 1; index < kCommandCount; ++index) {
        if (captionOf(static_cast<Command>(index)) != caption) continue;
        if (const Runner& runner = runners_[index]) {
            running_ = true;
            struct Done {
                bool& flag;
                ~Done() { flag = false; }
            } done{running_};
            runner();
        }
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
