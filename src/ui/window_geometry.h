// The designed windows' common settings. Their sizes are outer sizes, frame
// and title bar included. The frame is the window manager's, and its size is
// known only once the window has been framed; OuterSize keeps a fixed-size
// window at its outer size from then on, and centres it by that frame.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <Qt>

#include <optional>

class QWidget;
class QWindow;

namespace karvelo {

// The title bar of the main window and the help window: the system menu and
// the close box, no minimize box and no maximize box.
inline constexpr Qt::WindowFlags kTitleBarWithCloseBox =
    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Where a window is centred when it first shows.
enum class Centring { OnScreen, OnOwner };

// A designed top-level window: the designer's name as its object name, its
// title, the program's icon, and its outer size kept (OuterSize::keep).
void setUpDesignedWindow(QWidget& window, const char* name, const QString& title, QSize outer,
                         Centring centring = Centring::OnScreen);

class OuterSize final : public QObject {
    Q_OBJECT
public:
    // Gives the window a fixed size whose frame measures `outer`, now and
    // whenever the platform reports a different frame, and centres it on its
    // screen, or on its owner's frame (where it has a shown owner), when it
    // is first shown and when it is first framed; its title bar always lands
    // on the screen. Owned by the window. Where the platform draws no frame,
    // the client is `outer`.
    static void keep(QWidget& window, QSize outer, Centring centring = Centring::OnScreen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OuterSize(QWidget& window, QSize outer, Centring centring);
    void watchNativeWindow();
    void apply(bool centre);
    QMargins reportedFrame() const;
    std::optional<QPoint> centredPlace() const;  // the frame's corner, centred
    QPoint clientAt() const;                     // the client's place for the frame at centreAt_

    QWidget& window_;
    QSize outer_;
    Centring centring_;
    QWindow* native_ = nullptr;
    QMargins applied_;
    bool framed_ = false;
    std::optional<QPoint> centreAt_;  // where the frame belongs until it is there
    int centreTries_ = 0;
};

}  // namespace karvelo
