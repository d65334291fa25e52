// "导入8位编码": reads a song-search file chosen in the shared dialog and
// appends its songs to the list.
#pragma once

#include <QString>

#include <cstdint>

#include "ui/command_context.h"

namespace karvelo {

class ImportCommand {
public:
    explicit ImportCommand(CommandContext context) : context_(context) {}
    void run();
    // "消息：共分析出歌曲数" + the number of lines + "个".
    static QString statusText(std::int64_t lines);

private:
    CommandContext context_;
};

}  // namespace karvelo
