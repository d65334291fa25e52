#!/usr/bin/env bash
# The Windows build's tests under Wine: tests/windows/run_under_wine.sh WINDOWS_BUILD LINUX_BUILD
#   0. the version block, icon and manifest inside both .exe files;
#   1. the core tests (GoogleTest .exe files) and the batch tool's Python tests, its exports
#      killed and interrupted midway among them, through ctest and its Wine emulator;
#   2. karvelo-batch.exe against the Linux karvelo-batch: byte-identical files, and its
#      output on a console, and redirected to a file or a pipe in the console's or the
#      system's code page;
#   3. the GUI tests (QtTest .exe files) on Qt's windows platform, on a virtual desktop;
#   4. every window and message shot by karvelo_screenshot.exe on a Chinese system;
#      karvelo.exe itself: its window appears, is shot, and Esc ends it with status 0;
#   5. the installer installs silently and its uninstaller removes everything; neither
#      changes anything while Karvelo runs or another program holds its files.
set -euo pipefail
cd "$(dirname "$0")/../.."
win="$(realpath "$1")"
linux="$(realpath "$2")"
export WINEPREFIX
WINEPREFIX="$(tests/windows/wine_prefix.sh "$win/wine")"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
folder="$win/Karvelo"
failures=()

echo "== resources of the built programs (read back with wrestool)"
maker="$(sed -n 's/^KARVELO_MAKER_NAME:STRING=//p' "$win/CMakeCache.txt")"
for exe in karvelo.exe karvelo-batch.exe; do
    python3 tests/resources/check_version_resource.py --exe "$folder/$exe" "$maker" 2>&1 | sed "s/^/$exe: /" ||
        failures+=("$exe resources")
done

echo "== core tests"
# The prefix's server and its system programs started once, before any test,
# and kept for all of them: started by a test, they would hold that test's
# output open, and keep its reader waiting, for as long as they live. A
# server left running (by an earlier run, or by hand) is ended first: a second
# "wineserver -p" would fail, and end this script without a word.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1
# Wine 8.0 now and then fails a process for reasons of its own when some
# dozen run at once: it ends with a failing status before the program's first
# line, with nothing on either stream, or after its last, Wine's client saying
# that its line to the server broke ("wine client error: ...: write: Bad file
# descriptor"). Measured here: 3 of 55 runs of this suite (or of its GoogleTest
# part) at full parallelism, each time one test, never the same. A test that
# fails is run once more, and its failed run's output stays in the log; a
# test that fails twice fails the stage. The two Linux builds run every one of
# these tests with no second run.
log="$win/core-tests.log"
status=0
ctest --test-dir "$win" --output-on-failure -j"$(nproc)" --repeat until-pass:2 2>&1 | tee "$log" || status=$?
[ "$status" = 0 ] || failures+=("core tests")
if grep -qE '\*\*\*(Failed|Timeout|Exception)' "$log"; then
    echo "Failed once under Wine, then run again (the failed run's output is above):"
    grep -E '\*\*\*(Failed|Timeout|Exception)' "$log" | sed -E 's/^ *[0-9]+\/[0-9]+ +//; s/ \.{3,}/ /'
fi

echo "== karvelo-batch.exe against the Linux build"
tests/windows/compare_batch.sh "$linux/bin/karvelo-batch" "$folder/karvelo-batch.exe" || failures+=("batch comparison")

echo "== karvelo-batch.exe on a console, and redirected to a file or a pipe"
# In a prefix of its own: a Chinese locale once run in a prefix stays its default,
# and would change the fonts of the GUI tests below.
WINEPREFIX="$(tests/windows/wine_prefix.sh "$win/wine-chinese")" \
    tests/windows/console_under_wine.sh "$folder/karvelo-batch.exe" "$win/screens" || failures+=("batch tool console")

echo "== GUI tests on the windows platform"
# The test programs find the DLLs and plugins beside them, as the program does
# in its folder; Qt's test library comes from the Qt they were built with.
qt_bin="$(sed -n 's|^Qt6_DIR:PATH=\(.*\)/lib/cmake/Qt6$|\1/bin|p' "$win/CMakeCache.txt")"
cp -r "$folder"/*.dll "$folder/platforms" "$folder/imageformats" "$folder/styles" "$folder/networkinformation" "$win/bin/"
cp "$qt_bin/Qt6Test.dll" "$win/bin/"
wineserver -k 2>/dev/null || true  # a server started without the desktop cannot open windows there
for test in ${KARVELO_WINE_GUI_TESTS:-main_window_test import_test code_export_test xls_export_test online_test info_commands_test bad_input_test qt_startup_test text_fit_test file_dialog_test responsiveness_test song_list_view_test songbook_export_test interrupted_export_test comparison_test}; do
    # Without a console, QtTest would write to the debugger: it writes to a file instead.
    log="$win/$test.wine.txt"
    rm -f "$log"
    KARVELO_DESKTOP_PLATFORM=windows timeout 600 scripts/desktop wine "$win/bin/$test.exe" \
        -o "Z:$(echo "$log" | tr / '\\'),txt" >/dev/null 2>&1 || failures+=("$test")
    grep -E "^(FAIL|Totals)|Loc:" "$log" 2>/dev/null | sed "s/^/$test: /" || echo "$test: no output"
done

echo "== every window and message, shot on a Chinese system"
WINEPREFIX="$(tests/windows/wine_prefix.sh "$win/wine-chinese")" \
    tests/windows/screens_under_wine.sh "$win/bin/karvelo_screenshot.exe" "$win/screens" || failures+=("screenshots")

echo "== karvelo.exe"
tests/windows/window_under_wine.sh "$folder/karvelo.exe" "$win/screens" || failures+=("karvelo.exe window")

echo "== installer"
tests/windows/installer_under_wine.sh "$win"/Karvelo-*-setup.exe "$folder" "$win/screens" || failures+=("installer")

if [ ${#failures[@]} -gt 0 ]; then
    echo "Windows tests failed: ${failures[*]}" >&2
    exit 1
fi
echo "All Windows tests passed under Wine"
