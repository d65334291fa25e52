#include "app/application.h"

#include "platform/platform.h"

namespace karvelo {

Application::Application(Platform& platform)
    : platform_(platform), model_(songs_), commands_(platform) {
    window_ = std::make_unique<MainWindow>(platform_, model_);
    QObject::connect(window_.get(), &MainWindow::toolbarItemClicked, window_.get(),
                     [this](int index) { commands_.dispatch(window_->toolbarCaption(index)); });
    QObject::connect(window_.get(), &MainWindow::closeRequested, window_.get(),
                     [this] { commands_.requestExit(); });
    registerCommands();
}

Application::~Application() = default;

void Application::registerCommands() {
    // Captions in the order the toolbar's dispatch compares them.
    commands_.add(QStringLiteral("关于"), [] {});
    commands_.add(QStringLiteral("帮助"), [] {});
    commands_.add(QStringLiteral("导入8位编码"), [] {});
    commands_.add(QStringLiteral("导出明细Excel"), [] {});
    commands_.add(QStringLiteral("导出8位编码"), [] {});
    commands_.add(QStringLiteral("检查更新"), [] {});
}

void Application::start() {
    window_->show();
    centreOnScreen(*window_, MainWindow::kOuterSize);
    onCreated();
}

void Application::onCreated() {
    window_->sharedDialog()->initialDirectory = platform_.executableDirectory();
}

}  // namespace karvelo
