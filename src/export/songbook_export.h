// "导出歌本": writes the songs as a printable songbook (a PDF in the
// songbook's Chinese order) while the progress window steps, reports success
// and opens the file. With no songs it says so and asks for no file.
#pragma once

#include <QString>

#include "core/songbook/songbook_file.h"
#include "platform/file_dialog_control.h"
#include "ui/command_context.h"

class QWidget;

namespace karvelo {

class SongList;

// Writes the book of `songs` to the file chosen as `fileName`, dated today,
// with the progress window up and the report after it, over `owner` (the
// main window when null): what "导出歌本" does once it has its file. The
// font missing or damaged is the book's failure.
void writeSongbookWithProgress(const CommandContext& context, const QString& fileName, const SongList& songs,
                               SongbookDetails details, QWidget* owner = nullptr);

class SongbookExport {
public:
    explicit SongbookExport(CommandContext context);
    void run();

private:
    CommandContext context_;
    FileDialogControl dialog_;  // its own save dialog: "*.pdf", offering 歌本-YYYY-MM-DD.pdf
};

}  // namespace karvelo
