#include "ui/controls.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

#include "platform/platform.h"

namespace karvelo {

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

HtmlView::HtmlView(Platform& platform, QWidget* parent) : QWidget(parent), platform_(platform) {}

HtmlView::~HtmlView() = default;

void HtmlView::setAddress(const QString& address) {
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

void EditBox::setContent(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(shown);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace karvelo
