// "导出8位编码": writes the song codes to a text file, showing each exported
// song in the code export panel.
#pragma once

#include <QMetaObject>

#include <string>

#include "ui/command_context.h"

namespace karvelo {

class CodeExport {
public:
    explicit CodeExport(CommandContext context);
    ~CodeExport();
    CodeExport(const CodeExport&) = delete;
    CodeExport& operator=(const CodeExport&) = delete;

    void run();
    // 按钮3: hides the panel and the log box.
    void closePanel();

private:
    void writeFile(const QString& fileName);

    CommandContext context_;
    // The bytes of 编辑框1's content, as read from the song-search files. The
    // file is written from here: decoding for the box and encoding again
    // would turn invalid sequences into other bytes.
    std::string codeBytes_;
    QMetaObject::Connection closeButton_;
};

}  // namespace karvelo
