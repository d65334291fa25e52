#include "online/info_commands.h"

#include "online/help_window.h"
#include "online/web_addresses.h"
#include "platform/platform.h"
#include "ui/main_window.h"

namespace karvelo {

void showAboutBox(Platform& platform, QWidget* owner) {
    platform.showMessage(aboutText(), MessageIcon::Information, QStringLiteral("关于"), owner);
}

void openInBrowser(Platform& platform, const QString& address, QWidget* owner) {
    if (platform.openUrl(address)) return;
    platform.showMessage(QStringLiteral("无法打开浏览器。请在浏览器中打开这个网址：\n%1").arg(address),
                         MessageIcon::Warning, QStringLiteral("打开网址"), owner);
}

void InfoCommands::about() {
    // Owned by the main window so that the box keeps above it.
    showAboutBox(context_.platform, &context_.window);
}

void InfoCommands::help() {
    // Owned by the main window, as the About box is: an unowned modal window
    // could fall behind the window it blocks.
    HelpWindow window(context_.platform, &context_.window);
    context_.platform.runModal(window);
}

void InfoCommands::updateCheck() { openInBrowser(context_.platform, updatePageAddress(), &context_.window); }

}  // namespace karvelo
