// "新歌对比": compares the song list with the catalogue the venue had
// before (its previous song-search file, or a code file an earlier code
// export wrote), chosen in an open dialog, and shows the window 新歌对比
// with what is new, removed, changed and repeated. From there the new songs
// are exported as the full list is: their codes for the server, their
// workbook for the staff, their book for the customers.
#pragma once

#include "platform/file_dialog_control.h"
#include "ui/command_context.h"

namespace karvelo {

struct SongbookChoices;

class ComparisonCommand {
public:
    // `choices`: the run's songbook choices, which the new songs' book takes too.
    ComparisonCommand(CommandContext context, SongbookChoices& choices);
    void run();

private:
    CommandContext context_;
    SongbookChoices& songbookChoices_;
    FileDialogControl openDialog_;  // "选择上一次的搜歌文件或编码文件", "*.txt"
    // Each export's save dialog, each offering its own name of today.
    FileDialogControl codesDialog_;
    FileDialogControl detailDialog_;
    FileDialogControl songbookDialog_;
};

}  // namespace karvelo
