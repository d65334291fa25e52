// The program as a whole: the song list, the main window and the commands
// behind its toolbar, wired together over one Platform.
#pragma once

#include <memory>

#include "core/catalogue/imported_files.h"
#include "core/catalogue/song_list.h"
#include "ui/command_context.h"
#include "ui/command_table.h"
#include "ui/main_window.h"
#include "ui/song_list_model.h"
#include "ui/songbook_settings_dialog.h"

namespace karvelo {

class CodeExport;
class ComparisonCommand;
class ImportCommand;
class InfoCommands;
class OnlineStartup;
class Platform;
class XlsExport;
class SongbookExport;

class Application {
public:
    explicit Application(Platform& platform);
    ~Application();

    // Shows the main window centred and runs its created event: the shared
    // dialog starts in the executable's folder, then the online start-up.
    void start();

    MainWindow& window() { return *window_; }
    CommandTable& commands() { return commands_; }
    SongList& songs() { return songs_; }
    SongListModel& songModel() { return model_; }
    const ImportedFiles& importedFiles() const { return importedFiles_; }

private:
    void onCreated();
    void registerCommands();
    CommandTable::Runner runnerOf(Command command);

    Platform& platform_;
    SongList songs_;
    SongListModel model_;
    ImportedFiles importedFiles_;
    CommandTable commands_;
    SongbookChoices songbookChoices_;  // for the run: the full book's and the new songs' alike
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<ImportCommand> import_;
    std::unique_ptr<CodeExport> codeExport_;
    std::unique_ptr<XlsExport> xlsExport_;
    std::unique_ptr<SongbookExport> songbookExport_;
    std::unique_ptr<ComparisonCommand> comparison_;
    std::unique_ptr<InfoCommands> info_;
    std::unique_ptr<OnlineStartup> online_;
};

}  // namespace karvelo
