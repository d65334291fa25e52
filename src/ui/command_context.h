// What a toolbar command works with: the platform, the main window and its
// controls, the song list, the song-search files imported so far (which no
// export may overwrite), and the command table (to learn whether the user
// asked to end the program while the command lets events run).
#pragma once

namespace karvelo {

class CommandTable;
class ImportedFiles;
class MainWindow;
class Platform;
class SongListModel;

struct CommandContext {
    Platform& platform;
    MainWindow& window;
    SongListModel& songs;
    ImportedFiles& importedFiles;
    const CommandTable& commands;
};

}  // namespace karvelo
