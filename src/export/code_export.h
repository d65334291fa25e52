// "导出8位编码": writes the song codes to a text file, showing each exported
// song in the code export panel.
#pragma once

#include <QString>

#include <cstddef>
#include <vector>

#include "ui/command_context.h"

namespace karvelo {

class CodeExport {
public:
    explicit CodeExport(CommandContext context);
    CodeExport(const CodeExport&) = delete;
    CodeExport& operator=(const CodeExport&) = delete;

    void run();

private:
    void writeFile(const QString& fileName);

    CommandContext context_;
    // The row count of every export of the run that went through its rows,
    // in order. The code box shows their codes, and the file is written from
    // the list's own bytes for them: decoding for the box and encoding again
    // would turn invalid sequences into other bytes.
    std::vector<std::size_t> exports_;
};

}  // namespace karvelo
