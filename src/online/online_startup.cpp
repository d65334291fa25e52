#include "online/online_startup.h"

#include <QLabel>
#include <QTimer>

#include "online/info_commands.h"
#include "online/web_addresses.h"
#include "platform/platform.h"
#include "ui/controls.h"
#include "ui/main_window.h"

namespace karvelo {
namespace {

// The designer's timer period: above 0 ticks at that interval, 0 stops it.
void setPeriod(QTimer& timer, int milliseconds) {
    if (milliseconds > 0) {
        timer.start(milliseconds);
    } else {
        timer.stop();
        timer.setInterval(0);
    }
}

}  // namespace

OnlineStartup::OnlineStartup(CommandContext context) : context_(context) {
    MainWindow& window = context_.window;
    QObject::connect(window.usageTimer(), &QTimer::timeout, &window, [this] { endUsageVisit(); });
    QObject::connect(window.bannerPressArea(), &PressLabel::leftButtonPressed, &window, [this] { openNewsPage(); });
}

void OnlineStartup::run() {
    Platform& platform = context_.platform;
    MainWindow& window = context_.window;
    if (platform.connectionState() != ConnectionState::Online) return;
    window.usageNote()->show();
    // Start-up waits for the picture; the platform bounds the wait and the
    // size, and whatever came back (an error page, nothing) is handed over
    // as it is: the canvas shows only what decodes as a picture.
    window.banner()->setPictureBytes(platform.httpGet(newsPictureAddress()));
    if (HtmlView* view = window.htmlView()) view->setAddress(usagePageAddress());
    setPeriod(*window.usageTimer(), kUsageVisitMs);
}

void OnlineStartup::endUsageVisit() {
    MainWindow& window = context_.window;
    window.usageNote()->hide();
    window.destroyHtmlView();
    setPeriod(*window.usageTimer(), 0);
}

void OnlineStartup::openNewsPage() { openInBrowser(context_.platform, newsPageAddress(), &context_.window); }

}  // namespace karvelo
