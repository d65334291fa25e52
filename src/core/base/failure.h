// One type for every failure of the program's work on files: what kind of
// failure it is, the file it concerns and, where the system gave one, the
// system's reason. failureText() is the one place that turns a failure into
// the words the user reads; the window and the batch tool both show those.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace karvelo {

enum class FailureKind {
    CannotRead,           // a file could not be opened or read: the system's reason
    CannotWrite,          // a file could not be written; one that existed is as it was: the system's reason
    WriteLeftIncomplete,  // written in place, the write failed and the old bytes could not be put back
    NotARegularFile,      // an export target that is a special file other than a device or pipe: left alone
    FileInUse,     // Windows: another program holds the file open (a sharing or lock violation): the system's reason
    ReadOnlyFile,  // Windows: the target has the read-only attribute, so it is not replaced
    ImportedSongSearchFile,  // an export target that is a song-search file imported in this run: left alone
    NoMemoryToImport,        // memory ran out while a song-search file was imported
    NoSongsInFile,           // a file read without a single song line (empty, a workbook, UTF-16 without a mark)
    NoMemoryForWorkbook,     // memory ran out while a workbook was built
    SongTextTooLarge,        // one song-search file holds more than 4 GiB of song text
    ListTooLong,             // the songs would not fit in the window's list, which counts its rows in int
    WorkbookTooLarge,        // the workbook would pass the 2 GB an .xls file can hold
    NoCodesToExport,         // a code export that has logged no song writes no file
    NoSongsForSongbook,      // a songbook of an empty list is not written
    NoSongsToList,           // nor one of a list whose every row has neither a code nor a title
    NoSongbookFont,          // the font the songbook is drawn with is missing: the places looked in, for the target
    SongbookFontUnreadable,  // that font is there but cannot be used: the font's file and why, for the target
    NoMemoryForSongbook,     // memory ran out while the songbook was laid out
    SongbookPaperRefused,    // a songbook option's value out of its range: the option as path, the value as reason
    SongbookColumnsRefused,
    SongbookTypeSizeRefused,
    SongbookIndexRefused,
    SongbookMarginRefused,
    SongbookLanguagesRefused,  // a list of languages with an empty name or one named twice
    UnknownSongbookLanguage,   // a language chosen for the songbook that the list does not have: its name as reason
    NoSongsInLanguages,        // a songbook whose languages chosen have no song in the list (of new songs)
    NoSongsToCompare,          // a comparison with an empty list: nothing to tell new
    NotACatalogueOrCodes,      // the previous file is neither a song-search file nor a code file (a workbook, empty)
    PreviousIsImported,        // the previous file is a song-search file of this run: it would compare with itself
    PreviousAsTarget,          // an export target that is the previous file of the comparison: left alone
    NoNewSongs,                // the comparison found no new song: the new songs' exports write nothing
    InternalError,             // a fault of the program itself: its own words in reason
    Cancelled,                 // the program stopped the work before anything was written
};

struct Failure {
    FailureKind kind = FailureKind::CannotRead;
    std::string path;    // the file, as the caller gave it (UTF-8)
    std::string reason;  // the system's words (UTF-8), e.g. "No such file or directory"; may be empty
};

// The user's words for why (UTF-8): the system's reason where there is one,
// otherwise the kind's own text.
std::string failureText(const Failure& failure);

// "PATH: WORDS", one line as the batch tool prints it.
std::string failureLine(const Failure& failure);

// How an operation that gives nothing back ended: done, or the failure that
// stopped it.
class [[nodiscard]] Outcome {
public:
    Outcome() = default;
    Outcome(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: a failure is an outcome

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when !ok().
    const Failure& failure() const { return *failure_; }

private:
    std::optional<Failure> failure_;
};

}  // namespace karvelo
