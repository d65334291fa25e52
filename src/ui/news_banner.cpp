/*
 * Runs the banner's controls, which the window creates and places. visitPage() starts the page and
 * a repeating timer, whose timeouts go out as usageVisitTimeUp until endUsageVisit() stops it.
 */
#include "ui/news_banner.h"

#include <QTimer>

#include "ui/controls.h"

namespace karvelo {
namespace {

// The designer's timer period: above 0 ticks at that interval, 0 stops it.
void setPeriod(QTimer& timer, int milliseconds) {
    // Started at 0, a QTimer would fire on every pass of the event loop.
    if (milliseconds > 0) {
        timer.start(milliseconds);
    } else {
        timer.stop();
        timer.setInterval(0);
    }
}

}  // namespace

NewsBanner::NewsBanner(PictureCanvas& picture, PressLabel& pressArea, FitLabel& usageNote, PageLoader& pageLoader,
                       QTimer& usageTimer, QObject* parent)
    : QObject(parent),
      picture_(picture),
      pressArea_(pressArea),
      usageNote_(usageNote),
      pageLoader_(&pageLoader),
      usageTimer_(usageTimer) {
    connect(&pressArea_, &PressLabel::leftButtonPressed, this, &NewsBanner::pressed);
    connect(&usageTimer_, &QTimer::timeout, this, &NewsBanner::usageVisitTimeUp);
}

void NewsBanner::showPicture(const QByteArray& bytes) { picture_.setPictureBytes(bytes); }

void NewsBanner::showUsageNote() { usageNote_.show(); }

void NewsBanner::visitPage(const QString& address, int milliseconds) {
    if (pageLoader_) pageLoader_->setAddress(address);
    setPeriod(usageTimer_, milliseconds);
}

void NewsBanner::endUsageVisit() {
    usageNote_.hide();
    // The QPointer turns null by itself, so a later visitPage() skips the loader and a second call
    // here deletes nothing.
    delete pageLoader_;
    setPeriod(usageTimer_, 0);
}

}  // namespace karvelo
