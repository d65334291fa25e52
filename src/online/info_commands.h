// "关于", "帮助" and "检查更新": the About box, the help window and the
// maker's download page in the browser.
#pragma once

#include "ui/command_context.h"

namespace karvelo {

class InfoCommands {
public:
    explicit InfoCommands(CommandContext context) : context_(context) {}
    void about();
    void help();
    void updateCheck();

private:
    CommandContext context_;
};

}  // namespace karvelo
