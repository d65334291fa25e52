// The online start-up: when connected, the news banner, the usage visit and
// its note for five seconds; a press on the banner opens the news page.
#pragma once

#include "app/command_context.h"

namespace karvelo {

class OnlineStartup {
public:
    explicit OnlineStartup(CommandContext context);
    // The last step of the main window's created event.
    void run();

private:
    CommandContext context_;
};

}  // namespace karvelo
