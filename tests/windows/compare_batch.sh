#!/usr/bin/env bash
# Runs the Linux karvelo-batch and the Windows karvelo-batch.exe (under Wine)
# on the same song-search files and checks that they write byte-identical
# codes files, workbooks and songbooks and print the same lines (as the Windows
# build's code page shows them): the sample catalogue,
# a catalogue of 65,535 songs, two files appended, a file, folder and
# outputs with Chinese names, songbooks of other paper, columns, type,
# languages and index, and a new songs' book of such options (--since). Exit
# status 1 on any difference.
#
# usage: compare_batch.sh LINUX_KARVELO_BATCH WINDOWS_KARVELO_BATCH_EXE
# WINEPREFIX defaults to the wineprefix folder of the .exe's build folder.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 LINUX_KARVELO_BATCH WINDOWS_KARVELO_BATCH_EXE" >&2
    exit 2
fi
linux="$(realpath "$1")"
windows="$(realpath "$2")"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$(dirname "$(dirname "$windows")")/wineprefix}"
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
export SOURCE_DATE_EPOCH=1781654400  # both songbooks dated alike

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir linux windows 曲库
cp "$source_dir/examples/songs-sample.txt" sample.txt
python3 "$source_dir/tools/make_catalogue.py" 65535 catalogue.txt --seed 13
python3 "$source_dir/tools/make_catalogue.py" 300 曲库/歌曲.txt --seed 936

failures=0
# karvelo-batch.exe writes into a file in the system's ANSI code page: 1252
# under the locale above. Its lines are read in it and compared with the Linux
# build's as that code page shows them, a character it lacks as "?".
windows_text() { iconv -f CP1252 -t UTF-8; }
as_windows_shows() {
    python3 -c 'import sys; t = sys.stdin.buffer.read().decode(); sys.stdout.buffer.write(t.encode("cp1252", "replace"))' |
        windows_text
}
compare() {  # NAME CODES XLS SONGFILE...
    local name="$1" codes="$2" xls="$3" book="${3%.xls}.pdf"
    shift 3
    local start mid end
    start=$(date +%s.%N)
    set +e
    "$linux" --codes "linux/$codes" --xls "linux/$xls" --songbook "linux/$book" "$@" >linux.out 2>linux.err
    local linux_status=$?
    mid=$(date +%s.%N)
    wine "$windows" --codes "windows/$codes" --xls "windows/$xls" --songbook "windows/$book" "$@" >windows.out 2>windows.err
    local windows_status=$?
    end=$(date +%s.%N)
    set -e
    # A Windows console program ends its lines with CR LF; into a file it
    # writes the system's ANSI code page, a character that lacks as "?".
    sed -i 's/\r$//' windows.out windows.err
    local stream problems=()
    for stream in out err; do
        windows_text <"windows.$stream" >"windows.$stream.utf8"
        as_windows_shows <"linux.$stream" >"linux.$stream.shown"
    done
    [ "$linux_status" = "$windows_status" ] || problems+=("exit status $linux_status / $windows_status")
    cmp -s linux.out.shown windows.out.utf8 ||
        problems+=("standard output differs: $(diff linux.out.shown windows.out.utf8 | head -4 | tr '\n' ' ' || true)")
    cmp -s linux.err.shown windows.err.utf8 ||
        problems+=("standard error differs: $(diff linux.err.shown windows.err.utf8 | head -4 | tr '\n' ' ' || true)")
    for file in "$codes" "$xls" "$book"; do
        if [ ! -f "linux/$file" ]; then
            problems+=("the Linux build wrote no $file")
        elif ! cmp -s "linux/$file" "windows/$file"; then
            problems+=("$file differs")
        fi
    done
    if [ ${#problems[@]} -eq 0 ]; then
        printf 'same   %-34s %7d bytes of workbook, %7d of songbook  Linux %5.2f s  Windows (Wine) %5.2f s\n' \
            "$name" "$(stat -c %s "linux/$xls")" "$(stat -c %s "linux/$book")" "$(echo "$mid - $start" | bc)" "$(echo "$end - $mid" | bc)"
    else
        failures=$((failures + 1))
        echo "DIFFER $name"
        printf '    %s\n' "${problems[@]}"
    fi
}

compare "sample" sample-codes.txt sample.xls sample.txt
compare "sample, replacing the old files" sample-codes.txt sample.xls sample.txt
compare "65,535 songs" catalogue-codes.txt catalogue.xls catalogue.txt
compare "two files appended" both-codes.txt both.xls sample.txt catalogue.txt
compare "Chinese names" 歌曲编码.txt 歌曲.xls 曲库/歌曲.txt
# The songbook's options: the same options, the same book.
compare "A5, 3 columns, compact, venue, margin" a5-codes.txt a5.xls \
    --paper A5 --columns 3 --index compact --venue 星光KTV --binding-margin 8 catalogue.txt
compare "B5, 1 column, 12 pt, two languages" b5-codes.txt b5.xls \
    --paper B5 --columns 1 --font-size 12 --languages 英语,粤语 catalogue.txt
compare "A4, 3 columns, 10.5 pt, no index" a4-codes.txt a4.xls --columns 3 --font-size 10.5 --no-index 曲库/歌曲.txt
# The new songs' book takes the same options.
head -n 60000 catalogue.txt >previous.txt
compare "new songs: A5, 12 pt, compact, venue" new-codes.txt new.xls \
    --paper A5 --font-size 12 --index compact --venue 星光KTV --since previous.txt catalogue.txt

if [ "$failures" -ne 0 ]; then
    echo "$failures of the runs differ"
    exit 1
fi
echo "The Windows build wrote the same files as the Linux build."
