// karvelo-batch: the window's import and exports without a window, for
// scripts and for measuring. Song-search files are imported in order, each
// appended behind the last, exactly as repeated imports in the window.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/base/console_output.h"
#include "core/base/failure.h"
#include "core/base/file_io.h"
#include "core/base/interrupt_cleanup.h"
#include "core/base/text_codec.h"
#include "core/catalogue/catalogue_comparison.h"
#include "core/catalogue/imported_files.h"
#include "core/catalogue/previous_catalogue.h"
#include "core/catalogue/song_list.h"
#include "core/catalogue/song_search_file.h"
#include "core/formats/code_file.h"
#include "core/formats/xls/comparison_workbook.h"
#include "core/formats/xls/shared_string_table.h"
#include "core/formats/xls/song_workbook.h"
#include "core/songbook/songbook_file.h"
#include "core/songbook/songbook_options.h"
#include "core/songbook/songbook_scope.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

const char kUsage[] =
    "Usage: karvelo-batch [--codes FILE] [--xls FILE] [--songbook FILE [BOOK-OPTION...]] SONGFILE...\n"
    "       karvelo-batch --since OLDFILE [--codes FILE] [--xls FILE] [--songbook FILE [BOOK-OPTION...]] SONGFILE...\n"
    "\n"
    "Imports each song-search file in order and prints one line per file:\n"
    "  FILE: N lines, M songs\n"
    "\n"
    "  --codes FILE  write the song codes, one per CR LF line, as the code export does\n"
    "  --xls FILE    write the songs as an .xls workbook, as the detail export does;\n"
    "                a cell holds at most 32,767 characters: longer texts are cut\n"
    "                there, and standard error names the cells\n"
    "  --songbook FILE  write the songs as a printable PDF songbook in Chinese order,\n"
    "                as the songbook export does, dated today (or the UTC day of\n"
    "                SOURCE_DATE_EPOCH when it is set); without options A4, two\n"
    "                columns, 9 pt, every language, the full singer index\n"
    "  BOOK-OPTION, for --songbook:\n"
    "    --paper A4|A5|B5          the paper (JIS B5)\n"
    "    --columns 1|2|3           the columns of a page\n"
    "    --font-size 9|10.5|12     the songs' type in points (小五, 五号, 小四),\n"
    "                              the headings in proportion\n"
    "    --languages L1,L2,...     only these languages, in this order (by\n"
    "                              default every one: 国语, 粤语, 闽南语, 台语,\n"
    "                              英语, 日语, 韩语 first, then by size)\n"
    "    --index full|compact|none the singer index: each song under its\n"
    "                              singer, each singer with their codes, or none\n"
    "    --no-index                the same as --index none\n"
    "    --binding-margin MM       0 to 20 mm more on the inner edge (the left of\n"
    "                              odd pages, the right of even ones)\n"
    "    --venue NAME              the venue's name on the first page and atop\n"
    "                              every page\n"
    "  --since OLDFILE  compare the songs with the previous song-search file, or a\n"
    "                code file an earlier --codes wrote, by their codes, and print\n"
    "                  since OLDFILE: N new, M removed, K changed, D codes repeated\n"
    "                then each export holds the new songs only: --codes their codes,\n"
    "                --xls the sheets 新歌 (as the detail export), 下架, 变更 and\n"
    "                编码重复, --songbook a book titled 新歌速递; OLDFILE is only read\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "A SONGFILE named twice (by any name) is imported once. A file whose CR LF\n"
    "lines still hold lone LFs or CRs, one with bytes that are no UTF-8, and one\n"
    "without a single song are imported with a warning on standard error. When\n"
    "an export goes to standard output, the lines above go to standard error.\n"
    "\n"
    "Each export runs on its own, so one that fails keeps no other from being\n"
    "written. An export to one of the SONGFILEs is refused, and so are two\n"
    "exports into one file.\n"
    "\n"
    "Errors go to standard error, each export's under its own file name; the\n"
    "exit status is 1 on any error, else 0. Output is UTF-8, except on Windows:\n"
    "a console shows it in its own characters, whatever its code page, and a\n"
    "file or a pipe gets the console's code page (without a console, the\n"
    "system's ANSI code page), which type and findstr read, a character it\n"
    "lacks as \"?\".\n";

struct Options {
    std::optional<std::string> codes;
    std::optional<std::string> xls;
    std::optional<std::string> songbook;
    karvelo::SongbookOptions book;
    std::vector<std::string> bookOptions;  // those given, for the checks below
    std::vector<std::string> songFiles;
    std::optional<std::string> since;  // the previous catalogue: the exports hold the new songs only
};

// "karvelo-batch: MESSAGE" on standard error.
void warn(const std::string& message) {
    karvelo::writeOutput(karvelo::OutputStream::Error, "karvelo-batch: " + message + "\n");
}

int fail(const std::string& message) {
    warn(message);
    return 1;
}

// "karvelo-batch: PATH: WORDS", in the words the window shows.
int fail(const karvelo::Failure& failure) { return fail(karvelo::failureLine(failure)); }

// A songbook's option at argv[i], read into options.book: 0 when argv[i]
// is none, -1 when it was read (i at its value), else the exit status. A
// value out of range is refused in the words the window would use.
int parseBookOption(const std::vector<std::string>& argv, std::size_t& i, Options& options) {
    const std::string& arg = argv[i];
    karvelo::SongbookOptions& book = options.book;
    const bool noIndex = arg == "--no-index";
    const std::string option = noIndex ? "--index" : arg;
    using Read = std::function<karvelo::Outcome(const std::string&)>;
    const std::pair<const char*, Read> readers[] = {
        {"--paper", [&](const std::string& v) { return karvelo::readPaper(arg, v, book.paper); }},
        {"--columns", [&](const std::string& v) { return karvelo::readColumns(arg, v, book.columns); }},
        {"--font-size", [&](const std::string& v) { return karvelo::readTypeSize(arg, v, book.typeSize); }},
        {"--languages", [&](const std::string& v) { return karvelo::readLanguages(arg, v, book.languages); }},
        {"--index", [&](const std::string& v) { return karvelo::readIndex(arg, v, book.index); }},
        {"--binding-margin",
         [&](const std::string& v) { return karvelo::readBindingMargin(arg, v, book.bindingMargin); }},
        {"--venue",
         [&](const std::string& v) {
             book.venue = v;
             return karvelo::Outcome();
         }},
    };
    for (const auto& [name, read] : readers) {
        if (option != name) continue;
        // Given twice, one would silently win over the other.
        if (std::find(options.bookOptions.begin(), options.bookOptions.end(), option) != options.bookOptions.end())
            return fail(arg + (option == arg ? " given twice" : " given beside --index"));
        options.bookOptions.push_back(option);
        if (noIndex) {
            book.index = karvelo::SongbookIndex::None;
            return -1;
        }
        if (i + 1 >= argv.size()) return fail(arg + " needs a value");
        const karvelo::Outcome read_ = read(argv[++i]);
        return read_ ? -1 : fail(read_.failure());
    }
    return 0;
}

// Returns 0 to go on, otherwise the exit status (-1 for a clean stop).
// The arguments are UTF-8, the program's name first.
int parseArguments(const std::vector<std::string>& argv, Options& options) {
    const std::size_t argc = argv.size();
    for (std::size_t i = 1; i < argc; ++i) {
        const std::string& arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            karvelo::writeOutput(karvelo::OutputStream::Standard, kUsage);
            return -1;
        }
        if (arg == "--version") {
            karvelo::writeOutput(karvelo::OutputStream::Standard,
                                 std::string("karvelo-batch ") + KARVELO_VERSION + "\n");
            return -1;
        }
        if (arg == "--codes" || arg == "--xls" || arg == "--songbook") {
            if (i + 1 >= argc) return fail(arg + " needs a file name");
            std::optional<std::string>& target = arg == "--codes" ? options.codes
                                                 : arg == "--xls" ? options.xls
                                                                  : options.songbook;
            // One file per export: a second would silently win over the first.
            if (target) return fail(arg + " given twice (" + *target + ", " + argv[i + 1] + ")");
            target = argv[++i];
            continue;
        }
        if (const int status = parseBookOption(argv, i, options); status != 0) {
            if (status > 0) return status;
            continue;
        }
        if (arg == "--since") {
            if (i + 1 >= argc) return fail(arg + " needs a file name");
            if (options.since) return fail(arg + " given twice (" + *options.since + ", " + argv[i + 1] + ")");
            options.since = argv[++i];
            continue;
        }
        if (arg == "--") {
            for (++i; i < argc; ++i) options.songFiles.emplace_back(argv[i]);
            break;
        }
        if (arg.size() > 1 && arg[0] == '-') return fail("unknown option " + arg + " (see --help)");
        options.songFiles.push_back(arg);
    }
    if (options.songFiles.empty()) return fail("no song-search file given (see --help)");
    if (!options.songbook && !options.bookOptions.empty())
        return fail(options.bookOptions.front() + " is an option of --songbook, which is not given");
    // Two exports into one file would leave only the last, or both mixed.
    const std::pair<const char*, const std::optional<std::string>*> targets[] = {
        {"--codes", &options.codes}, {"--xls", &options.xls}, {"--songbook", &options.songbook}};
    for (std::size_t a = 0; a < std::size(targets); ++a)
        for (std::size_t b = a + 1; b < std::size(targets); ++b) {
            const auto& first = *targets[a].second;
            const auto& second = *targets[b].second;
            if (first && second && karvelo::sameFile(*first, *second))
                return fail(std::string(targets[a].first) + " and " + targets[b].first + " name the same file (" +
                            *first + ", " + *second + ")");
        }
    // The previous catalogue is only read: no export may overwrite it, and
    // one of the SONGFILEs would be compared with itself.
    if (options.since) {
        for (const auto& [option, target] : targets)
            if (*target && karvelo::sameFile(*options.since, **target))
                return fail(std::string(option) + " and --since name the same file (" + **target + ", " +
                            *options.since + ")");
        for (const std::string& file : options.songFiles)
            if (karvelo::sameFile(*options.since, file))
                return fail(karvelo::Failure{karvelo::FailureKind::PreviousIsImported, *options.since, {}});
    }
    return 0;
}

// Writes what the run's first code export in the window writes; an empty
// list is the window's failure message and no file.
int exportCodes(const karvelo::SongList& songs, const std::string& path) {
    if (songs.rowCount() == 0) return fail(karvelo::Failure{karvelo::FailureKind::NoCodesToExport, path, {}});
    const karvelo::Outcome written = karvelo::writeCodesFile(songs, path);
    return written ? 0 : fail(written.failure());
}

// Cells longer than a workbook cell holds are written cut, as the format
// demands; standard error names them, the first few one by one.
void reportCutCells(const std::vector<karvelo::CutCell>& cuts, const std::string& path) {
    constexpr std::size_t kNamed = 10;
    for (std::size_t i = 0; i < cuts.size() && i < kNamed; ++i) {
        const karvelo::CutCell& cut = cuts[i];
        std::string title;
        for (char16_t unit : karvelo::kSongWorkbookHeader[static_cast<std::size_t>(cut.column)])
            karvelo::appendUtf8(title, unit);
        warn(path + ": cell " + karvelo::cutCellPlace(cut) + " (" + title + ") cut to " +
             std::to_string(karvelo::SharedStringTable::kMaxCharacters) + " of its " + std::to_string(cut.characters) +
             " characters");
    }
    if (cuts.size() > kNamed)
        warn(path + ": " + std::to_string(cuts.size() - kNamed) + " more cells cut to " +
             std::to_string(karvelo::SharedStringTable::kMaxCharacters) + " characters");
}

int exportXls(const karvelo::SongList& songs, const std::string& path) {
    std::vector<karvelo::CutCell> cuts;
    const karvelo::Outcome written = karvelo::writeSongWorkbook(songs, path, {}, &cuts);
    if (!written) return fail(written.failure());
    reportCutCells(cuts, path);
    return 0;
}

// Today, for the songbook's first page; the day of
// SOURCE_DATE_EPOCH (UTC) when it is set, so that a build's books can be
// compared byte for byte.
std::string todaysSongbookDate() {
    std::time_t now = std::time(nullptr);
    std::tm day{};
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        now = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
#ifdef _WIN32
        gmtime_s(&day, &now);
    } else {
        localtime_s(&day, &now);
    }
#else
        gmtime_r(&now, &day);
    } else {
        localtime_r(&now, &day);
    }
#endif
    return karvelo::songbookDate(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
}

int exportSongbookAs(const karvelo::SongList& songs, const std::string& path, karvelo::SongbookDetails details,
                     const karvelo::SongbookOptions& options) {
    details.date = todaysSongbookDate();
    if (songs.rowCount() == 0) return fail(karvelo::Failure{karvelo::FailureKind::NoSongsForSongbook, path, {}});
    if (const karvelo::Outcome found =
            karvelo::findSongbookFont(karvelo::runningProgramFolder(), path, details.fontPath);
        !found)
        return fail(found.failure());
    const karvelo::Outcome written = karvelo::writeSongbook(songs, path, details, options);
    return written ? 0 : fail(written.failure());
}

// An export never overwrites one of the song-search files it comes from.
template <typename Export>
int exportUnlessImported(const karvelo::ImportedFiles& imported, const karvelo::SongList& songs,
                         const std::string& path, Export&& write) {
    const karvelo::Outcome allowed = imported.checkExportTarget(path);
    return allowed ? write(songs, path) : fail(allowed.failure());
}

// Whether an export writes to where standard output goes (/dev/stdout, or
// the file it is redirected to): the tool's own lines must then stay out of
// the data.
bool exportsToStandardOutput(const Options& options) {
    const auto output = karvelo::standardOutputIdentity();
    if (!output) return false;
    for (const auto* target : {&options.codes, &options.xls, &options.songbook})
        if (*target && karvelo::fileIdentity(**target) == output) return true;
    return false;
}

// --since: the list against the previous catalogue; each export holds the
// new songs, and none is written when there are none.
int exportSince(const std::string& oldFile, const Options& options, const karvelo::SongList& songs,
                const karvelo::ImportedFiles& imported, karvelo::OutputStream report) {
    karvelo::PreviousCatalogueRead read = karvelo::readPreviousCatalogue(oldFile);
    if (read.failure) return fail(*read.failure);
    karvelo::CatalogueComparison comparison;
    karvelo::SongList newSongs;
    try {
        comparison = karvelo::compareCatalogues(songs, read.previous);
        newSongs = karvelo::songsOfRows(songs, comparison.newRows);
    } catch (const std::bad_alloc&) {
        return fail(karvelo::Failure{karvelo::FailureKind::NoMemoryToImport, oldFile, {}});
    }
    karvelo::writeOutput(report, "since " + oldFile + ": " + std::to_string(comparison.newRows.size()) + " new, " +
                                     std::to_string(comparison.removedRows.size()) + " removed, " +
                                     std::to_string(comparison.changes.size()) + " changed, " +
                                     std::to_string(comparison.repeatedCodes) + " codes repeated\n");
    const auto exportNew = [&](const std::string& path, const auto& write) {
        if (newSongs.rowCount() == 0) return fail(karvelo::Failure{karvelo::FailureKind::NoNewSongs, path, {}});
        return exportUnlessImported(imported, newSongs, path, write);
    };
    int status = 0;
    if (options.codes) status |= exportNew(*options.codes, exportCodes);
    if (options.xls)
        status |= exportNew(*options.xls, [&](const karvelo::SongList&, const std::string& path) {
            std::vector<karvelo::CutCell> cuts;
            const karvelo::Outcome written =
                karvelo::writeComparisonWorkbook(songs, read.previous, comparison, path, {}, &cuts);
            if (!written) return fail(written.failure());
            reportCutCells(cuts, path);
            return 0;
        });
    if (options.songbook)
        status |= exportNew(*options.songbook, [&](const karvelo::SongList& book, const std::string& path) {
            karvelo::SongbookDetails details;
            details.title = "新歌速递";
            details.songsWord = "首新歌";
            return exportSongbookAs(book, path, details, options.book);
        });
    return status;
}

int run(const std::vector<std::string>& arguments) {
    // Ctrl+C, a kill or a closed terminal during an export leaves no
    // temporary file beside the target.
    karvelo::removeTemporaryFilesOnInterrupt();
    Options options;
    if (const int status = parseArguments(arguments, options)) return status < 0 ? 0 : status;
    const karvelo::OutputStream report =
        exportsToStandardOutput(options) ? karvelo::OutputStream::Error : karvelo::OutputStream::Standard;

    karvelo::SongList songs;
    karvelo::ImportedFiles imported;
    for (const std::string& file : options.songFiles) {
        // Named twice, a file would add every song a second time.
        if (imported.contains(file)) {
            warn(file + ": 这个文件已经导入过了，不再导入（再导入一次会使每首歌重复）");
            continue;
        }
        karvelo::SongSearchRead read = karvelo::readSongSearchFile(file);
        if (read.failure) return fail(*read.failure);
        karvelo::SongSearchParse& parse = read.parse;
        const std::size_t rows = parse.songs.rowCount();
        if (rows > 0) imported.add(file);
        try {
            songs.append(std::move(parse.songs));
        } catch (const std::bad_alloc&) {
            return fail(karvelo::Failure{karvelo::FailureKind::NoMemoryToImport, file, {}});
        }
        karvelo::writeOutput(
            report, file + ": " + std::to_string(parse.lineCount) + " lines, " + std::to_string(rows) + " songs\n");
        // The other files' songs are exported all the same.
        if (rows == 0) warn(karvelo::failureLine({karvelo::FailureKind::NoSongsInFile, file, {}}));
        for (const std::string& warning : karvelo::importWarnings(parse)) warn(file + ": " + warning);
    }

    // A language the list does not have is refused before anything is
    // written, as a value out of range is; a book of new songs may lack one.
    if (options.songbook)
        if (karvelo::Outcome known = karvelo::languagesKnown(songs, options.book.languages); !known)
            return fail(karvelo::Failure{known.failure().kind, *options.songbook, known.failure().reason});

    if (options.since) return exportSince(*options.since, options, songs, imported, report);

    // One failed export does not keep the other from being written.
    int status = 0;
    if (options.codes) status |= exportUnlessImported(imported, songs, *options.codes, exportCodes);
    if (options.xls) status |= exportUnlessImported(imported, songs, *options.xls, exportXls);
    if (options.songbook)
        status |= exportUnlessImported(imported, songs, *options.songbook,
                                       [&](const karvelo::SongList& book, const std::string& path) {
                                           return exportSongbookAs(book, path, {}, options.book);
                                       });
    return status;
}

#ifdef _WIN32
// Windows hands the arguments over in UTF-16; the narrow ones of main() are
// in the ANSI code page, which cannot hold every file name (歌曲.txt becomes
// ??.txt on a system whose code page has no Chinese). Everything the tool
// writes is UTF-8 (writeOutput hands a console UTF-16).
std::string utf8FromWide(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(utf8FromWide(argv[i]));
    return run(arguments);
}
#else
}  // namespace

int main(int argc, char** argv) {
    // The system's reasons in the user's language, as the window gives them
    // (Qt takes the locale from the environment there).
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    return run(std::vector<std::string>(argv, argv + argc));
}
#endif
