#include "songs/import_command.h"

namespace karvelo {

void ImportCommand::run() {}

}  // namespace karvelo
