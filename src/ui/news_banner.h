// The news banner at the top of the main window and the usage visit that goes
// with it: the banner's picture (画板1) under its press area (透明标签1), the
// note "正在统计使用情况" (标签2), the page loader that makes the visit
// (超文本浏览框1) and the visit's timer (时钟1). The controls stay where the
// window places them; the online start-up drives them through this alone.
#pragma once

#include <QObject>
#include <QPointer>

class QTimer;

namespace karvelo {

class FitLabel;
class PageLoader;
class PictureCanvas;
class PressLabel;

class NewsBanner final : public QObject {
    Q_OBJECT
public:
    NewsBanner(PictureCanvas& picture, PressLabel& pressArea, FitLabel& usageNote, PageLoader& pageLoader,
               QTimer& usageTimer, QObject* parent);

    // Shows the picture given as an image file's bytes; bytes that do not
    // decode leave the banner empty.
    void showPicture(const QByteArray& bytes);
    // The note appears and the page is loaded in the background; the visit
    // ends (usageVisitTimeUp) after `milliseconds`.
    void showUsageNote();
    void visitPage(const QString& address, int milliseconds);
    // The note goes, the page loader with it, and the timer stops.
    void endUsageVisit();

    PictureCanvas& picture() const { return picture_; }
    PressLabel& pressArea() const { return pressArea_; }
    FitLabel& usageNote() const { return usageNote_; }
    PageLoader* pageLoader() const { return pageLoader_; }  // null once the visit has ended
    QTimer& usageTimer() const { return usageTimer_; }

signals:
    // A left-button press anywhere on the banner.
    void pressed();
    void usageVisitTimeUp();

private:
    PictureCanvas& picture_;
    PressLabel& pressArea_;
    FitLabel& usageNote_;
    QPointer<PageLoader> pageLoader_;
    QTimer& usageTimer_;
};

}  // namespace karvelo
