#!/usr/bin/env bash
# Every window and message of the program shot on Qt's windows platform under
# Wine, on a Chinese system (code page 936, the system's words in Chinese),
# into FOLDER: tests/windows/screens_under_wine.sh KARVELO_SCREENSHOT_EXE FOLDER
# (WINEPREFIX set; the Qt DLLs and plugins beside the .exe).
set -euo pipefail
cd "$(dirname "$0")/../.."
exe="$(realpath "$1")"
out="$(realpath -m "$2")"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A Chinese locale of this machine's own, without installing one system-wide.
localedef -c -i zh_CN -f UTF-8 "$work/zh_CN.UTF-8" >/dev/null 2>&1 || true
KARVELO_DESKTOP_PLATFORM=windows timeout 600 scripts/desktop \
    env LOCPATH="$work" LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8 wine "$exe" "Z:$(echo "$out" | tr / '\\')" |
    tr -d '\r' | sed 's/^/shot: /'
