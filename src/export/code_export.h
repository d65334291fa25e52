// "导出8位编码": writes the song codes to a text file, showing each exported
// song in the code export panel.
#pragma once

#include "app/command_context.h"

namespace karvelo {

class CodeExport {
public:
    explicit CodeExport(CommandContext context);
    void run();
    // 按钮3: hides the panel and the log box.
    void closePanel();

private:
    CommandContext context_;
};

}  // namespace karvelo
