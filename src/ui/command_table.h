// The toolbar's commands and their dispatch. Each command is one row of
// kToolbarCommands: its caption, tooltip, picture and place on the toolbar;
// the toolbar, the pictures and the dispatch are made from that table.
//
// A command is found by the caption of the clicked button. One command runs
// at a time: a click that arrives while a command lets events run is refused,
// except "退出", which ends the program as soon as the running command has
// stopped cleanly.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace karvelo {

class Platform;

enum class Command { Import, DetailExport, CodeExport, Songbook, Compare, Help, About, UpdateCheck, Exit };

struct ToolbarCommand {
    Command command;
    std::string_view caption;  // UTF-8, compared byte for byte by the dispatch
    std::string_view tooltip;  // empty: the button shows none rather than repeating its caption
    std::string_view picture;  // its drawing: ui/pictures/NAME.svg
    bool separatorBefore;      // a separator on the toolbar in front of the button
};

// The toolbar from left to right, one row per command, in the order of the
// enum.
inline constexpr ToolbarCommand kToolbarCommands[] = {
    {Command::Import, "导入8位编码", "请导入8位编码的搜歌文件", "import", true},
    {Command::DetailExport, "导出明细Excel", "将导入的8位编码的搜歌文件基本明细导出为Excel表格", "export_excel", false},
    {Command::CodeExport, "导出8位编码", "", "export_codes", false},
    {Command::Songbook, "导出歌本", "将导入的歌曲按语种、字数和拼音排好，导出为可打印的PDF歌本", "songbook", false},
    {Command::Compare, "新歌对比", "与上一次的搜歌文件或导出的编码文件对比，找出新歌、下架和变更的歌曲", "compare",
     false},
    {Command::Help, "帮助", "", "help", true},
    {Command::About, "关于", "", "about", false},
    {Command::UpdateCheck, "检查更新", "联网进行更新检查，只有最新版本才能获得更多的功能", "update", false},
    {Command::Exit, "退出", "", "exit", false},
};
inline constexpr std::size_t kCommandCount = std::size(kToolbarCommands);

namespace detail {
constexpr bool rowsFollowTheEnum() {
    for (std::size_t i = 0; i < kCommandCount; ++i)
        if (static_cast<std::size_t>(kToolbarCommands[i].command) != i) return false;
    return static_cast<std::size_t>(Command::Exit) + 1 == kCommandCount;  // the enum's last value
}
constexpr bool captionsDiffer() {
    for (std::size_t i = 0; i < kCommandCount; ++i)
        for (std::size_t j = i + 1; j < kCommandCount; ++j)
            if (kToolbarCommands[i].caption == kToolbarCommands[j].caption) return false;
    return true;
}
}  // namespace detail
static_assert(detail::rowsFollowTheEnum(), "one row for every command, in the order of the enum");
static_assert(detail::captionsDiffer(), "a caption names one command");

constexpr const ToolbarCommand& rowOf(Command command) { return kToolbarCommands[static_cast<std::size_t>(command)]; }

// The caption of the command's toolbar button.
QString captionOf(Command command);

class CommandTable {
public:
    using Runner = std::function<void()>;

    explicit CommandTable(Platform& platform);

    // What the command does; Exit is the table's own and takes none.
    void set(Command command, Runner runner);
    // The commands other than Exit that have nothing to run.
    std::vector<Command> withoutRunner() const;

    // Runs the command whose caption equals `caption`, byte for byte; any
    // other caption (a separator's is empty) runs nothing.
    void dispatch(const QString& caption);
    // As a click on the command's button.
    void dispatch(Command command);

    // Ends the program with status 0: at once when idle, otherwise when the
    // running command has returned. The close box and Esc come here too.
    void requestExit();

    // Long commands ask this after letting events run, and stop cleanly.
    bool stopRequested() const { return exitRequested_; }

private:
    Platform& platform_;
    std::array<Runner, kCommandCount> runners_;
    bool running_ = false;
    bool exitRequested_ = false;
};

}  // namespace karvelo
