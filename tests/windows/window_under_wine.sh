#!/usr/bin/env bash
# Starts karvelo.exe under Wine on a virtual desktop, waits for the window
# titled "KarveloV1.3", shoots the screen into FOLDER/karvelo-wine.png, presses
# Esc and expects the program to end with status 0:
#   tests/windows/window_under_wine.sh KARVELO_EXE FOLDER   (WINEPREFIX set)
set -euo pipefail
cd "$(dirname "$0")/../.."
exe="$(realpath "$1")"
mkdir -p "$2"
shot="$(realpath "$2")/karvelo-wine.png"
export KARVELO_DESKTOP_PLATFORM=windows
scripts/desktop bash -c '
    exe="$1" shot="$2"
    wine "$exe" & pid=$!
    window=""
    for _ in $(seq 150); do
        window="$(xwininfo -root -tree | grep "\"KarveloV1.3\": (" | awk "{print \$1}" | head -1)"
        [ -n "$window" ] && break
        sleep 0.2
    done
    if [ -z "$window" ]; then echo "no window titled KarveloV1.3 appeared" >&2; kill "$pid"; exit 1; fi
    sleep 3  # the window paints, the online check ends
    import -window root "$shot"
    echo "screenshot: $shot"
    xdotool windowactivate --sync "$window" key Escape
    status=0
    wait "$pid" || status=$?
    echo "karvelo.exe ended with status $status"
    exit "$status"
' _ "$exe" "$shot"
