// The few controls of the designed windows that Qt has no ready widget for.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include <memory>

namespace karvelo {

class Platform;
class PageLoad;

// A label that draws only its caption and reports a left-button press
// anywhere in its rectangle, when the button goes down.
class PressLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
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

// A page view that only loads its page in the background; it shows nothing
// and stops loading when destroyed.
class HtmlView final : public QWidget {
    Q_OBJECT
public:
    HtmlView(Platform& platform, QWidget* parent);
    ~HtmlView() override;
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
};

}  // namespace karvelo
