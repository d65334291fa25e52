// The online start-up: when connected, the news banner, the usage visit and
// its note for five seconds; a press on the banner opens the news page.
#pragma once

#include <QByteArray>

#include <memory>

#include "ui/command_context.h"

namespace karvelo {

class HttpGet;

class OnlineStartup {
public:
    // Binds the usage timer's tick and the press on the banner.
    explicit OnlineStartup(CommandContext context);
    ~OnlineStartup();
    OnlineStartup(const OnlineStartup&) = delete;
    OnlineStartup& operator=(const OnlineStartup&) = delete;
    // The last step of the main window's created event. Returns at once: the
    // news picture comes while the window goes on taking input, and the
    // usage visit starts when the GET has ended. Destroyed meanwhile (the
    // program ends), the GET is abandoned.
    void run();

    static constexpr int kUsageVisitMs = 5000;

private:
    void newsPictureCame(const QByteArray& picture);
    void endUsageVisit();
    void openNewsPage();

    CommandContext context_;
    std::unique_ptr<HttpGet> newsPicture_;
};

}  // namespace karvelo
