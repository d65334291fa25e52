// The few controls of the designed windows that Qt has no ready widget for.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include <memory>

namespace karvelo {

class Platform;
class PageLoad;

// Gives a control its designer's name as its object name.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// The colour of a control's caption.
void setTextColour(QWidget* widget, const QColor& colour);

// A push button of a designed dialog at `geometry`: it takes the focus by
// Tab and click, and Enter presses only the dialog's default button.
QPushButton* addButton(QWidget* window, const char* name, const QString& caption, QRect geometry);

// A label that shows its whole caption inside its rectangle, whatever fonts
// the machine has. Where the caption does not fit at the designed font, the
// font's pixel size goes down one step at a time until it does, down to
// kSmallestPixelSize. A single-line label must hold the caption as one line;
// a multi-line one (word wrap on) breaks it at its line breaks and wraps it at
// the label's width, and all its lines must fit the label's height. The
// designed font is the one the label takes from its window or is given with
// setFont().
class FitLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr int kSmallestPixelSize = 6;

    explicit FitLabel(const QString& text, QWidget* parent = nullptr);

    // A new caption or wrapping is measured at once. Set through QLabel's
    // own functions (a QLabel pointer, a signal connection), it is measured
    // before the label is next drawn.
    void setText(const QString& text);
    void setWordWrap(bool on);
    // Where a control above covers the foot of the label, the caption must
    // end within this many pixels from the label's top.
    void setFitHeight(int height);

    const QFont& designedFont() const { return designed_; }
    // Whether the whole caption fits the label with the given font.
    bool fits(const QFont& font) const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Refit { IfNeeded, FromDesigned };
    void fit(Refit how);

    QFont designed_;
    int fitHeight_ = -1;
    // What the present font was chosen for.
    QString fittedText_;
    bool fittedWordWrap_ = false;
    // The caption length that made the font smaller; 0 at the designed font.
    qsizetype shrunkForLength_ = 0;
    bool fitPending_ = false;
    bool applyingFit_ = false;
};

// A label that draws only its caption and reports a left-button press
// anywhere in its rectangle, when the button goes down.
class PressLabel final : public FitLabel {
    Q_OBJECT
public:
    using FitLabel::FitLabel;
signals:
    void leftButtonPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A canvas that shows a picture given as the bytes of an image file, from its
// top left corner. Bytes that do not decode leave it empty.
class PictureCanvas final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setPictureBytes(const QByteArray& bytes);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// Loads a page in the background, as a browser control that is never seen
// would: it shows nothing and stops loading when destroyed.
class PageLoader final : public QWidget {
    Q_OBJECT
public:
    PageLoader(Platform& platform, QWidget* parent);
    ~PageLoader() override;
    void setAddress(const QString& address);
    QString address() const { return address_; }

private:
    Platform& platform_;
    QString address_;
    std::unique_ptr<PageLoad> load_;
};

// A multi-line edit box: read-only for the user, vertical scroll bar, no
// length limit, and it keeps its newest line in view. Text is appended in
// CR LF form and shown with plain line breaks.
class EditBox final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditBox(QWidget* parent);
    void appendText(const QString& text);
    void setContent(const QString& text);
    bool isContentEmpty() const { return document()->isEmpty(); }
    // Where text appended next would begin.
    int endPosition() const { return document()->characterCount() - 1; }
    // Removes the text from `position` (an earlier endPosition()) to the end.
    void removeFrom(int position);
};

}  // namespace karvelo
