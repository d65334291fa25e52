#include "export/code_export.h"

namespace karvelo {

CodeExport::CodeExport(CommandContext context) : context_(context) {}

void CodeExport::run() {}

void CodeExport::closePanel() {}

}  // namespace karvelo
