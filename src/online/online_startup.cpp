#include "online/online_startup.h"

namespace karvelo {

OnlineStartup::OnlineStartup(CommandContext context) : context_(context) {}

void OnlineStartup::run() {}

}  // namespace karvelo
