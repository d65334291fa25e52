#include "ui/controls.h"

#include <QBuffer>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

#include "platform/platform.h"

namespace karvelo {

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QPushButton* addButton(QWidget* window, const char* name, const QString& caption, QRect geometry) {
    auto* button = named(new QPushButton(caption, window), name);
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(false);
    return button;
}

FitLabel::FitLabel(const QString& text, QWidget* parent) : QLabel(text, parent), designed_(font()) {
    fitPending_ = true;  // measured once it has its place
}

void FitLabel::setText(const QString& text) {
    if (text == QLabel::text()) return;
    QLabel::setText(text);
    // A label whose updates are off is not drawn, and a caller that changes
    // the caption many times between two paints (a progress line) should not
    // pay for measuring each one: the caption is measured when next drawn.
    if (updatesEnabled()) {
        fit(Refit::IfNeeded);
    } else {
        fitPending_ = true;
    }
}

void FitLabel::setWordWrap(bool on) {
    QLabel::setWordWrap(on);
    fit(Refit::FromDesigned);
}

void FitLabel::setFitHeight(int height) {
    fitHeight_ = height;
    fit(Refit::FromDesigned);
}

bool FitLabel::fits(const QFont& font) const {
    const QString& caption = text();
    if (caption.isEmpty()) return true;
    QRect area = contentsRect();
    if (fitHeight_ >= 0) area.setHeight(qMin(area.height(), fitHeight_ - area.top()));
    // The rectangle and flags QLabel draws a plain caption with.
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    return area.contains(QFontMetrics(font, this).boundingRect(area, flags, caption));
}

void FitLabel::fit(Refit how) {
    fitPending_ = false;
    if (wordWrap() != fittedWordWrap_) how = Refit::FromDesigned;
    fittedText_ = text();
    fittedWordWrap_ = wordWrap();
    // A caption that still fits keeps the present font; one that is shorter
    // than the caption that made it smaller is tried at the designed font.
    const bool atDesigned = shrunkForLength_ == 0;
    if (how == Refit::IfNeeded && (atDesigned || text().size() >= shrunkForLength_) && fits(font())) return;
    QFont candidate = designed_;
    for (int size = QFontInfo(designed_).pixelSize(); !fits(candidate) && size > kSmallestPixelSize;)
        candidate.setPixelSize(--size);
    shrunkForLength_ = candidate == designed_ ? 0 : qMax<qsizetype>(text().size(), 1);
    if (candidate == font()) return;
    applyingFit_ = true;
    setFont(candidate);
    applyingFit_ = false;
}

void FitLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && !applyingFit_) {
        designed_ = font();
        shrunkForLength_ = 0;
        fit(Refit::FromDesigned);
    }
}

void FitLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit(Refit::FromDesigned);
}

void FitLabel::paintEvent(QPaintEvent* event) {
    if (fitPending_ || text() != fittedText_ || wordWrap() != fittedWordWrap_) fit(Refit::IfNeeded);
    QLabel::paintEvent(event);
}

void PressLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit leftButtonPressed();
    QLabel::mousePressEvent(event);
}

void PictureCanvas::setPictureBytes(const QByteArray& bytes) {
    picture_ = QImage();
    if (!bytes.isEmpty()) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Qt's allocation limit (QImageReader::setAllocationLimit, 128 MiB by
        // default) bounds what a hostile picture can make us allocate.
        picture_ = reader.read();
    }
    update();
}

void PictureCanvas::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}

PageLoader::PageLoader(Platform& platform, QWidget* parent) : QWidget(parent), platform_(platform) {}

PageLoader::~PageLoader() = default;

void PageLoader::setAddress(const QString& address) {
    address_ = address;
    load_.reset();
    load_ = platform_.loadPage(address);
}

EditBox::EditBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
    setMaximumBlockCount(0);
    setFocusPolicy(Qt::StrongFocus);
}

void EditBox::appendText(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor cursor(document());
    // Within an edit block the cursor does not lay out the last line just to
    // learn its horizontal position.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(shown);
    cursor.endEditBlock();
    // New text repaints the whole viewport, so scrolling need not first copy
    // the pixels that are about to be painted over.
    viewport()->setUpdatesEnabled(false);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->setUpdatesEnabled(true);
}

void EditBox::removeFrom(int position) {
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void EditBox::setContent(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(shown);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace karvelo
