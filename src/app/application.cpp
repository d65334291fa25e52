/*
 * Builds the main window and the objects that carry out its toolbar commands, and connects the
 * two. A click leaves the window as a Command and goes to the command table, where a small runner
 * calls the object behind that command. These objects get one shared context, so they work on the
 * same song model and the same record of imported files. The constructor finishes this wiring
 * before start() shows the window, and the online start-up runs only after that.
 */
#include "app/application.h"

#include <QApplication>

#include "compare/comparison_command.h"
#include "export/code_export.h"
#include "export/songbook_export.h"
#include "export/xls_export.h"
#include "online/info_commands.h"
#include "online/online_startup.h"
#include "platform/file_dialog_control.h"
#include "platform/platform.h"
#include "songs/import_command.h"
#include "ui/pictures.h"

namespace karvelo {

Application::Application(Platform& platform) : platform_(platform), model_(songs_), commands_(platform) {
    // Every window shows the program's icon, the platform's own boxes and
    // dialogs included.
    QApplication::setWindowIcon(applicationIcon());
    window_ = std::make_unique<MainWindow>(platform_, model_);
    QObject::connect(window_.get(), &MainWindow::commandClicked, window_.get(),
                     [this](Command command) { commands_.dispatch(command); });
    QObject::connect(window_.get(), &MainWindow::closeRequested, window_.get(), [this] { commands_.requestExit(); });
    // The context refers to *window_, so the window has to be made first. The header declares
    // window_ ahead of the command objects, which are therefore destroyed before the window they
    // refer to.
    const CommandContext context{platform_, *window_, model_, importedFiles_, commands_};
    import_ = std::make_unique<ImportCommand>(context);
    codeExport_ = std::make_unique<CodeExport>(context);
    xlsExport_ = std::make_unique<XlsExport>(context);
    songbookExport_ = std::make_unique<SongbookExport>(context, songbookChoices_);
    comparison_ = std::make_unique<ComparisonCommand>(context, songbookChoices_);
    info_ = std::make_unique<InfoCommands>(context);
    online_ = std::make_unique<OnlineStartup>(context);
    registerCommands();
}

Application::~Application() = default;

void Application::registerCommands() {
    // Each table row gets its runner here; Exit's is empty, which leaves that command to the table
    // itself.
    for (const ToolbarCommand& row : kToolbarCommands) commands_.set(row.command, runnerOf(row.command));
}

// A command added to the table without a case here is a compiler warning, and
// one whose runner is empty fails the toolbar's test.
CommandTable::Runner Application::runnerOf(Command command) {
    switch (command) {
        case Command::Import:
            return [this] { import_->run(); };
        case Command::DetailExport:
            return [this] { xlsExport_->run(); };
        case Command::CodeExport:
            return [this] { codeExport_->run(); };
        case Command::Songbook:
            return [this] { songbookExport_->run(); };
        case Command::Compare:
            return [this] { comparison_->run(); };
        case Command::Help:
            return [this] { info_->help(); };
        case Command::About:
            return [this] { info_->about(); };
        case Command::UpdateCheck:
            return [this] { info_->updateCheck(); };
        case Command::Exit:
            return {};  // the table's own
    }
    // Reached only by a value outside the enumerators above, which also gets an empty runner.
    return {};
}

void Application::start() {
    window_->show();  // centred on the screen by its frame
    onCreated();
}

void Application::onCreated() {
    window_->sharedDialog()->initialDirectory = platform_.executableDirectory();
    online_->run();
}

}  // namespace karvelo
