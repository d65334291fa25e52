// "导出歌本": writes the songs as a printable songbook (a PDF in the
// songbook's Chinese order) while the progress window steps, reports success
// and opens the file. With no songs it says so and asks for no file.
#pragma once

#include "platform/file_dialog_control.h"
#include "ui/command_context.h"

namespace karvelo {

class SongbookExport {
public:
    explicit SongbookExport(CommandContext context);
    void run();

private:
    CommandContext context_;
    FileDialogControl dialog_;  // its own save dialog: "*.pdf", offering 歌本-YYYY-MM-DD.pdf
};

}  // namespace karvelo
