#include "app/application.h"

#include <QApplication>

#include "export/code_export.h"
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
    QObject::connect(window_.get(), &MainWindow::toolbarItemClicked, window_.get(),
                     [this](int index) { commands_.dispatch(window_->toolbarCaption(index)); });
    QObject::connect(window_.get(), &MainWindow::closeRequested, window_.get(), [this] { commands_.requestExit(); });
    const CommandContext context{platform_, *window_, model_, importedFiles_, commands_};
    import_ = std::make_unique<ImportCommand>(context);
    codeExport_ = std::make_unique<CodeExport>(context);
    xlsExport_ = std::make_unique<XlsExport>(context);
    info_ = std::make_unique<InfoCommands>(context);
    online_ = std::make_unique<OnlineStartup>(context);
    registerCommands();
}

Application::~Application() = default;

void Application::registerCommands() {
    commands_.set(Command::About, [this] { info_->about(); });
    commands_.set(Command::Help, [this] { info_->help(); });
    commands_.set(Command::Import, [this] { import_->run(); });
    commands_.set(Command::DetailExport, [this] { xlsExport_->run(); });
    commands_.set(Command::CodeExport, [this] { codeExport_->run(); });
    commands_.set(Command::UpdateCheck, [this] { info_->updateCheck(); });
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
