#!/usr/bin/env bash
# The installer under Wine: a silent install puts every file of the program
# folder into Program Files with a Start-menu entry, and the silent uninstall
# removes them all again: tests/windows/installer_under_wine.sh SETUP_EXE FOLDER
# (WINEPREFIX set).
set -euo pipefail
setup="$(realpath "$1")"
folder="$(realpath "$2")"
target="$WINEPREFIX/drive_c/Program Files/Karvelo"
link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KarveloV1.3.lnk"
rm -rf "$target"
wine "$setup" /S
wineserver -w
expected="$(cd "$folder" && find . -type f | sort)"
installed="$(cd "$target" && find . -type f ! -name uninstall.exe | sort)"
if [ "$expected" != "$installed" ]; then
    echo "installed files differ from the program folder:" >&2
    diff <(echo "$expected") <(echo "$installed") >&2 || true
    exit 1
fi
[ -f "$target/uninstall.exe" ] || { echo "no uninstaller" >&2; exit 1; }
[ -f "$link" ] || { echo "no Start-menu entry" >&2; exit 1; }
echo "installed $(echo "$installed" | wc -l) files and the Start-menu entry"
wine "$target/uninstall.exe" /S
wineserver -w
for _ in $(seq 50); do [ -e "$target" ] || break; sleep 0.2; done
if [ -e "$target" ] || [ -e "$link" ]; then
    echo "the uninstaller left:" >&2
    find "$target" "$link" 2>/dev/null >&2 || true
    exit 1
fi
echo "uninstalled: nothing left"
