#include "online/online_startup.h"

#include "online/info_commands.h"
#include "online/web_addresses.h"
#include "platform/platform.h"
#include "ui/main_window.h"
#include "ui/news_banner.h"

namespace karvelo {

OnlineStartup::OnlineStartup(CommandContext context) : context_(context) {
    NewsBanner& banner = context_.window.newsBanner();
    QObject::connect(&banner, &NewsBanner::usageVisitTimeUp, &banner, [this] { endUsageVisit(); });
    QObject::connect(&banner, &NewsBanner::pressed, &banner, [this] { openNewsPage(); });
}

void OnlineStartup::run() {
    Platform& platform = context_.platform;
    NewsBanner& banner = context_.window.newsBanner();
    if (platform.connectionState() != ConnectionState::Online) return;
    banner.showUsageNote();
    // Start-up waits for the picture; the platform bounds the wait and the
    // size, and whatever came back (an error page, nothing) is handed over
    // as it is: the banner shows only what decodes as a picture.
    banner.showPicture(platform.httpGet(newsPictureAddress()));
    banner.visitPage(usagePageAddress(), kUsageVisitMs);
}

void OnlineStartup::endUsageVisit() { context_.window.newsBanner().endUsageVisit(); }

void OnlineStartup::openNewsPage() { openInBrowser(context_.platform, newsPageAddress(), &context_.window); }

}  // namespace karvelo
