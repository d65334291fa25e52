#include "online/info_commands.h"

#include "online/help_window.h"
#include "online/web_addresses.h"
#include "platform/platform.h"
#include "ui/main_window.h"

namespace karvelo {

void showAboutBox(Platform& platform, QWidget* owner) {
    platform.showMessage(aboutText(), MessageIcon::Information, QStringLiteral("关于"), owner);
}

void InfoCommands::about() {
    // Owned by the main window so that the box keeps above it.
    showAboutBox(context_.platform, &context_.window);
}

void InfoCommands::help() {
    HelpWindow window(context_.platform);
    context_.platform.runModal(window);
}

void InfoCommands::updateCheck() { context_.platform.openUrl(updatePageAddress()); }

}  // namespace karvelo
