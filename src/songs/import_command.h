// "导入8位编码": reads a song-search file chosen in the shared dialog and
// appends its songs to the list.
#pragma once

#include "app/command_context.h"

namespace karvelo {

class ImportCommand {
public:
    explicit ImportCommand(CommandContext context) : context_(context) {}
    void run();

private:
    CommandContext context_;
};

}  // namespace karvelo
