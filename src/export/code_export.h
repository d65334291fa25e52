// "导出8位编码": writes the song codes to a text file, showing each exported
// song in the code export panel.
#pragma once

#include <QString>

#include "ui/command_context.h"

namespace karvelo {

class CodeExport {
public:
    explicit CodeExport(CommandContext context);
    CodeExport(const CodeExport&) = delete;
    CodeExport& operator=(const CodeExport&) = delete;

    void run();

private:
    CommandContext context_;
};

}  // namespace karvelo
