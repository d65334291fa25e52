#include "ui/window_geometry.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "ui/pictures.h"

namespace karvelo {
namespace {

// The frame last reported for any window of the program: the best guess for
// a window that is about to be framed alike.
QMargins lastFrame;

QSize clientFor(QSize outer, const QMargins& frame) {
    return outer - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

}  // namespace

void setUpDesignedWindow(QWidget& window, const char* name, const QString& title, QSize outer, Centring centring) {
    window.setObjectName(QString::fromUtf8(name));
    window.setWindowTitle(title);
    window.setWindowIcon(applicationIcon());
    OuterSize::keep(window, outer, centring);
}

void OuterSize::keep(QWidget& window, QSize outer, Centring centring) { new OuterSize(window, outer, centring); }

OuterSize::OuterSize(QWidget& window, QSize outer, Centring centring)
    : QObject(&window), window_(window), outer_(outer), centring_(centring) {
    // Until this window's own frame is known, a frame like the last one seen
    // is the best guess, and saves a visible resize on the desktops that
    // frame every window alike.
    applied_ = lastFrame;
    window_.setFixedSize(clientFor(outer_, applied_));
    window_.installEventFilter(this);
}

void OuterSize::watchNativeWindow() {
    QWindow* native = window_.windowHandle();
    if (native == native_) return;
    if (native_) native_->removeEventFilter(this);
    native_ = native;
    if (native_) native_->installEventFilter(this);
}

QMargins OuterSize::reportedFrame() const { return native_ ? native_->frameMargins() : QMargins(); }

bool OuterSize::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
            case QEvent::Show:
                watchNativeWindow();
                apply(true);
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                if (window_.isVisible()) apply(false);
                break;
            default:
                break;
        }
    } else if (watched == native_ && event->type() == QEvent::Expose && native_->isExposed()) {
        apply(false);
        if (!framed_) {
            // Window managers tell the frame's size some time after the first
            // exposure, and nothing announces it: look again shortly.
            for (const int ms : {50, 250, 1000})
                QTimer::singleShot(ms, this, [this] {
                    if (window_.isVisible()) apply(false);
                });
        }
    }
    return false;
}

void OuterSize::apply(bool centre) {
    const bool exposed = native_ && native_->isExposed();
    if (exposed) {
        // Before the first frame is reported the guess stands; a platform
        // that never reports one leaves the client at the outer size.
        const QMargins frame = reportedFrame();
        if (!frame.isNull() || framed_) {
            const bool firstFrame = !framed_;
            framed_ = true;
            if (frame != applied_) {
                applied_ = frame;
                window_.setFixedSize(clientFor(outer_, applied_));
            }
            lastFrame = frame;
            centre = centre || firstFrame;
        }
    }
    if (centre) {
        const std::optional<QPoint> place = centredPlace();
        if (!place) return;
        centreAt_ = place;
        centreTries_ = 0;
    } else if (!centreAt_) {
        return;
    }
    if (exposed && window_.geometry().topLeft() == clientAt()) {
        // Placed, also when centring again found it on the spot already:
        // where it is moved from now on is the user's choice.
        centreAt_.reset();
        return;
    }
    if (!centre && ++centreTries_ > 5) {
        // Either the desktop places windows its own way or the user has
        // moved it: stop insisting.
        centreAt_.reset();
        return;
    }
    // The client goes where the frame reported by the platform puts the
    // frame's corner on the spot. (QWidget::move() would ask the widget's own
    // copy of the frame, which can lag behind the platform's.) A window
    // manager that is still placing a new window may put it elsewhere all the
    // same, so the position is checked again as the window moves.
    window_.setGeometry(QRect(clientAt(), window_.size()));
}

std::optional<QPoint> OuterSize::centredPlace() const {
    const QWidget* owner =
        centring_ == Centring::OnOwner && window_.parentWidget() ? window_.parentWidget()->window() : nullptr;
    if (owner && !owner->isVisible()) owner = nullptr;
    const QScreen* screen = owner ? owner->screen() : window_.screen();
    if (!screen) return std::nullopt;
    const QRect free = screen->availableGeometry();
    QRect frame(QPoint(0, 0), outer_);
    // The owner's frame as the platform reports it now: QWidget's own copy of
    // the frame can lag behind it, or be missing, while a busy desktop is
    // still placing the owner.
    const QWindow* ownerNative = owner ? owner->windowHandle() : nullptr;
    const QRect ownerFrame = ownerNative ? ownerNative->frameGeometry() : owner ? owner->frameGeometry() : QRect();
    frame.moveCenter(owner ? ownerFrame.center() : free.center());
    // A window larger than the free area (a high scale on a small screen)
    // would be centred partly off it: its title bar, by which it is moved,
    // stays on the screen, and so does its left edge.
    if (frame.right() > free.right()) frame.moveRight(free.right());
    if (frame.bottom() > free.bottom()) frame.moveBottom(free.bottom());
    if (frame.left() < free.left()) frame.moveLeft(free.left());
    if (frame.top() < free.top()) frame.moveTop(free.top());
    return frame.topLeft();
}

QPoint OuterSize::clientAt() const { return *centreAt_ + QPoint(applied_.left(), applied_.top()); }

}  // namespace karvelo
