#include "online/info_commands.h"

namespace karvelo {

void InfoCommands::about() {}
void InfoCommands::help() {}
void InfoCommands::updateCheck() {}

}  // namespace karvelo
