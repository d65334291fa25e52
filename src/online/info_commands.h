// "关于", "帮助" and "检查更新": the About box, the help window and the
// maker's download page in the browser.
#pragma once

#include <QString>

#include "ui/command_context.h"

class QWidget;

namespace karvelo {

class Platform;

// The About box: the maker's lines under the information icon, until the
// user closes it.
void showAboutBox(Platform& platform, QWidget* owner);

// Opens the address in the browser; where no browser could be started, a
// message box owned by `owner` says so and gives the address to type.
void openInBrowser(Platform& platform, const QString& address, QWidget* owner);

class InfoCommands {
public:
    explicit InfoCommands(CommandContext context) : context_(context) {}
    void about();
    void help();
    void updateCheck();

private:
    CommandContext context_;
};

}  // namespace karvelo
