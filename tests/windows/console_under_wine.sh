#!/usr/bin/env bash
# karvelo-batch.exe's output under Wine, on a Chinese system (code page 936)
# and on a Western one (ANSI code page 1252, console code page 437):
#   1. on a console (Wine's console on a terminal, read back from tmux): the
#      Chinese file name reads as itself, not as UTF-8 bytes taken for GBK;
#   2. redirected to a file or a pipe: the bytes are in the code page that
#      cmd's type and findstr read there, the console's output code page
#      (936; after chcp 65001 UTF-8; 437 on the Western system), or without a
#      console the system's ANSI code page (936; 1252), a character the code
#      page lacks as "?"; standard error alike. cmd's type then shows the
#      name right on the console.
# The console's text is kept in OUT/console.txt and drawn into OUT/console.png.
#
# usage: console_under_wine.sh KARVELO_BATCH_EXE OUT   (WINEPREFIX must be set: a prefix of its
# own, as Wine keeps the Chinese locale as the prefix's default once it has run in it)
set -euo pipefail
exe="$(realpath "$1")"
out="$(realpath -m "$2")"
mkdir -p "$out"
export WINEDEBUG=-all
session="karvelo-console-$$"
work="$(mktemp -d)"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT
windows_path() { echo "Z:$1" | tr / '\\'; }
windows_exe="$(windows_path "$exe")"

# A Chinese locale of this machine's own, without installing one system-wide.
localedef -c -i zh_CN -f UTF-8 "$work/zh_CN.UTF-8" >/dev/null 2>&1 || true
chinese="LOCPATH=$work LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8"
western="LC_ALL=C.UTF-8 LANG=C.UTF-8"
song() {
    printf '0||00000001||a.mpg||一||x||4||流行||国语||甲||0||0||0||0||0||0||0||0||0||0||0||0||0||0||0||0||高清||12||MV\r\n' |
        iconv -f UTF-8 -t GBK >"$work/$1"
}
name="曲库-新歌.txt"
lacking="한-新歌-🎤.txt"  # a Hangul syllable and a character beyond 16 bits: neither is in code page 936
western_name="Café-新歌.txt"  # é is in 1252 and 437, at different bytes; 新歌 in neither
for file in "$name" "$lacking" "$western_name"; do song "$file"; done
failures=0

# Runs COMMAND (a shell command line, in $work) on Wine's console in a tmux
# terminal and waits for it to end; the terminal's text goes to $out/console.txt.
on_console() {
    rm -f "$work/done"
    tmux kill-session -t "$session" 2>/dev/null || true
    tmux new-session -d -s "$session" -x 100 -y 12 \
        "cd '$work' && env WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all $1; touch done; sleep 600"
    for _ in $(seq 1200); do
        [ -e "$work/done" ] && break
        sleep 0.1
    done
    tmux capture-pane -p -t "$session" >"$out/console.txt" 2>/dev/null || true
    tmux kill-session -t "$session" 2>/dev/null || true
    [ -e "$work/done" ] || { echo "the console command did not end: $1" >&2; return 1; }
}

# CASE: FILE holds TEXT (each line ending in CR LF) in CODEPAGE, else a failure.
expect_bytes() {  # CASE FILE CODEPAGE TEXT
    if python3 - "$@" <<'EOF'; then echo "$1: $3 as expected"; else failures=1; fi
import sys
case, path, codepage, text = sys.argv[1:5]
expected = text.replace("\n", "\r\n").encode(codepage, errors="replace")
with open(path, "rb") as f:
    got = f.read()
if got != expected:
    sys.exit(f"{case}: expected {expected!r} ({codepage}), got {got!r}")
EOF
}

# Redirected, with a console and without; the expected code page of each.
# LOCALE CONSOLE(yes: tmux; no: detached, pipes only) NAME HOW CODEPAGE
cases=(
    "chinese|yes|$name|> out.txt|gbk"
    "chinese|yes|$name|after chcp 65001|utf-8"
    "chinese|yes|$name|through a pipe|gbk"
    "chinese|no|$name|through pipes|gbk"
    "chinese|no|$lacking|through pipes|gbk"
    "western|yes|$western_name|> out.txt|cp437"
    "western|no|$western_name|through pipes|cp1252"
)
for row in "${cases[@]}"; do
    IFS='|' read -r locale console file how codepage <<<"$row"
    environment="${!locale}"
    label="$file, $locale, $([ "$console" = yes ] && echo "a console" || echo "no console"), $how"
    rm -f "$work/out.txt" "$work/err.txt"
    # A second file that is missing puts a failure line on standard error.
    missing="缺失-$file"
    if [ "$console" = yes ]; then
        case "$how" in
            "> out.txt") command="env $environment wine '$exe' '$file' '$missing' >out.txt 2>err.txt" ;;
            "after chcp 65001")
                command="env $environment wine cmd /c \"chcp 65001 >nul & $windows_exe $file $missing >out.txt 2>err.txt\"" ;;
            "through a pipe") command="env $environment wine '$exe' '$file' '$missing' 2>err.txt | cat >out.txt" ;;
        esac
        on_console "$command" || { failures=1; continue; }
    else
        (cd "$work" && env $environment setsid wine "$exe" "$file" "$missing" </dev/null 2>err.txt | cat >out.txt) || true
    fi
    expect_bytes "$label" "$work/out.txt" "$codepage" "$file: 1 lines, 1 songs"$'\n'
    # Standard error: its line names the missing file in the same code page.
    if python3 -c 'import sys; sys.exit(0 if open(sys.argv[1], "rb").read().startswith(("karvelo-batch: " + sys.argv[2] + ": ").encode(sys.argv[3], errors="replace")) else 1)' \
        "$work/err.txt" "$missing" "$codepage"; then
        echo "$label: standard error in $codepage too"
    else
        echo "$label: standard error is not in $codepage: $(od -c "$work/err.txt" | head -3)" >&2
        failures=1
    fi
done

# The user's way: the file written, then shown by cmd's type, on a console.
expected="$name: 1 lines, 1 songs"
on_console "env $chinese wine cmd /c \"$windows_exe $name >日志.txt & type 日志.txt\"" || failures=1
if grep -qF "$expected" "$out/console.txt"; then
    echo "type 日志.txt on the console: the file name reads right"
else
    echo "type 日志.txt: expected '$expected' in:" >&2
    cat "$out/console.txt" >&2
    failures=1
fi

# On a console: Wine's console on a terminal of tmux's, which shows what the
# console holds in the terminal's UTF-8.
on_console "env $chinese wine '$exe' '$name'" || failures=1
if grep -qF "$expected" "$out/console.txt"; then
    echo "console: the file name reads right"
else
    echo "console: expected '$expected' in:" >&2
    cat "$out/console.txt" >&2
    failures=1
fi
if command -v convert >/dev/null; then
    font="$(fc-match -f '%{file}' 'Noto Sans Mono CJK SC:lang=zh-cn' 2>/dev/null || true)"
    convert -background black -fill '#d0d0d0' ${font:+-font "$font"} -pointsize 16 \
        label:"$(sed '/^$/d' "$out/console.txt")" "$out/console.png" 2>/dev/null || true
fi
exit "$failures"
