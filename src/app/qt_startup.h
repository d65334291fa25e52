// What the program tells Qt before any window exists: the arguments Qt may
// read, the language of Qt's own texts, and where Qt may keep settings.
#pragma once

namespace karvelo {

// The program reads no command line, and Qt must not read one either: options
// such as -platform, -reverse, -qwindowtitle or -style would change the
// windows. Qt's application object is given the program's name alone; these
// must outlive it.
class QtArguments {
public:
    QtArguments(int argc, char** argv);
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    int& count() { return count_; }
    char** values() { return values_; }

private:
    int count_ = 1;
    char* values_[2] = {nullptr, nullptr};
};

// Qt's own texts (the buttons of message boxes, the file dialogs) in
// simplified Chinese, whatever the system's language, from the translation
// built into the program. Call once the application object exists and before
// any window is made. False when the translation could not be loaded.
bool installQtChineseTranslation();

// The program keeps no settings, but Qt's file dialog stores its history and
// last folder in the user's settings when it closes (QtProject.conf). Qt's
// settings files are sent where no file can be made, so nothing is written
// there (nor read). Call once the application object exists.
void keepQtSettingsUnwritten();

}  // namespace karvelo
