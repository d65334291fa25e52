// The code export panel 分组框1 on the main window: the progress line 标签1,
// the code box 编辑框1 that gathers every exported code, the button 按钮3
// that closes the panel, and the log box 编辑框2 with a line per exported
// song. The log box is a control of the window itself, above the panel and
// covering the code box, but it shows and hides with the panel and belongs
// to it. Nothing clears the boxes: each export of a run appends to them.
#pragma once

#include <QElapsedTimer>
#include <QGroupBox>
#include <QPointer>
#include <QString>

#include <cstddef>

class QPushButton;

namespace karvelo {

class EditBox;
class FitLabel;

class CodeExportPanel final : public QGroupBox {
    Q_OBJECT
public:
    // Places the panel and its log box on `window`, both hidden.
    explicit CodeExportPanel(QWidget& window);
    ~CodeExportPanel() override;

    EditBox* codeBox() const { return codeBox_; }
    EditBox* logBox() const { return logBox_; }
    FitLabel* progressLine() const { return progressLine_; }
    QPushButton* closeButton() const { return closeButton_; }

    // Shows the panel with its log box.
    void open();
    // Hides the panel, then its log box; 按钮3 does this too.
    void dismiss();
    // The whole content of the log box becomes `text`.
    void setLog(const QString& text);
    // Appends `text` as a line of its own, also behind a last line that has
    // no line break (the failure message has none).
    void appendLogLine(const QString& text);
    // An export that failed: its failure line goes into the log, and the
    // progress line says that the export failed.
    void showFailure(const QString& line);
    bool logIsEmpty() const;

    class Rows;

private:
    EditBox* codeBox_ = nullptr;
    FitLabel* progressLine_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPointer<EditBox> logBox_;
};

// One export's rows going into the panel. A pause before each row lets the
// window handle its events, but repainting a log of many thousand lines after
// every row would cost far more than the row itself: while the rows go in,
// the panel repaints in at most about sixty pauses a second. The boxes take
// their new lines in batches, before those pauses and at the end: appending
// to a document of many thousand lines costs more than the row itself, and
// unseen lines need no layout.
class CodeExportPanel::Rows {
public:
    Rows(CodeExportPanel& panel, std::size_t total);
    // Lets the panel repaint again; lines not yet shown by finish() are dropped.
    ~Rows();
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // Runs `letEventsRun`, which lets the window handle its events, with the
    // lines so far shown and the panel repainting when a repaint is due.
    template <typename LetEventsRun>
    void pause(LetEventsRun&& letEventsRun) {
        const bool repaint = sinceRepaint_.elapsed() >= kRepaintMs;
        if (repaint) {
            showPending();
            allowRepaint(true);
            sinceRepaint_.restart();
        }
        letEventsRun();
        if (repaint) allowRepaint(false);
    }
    // Row number `done` (from 1) of the export: its code and log line, and
    // the progress line.
    void add(std::size_t done, const QString& name, const QString& code);
    // Shows every line added.
    void finish() { showPending(); }
    // Takes this export's lines out of both boxes again, as when its file
    // could not be written: the lines of earlier exports stay.
    void takeBack();

private:
    static constexpr int kRepaintMs = 16;
    void allowRepaint(bool allow);
    void showPending();

    CodeExportPanel& panel_;
    const std::size_t total_;
    const int codesStart_;  // where this export's lines begin in the code box
    const int logStart_;    // and in the log box
    QString pendingCodes_;
    QString pendingLog_;
    QElapsedTimer sinceRepaint_;
};

}  // namespace karvelo
