// The online start-up: when connected, the news banner, the usage visit and
// its note for five seconds; a press on the banner opens the news page.
#pragma once

#include "ui/command_context.h"

namespace karvelo {

class OnlineStartup {
public:
    // Binds the usage timer's tick and the press on the banner.
    explicit OnlineStartup(CommandContext context);
    // The last step of the main window's created event.
    void run();

    static constexpr int kUsageVisitMs = 5000;

private:
    void endUsageVisit();
    void openNewsPage();

    CommandContext context_;
};

}  // namespace karvelo
