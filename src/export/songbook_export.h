// "导出歌本": the songs put in order once (with the progress window), then
// the dialog 歌本设置 (languages, index, paper, columns, type size, binding
// margin, venue, and the pages these take), then the save dialog, then the
// printable songbook written (a PDF in the songbook's Chinese order) while
// the progress window steps, the success reported and the file opened. With
// no songs it says so and asks for nothing. The choices last for the run,
// the new songs' book sharing them.
#pragma once

#include <QString>

#include <memory>

#include "core/songbook/songbook_file.h"
#include "platform/file_dialog_control.h"
#include "ui/command_context.h"
#include "ui/songbook_settings_dialog.h"

class QWidget;

namespace karvelo {

class SongList;

// The book of `songs` ready to be written (the order made with the progress
// window up, then the dialog 歌本设置 over `owner`, the main window when
// null): the draft, with `choices` as the user accepted them; null where the
// user cancelled, the program is ending, or the draft failed (the failure
// said, for the book `suggested`).
std::unique_ptr<SongbookDraft> chooseSongbook(const CommandContext& context, const SongList& songs,
                                              const QString& suggested, SongbookChoices& choices,
                                              QWidget* owner = nullptr);

// Writes the book of `draft` as `options` say to the file chosen as
// `fileName`, dated today, with the progress window up and the report after
// it, over `owner` (the main window when null).
void writeSongbookWithProgress(const CommandContext& context, const QString& fileName, SongbookDraft& draft,
                               SongbookDetails details, const SongbookOptions& options, QWidget* owner = nullptr);

class SongbookExport {
public:
    // `choices` outlive this: the run's, shared with the new songs' book.
    SongbookExport(CommandContext context, SongbookChoices& choices);
    void run();

private:
    CommandContext context_;
    SongbookChoices& choices_;
    FileDialogControl dialog_;  // its own save dialog: "*.pdf", offering 歌本-YYYY-MM-DD.pdf
};

}  // namespace karvelo
