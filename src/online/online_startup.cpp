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

OnlineStartup::~OnlineStartup() = default;

void OnlineStartup::run() {
    Platform& platform = context_.platform;
    NewsBanner& banner = context_.window.newsBanner();
    if (platform.connectionState() != ConnectionState::Online) return;
    banner.showUsageNote();
    // The window works on while the picture comes (the platform bounds the
    // wait and the size); the visit follows once the GET has ended, whatever
    // it gave.
    newsPicture_ =
        platform.startHttpGet(newsPictureAddress(), [this](QByteArray picture) { newsPictureCame(picture); });
}

void OnlineStartup::newsPictureCame(const QByteArray& picture) {
    // Whatever came back (an error page, nothing) is handed over as it is:
    // the banner shows only what decodes as a picture. Neither this nor the
    // visit waits for anything, so a command that runs meanwhile (a modal
    // window, an export letting events run) goes on undisturbed.
    NewsBanner& banner = context_.window.newsBanner();
    banner.showPicture(picture);
    banner.visitPage(usagePageAddress(), kUsageVisitMs);
}

void OnlineStartup::endUsageVisit() { context_.window.newsBanner().endUsageVisit(); }

void OnlineStartup::openNewsPage() { openInBrowser(context_.platform, newsPageAddress(), &context_.window); }

}  // namespace karvelo
