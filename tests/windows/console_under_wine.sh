#!/usr/bin/env bash
# karvelo-batch.exe's output on a Chinese system (code page 936) under Wine:
#   1. on a console (Wine's console on a terminal, read back from tmux): the
#      Chinese file name reads as itself, not as UTF-8 bytes taken for GBK;
#   2. through a pipe: the bytes are UTF-8.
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

# A Chinese locale of this machine's own, without installing one system-wide.
localedef -c -i zh_CN -f UTF-8 "$work/zh_CN.UTF-8" >/dev/null 2>&1 || true
chinese=(env LOCPATH="$work" LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8)
name="曲库-新歌.txt"
printf '0||00000001||a.mpg||一||x||4||流行||国语||甲||0||0||0||0||0||0||0||0||0||0||0||0||0||0||0||0||高清||12||MV\r\n' |
    iconv -f UTF-8 -t GBK >"$work/$name"
expected="$name: 1 lines, 1 songs"
failures=0

# Through a pipe: UTF-8, each line ending as the C library's text mode ends it.
piped="$(cd "$work" && "${chinese[@]}" wine "$exe" "$name" | tr -d '\r')"
if [ "$piped" = "$expected" ]; then
    echo "pipe: UTF-8 as expected"
else
    echo "pipe: expected '$expected', got '$piped'" >&2
    failures=1
fi

# On a console: Wine's console on a terminal of tmux's, which shows what the
# console holds in the terminal's UTF-8.
tmux new-session -d -s "$session" -x 100 -y 12 \
    "cd '$work' && ${chinese[*]} WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine '$exe' '$name'; echo '[done]'; sleep 60"
for _ in $(seq 1 120); do
    tmux capture-pane -p -t "$session" >"$out/console.txt" 2>/dev/null || true
    grep -q '\[done\]' "$out/console.txt" && break
    sleep 1
done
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
