#include "export/xls_export.h"

namespace karvelo {

void XlsExport::run() {}

}  // namespace karvelo
