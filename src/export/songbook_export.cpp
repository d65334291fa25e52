// The songbook is written as the workbook is: to a temporary file beside the
// target that replaces it only once complete, so that a failure, or the
// program ending meanwhile, leaves an existing file as it was. A song-search
// file imported in this run is refused as a target before anything is built.
// The order, which a million songs take a second to make, is made once a
// command, before the settings: as the choices change, only the layout's
// count is run again.
#include "export/songbook_export.h"

#include <QDate>

#include "core/base/file_io.h"
#include "core/catalogue/imported_files.h"
#include "export/progress_export.h"
#include "platform/platform.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"
#include "ui/song_list_model.h"

namespace karvelo {
namespace {

// The progress bar in thousandths: the order takes its first third.
constexpr int kSteps = 1000;

int stepOf(std::size_t done, std::size_t total) {
    return total == 0 ? kSteps : static_cast<int>(done * kSteps / total);
}

}  // namespace

SongbookExport::SongbookExport(CommandContext context, SongbookChoices& choices)
    : context_(context), choices_(choices) {
    dialog_.setObjectName(QStringLiteral("通用对话框_歌本"));
    dialog_.mode = FileDialogMode::Save;
    dialog_.title = QStringLiteral("导出歌本");
    dialog_.filter = QStringLiteral("*.pdf|*.pdf");
    dialog_.defaultExtension = QStringLiteral("pdf");
}

void SongbookExport::run() {
    MainWindow& window = context_.window;
    Platform& platform = context_.platform;
    const SongList& songs = context_.songs.songs();
    if (songs.rowCount() == 0) {
        platform.showMessage(failureDisplayText(Failure{FailureKind::NoSongsForSongbook, {}, {}}),
                             MessageIcon::Information, QString(), &window);
        return;
    }

    // Today's book, in the folder of the last file chosen (at first the one
    // the song-search files came from).
    const QString suggested =
        besideTheSongs(context_, dialog_, todaysFileName(QStringLiteral("歌本"), QStringLiteral("pdf")));
    std::unique_ptr<SongbookDraft> draft = chooseSongbook(context_, songs, suggested, choices_);
    if (!draft) return;
    dialog_.fileName = suggested;
    if (!platform.showFileDialog(dialog_, &window)) return;
    const std::string path = dialog_.fileName.toStdString();
    if (const Outcome allowed = context_.importedFiles.checkExportTarget(path); !allowed) {
        showExportFailure(context_, allowed.failure());
        return;
    }
    writeSongbookWithProgress(context_, dialog_.fileName, *draft, SongbookDetails{}, choices_.options);
}

std::unique_ptr<SongbookDraft> chooseSongbook(const CommandContext& context, const SongList& songs,
                                              const QString& suggested, SongbookChoices& choices, QWidget* owner) {
    const std::string target = suggested.toStdString();
    std::string fontPath;
    if (const Outcome found = findSongbookFont(runningProgramFolder(), target, fontPath); !found) {
        showExportFailure(context, found.failure(), owner);
        return nullptr;
    }
    std::unique_ptr<SongbookDraft> draft;
    const Outcome made = runWithProgress(
        context, kSteps,
        [&](const ProgressStep& step) {
            return SongbookDraft::make(
                songs, fontPath, target, [&](std::size_t done, std::size_t total) { return step(stepOf(done, total)); },
                draft);
        },
        owner);
    if (!made) {
        // The program is ending: nothing to say.
        if (made.failure().kind != FailureKind::Cancelled) showExportFailure(context, made.failure(), owner);
        return nullptr;
    }
    SongbookSettingsDialog settings(owner ? owner : &context.window, draft->languages(), choices,
                                    [&](const SongbookOptions& options) -> std::optional<int> {
                                        int pages = 0;
                                        if (!draft->countPages(options, pages)) return std::nullopt;
                                        return pages;
                                    });
    context.platform.runModal(settings);
    if (settings.result() != QDialog::Accepted || context.commands.stopRequested()) return nullptr;
    // The languages this list lacks (a book of new songs has fewer) keep
    // what was chosen for them.
    SongbookChoices chosen = settings.choices();
    const auto shown = [&](const std::string& name) {
        for (const SongbookLanguage& language : draft->languages())
            if (language.name == name) return true;
        return false;
    };
    for (const std::string& name : choices.options.languages)
        if (!shown(name)) chosen.options.languages.push_back(name);
    for (const std::string& name : choices.leftOut)
        if (!shown(name)) chosen.leftOut.push_back(name);
    choices = std::move(chosen);
    return draft;
}

void writeSongbookWithProgress(const CommandContext& context, const QString& fileName, SongbookDraft& draft,
                               SongbookDetails details, const SongbookOptions& options, QWidget* owner) {
    const std::string path = fileName.toStdString();
    const QDate today = QDate::currentDate();
    details.date = songbookDate(today.year(), today.month(), today.day());
    writeWithProgress(
        context, fileName, kSteps,
        [&](const ProgressStep& step) {
            return draft.write(path, details, options,
                               [&](std::size_t done, std::size_t total) { return step(stepOf(done, total)); });
        },
        {}, owner, kSteps / 3);  // the songs are in order
}

}  // namespace karvelo
