#!/usr/bin/env bash
# Makes (once) the Wine prefix that the Windows tests run in, and prints its
# path: tests/windows/wine_prefix.sh FOLDER. Windows 10, and the faces Windows
# programs ask for (dialog and Chinese ones) mapped to a font this machine has,
# so that screenshots show readable Chinese.
set -euo pipefail
prefix="$(realpath -m "$1")"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.karvelo-ready" ]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
    for face in "MS Shell Dlg" "MS Shell Dlg 2" "SimSun" "宋体" "NSimSun" "Microsoft YaHei" "微软雅黑" "Segoe UI" "Tahoma"; do
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$face" \
            /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
    done
    wineserver -w
    touch "$prefix/.karvelo-ready"
fi
echo "$prefix"
