// "导出明细Excel": writes every song to an .xls workbook while the progress
// window steps, reports success and opens the file.
#pragma once

#include "ui/command_context.h"

namespace karvelo {

class XlsExport {
public:
    explicit XlsExport(CommandContext context) : context_(context) {}
    void run();

private:
    CommandContext context_;
};

}  // namespace karvelo
