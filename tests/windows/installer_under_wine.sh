#!/usr/bin/env bash
# The installer under Wine, on a virtual desktop of its own (Karvelo runs there):
#   tests/windows/installer_under_wine.sh SETUP_EXE FOLDER SCREENS   (WINEPREFIX set)
# 1. A silent install puts every file of the program folder into Program Files,
#    with a Start-menu entry, and an uninstall entry that names the maker and
#    the version as the program's own version block does, its size and its icon.
# 2. While something holds the installed program (Karvelo's window; a
#    karvelo-batch.exe still writing into a pipe nobody reads), a silent setup
#    and a silent uninstall end with status 2 and change nothing: every file
#    keeps its bytes and its times, the Start-menu entry and the uninstall entry
#    stay. The uninstaller is run as a script that waits for it runs it (from a
#    batch file, with _?=); run as the list of programs runs it, it hands over to
#    a copy of itself and returns at once (so that it can remove its own file),
#    and that copy changes nothing either.
# 3. Started by hand while Karvelo runs, the installer says so (the message box
#    is shot into SCREENS/installer-karvelo-running.png); Retry asks again while
#    Karvelo still runs, and once Karvelo is closed goes on to the first page.
# 4. With nothing running, setup succeeds over the installation, and the silent
#    uninstall removes everything.
set -euo pipefail
cd "$(dirname "$0")/../.."
setup="$(realpath "$1")"
folder="$(realpath "$2")"
screens="$(realpath -m "$3")"
if [ -z "${KARVELO_INSTALLER_DESKTOP:-}" ]; then
    # A Wine server left from an earlier desktop would open windows there.
    wineserver -w
    KARVELO_INSTALLER_DESKTOP=1 KARVELO_DESKTOP_PLATFORM=windows exec scripts/desktop "$0" "$setup" "$folder" "$screens"
fi
mkdir -p "$screens"
target="$WINEPREFIX/drive_c/Program Files/Karvelo"
link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KarveloV1.3.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Karvelo'
# The titles of the installer's windows: its message boxes, and its pages (with
# a space at the end).
title='KarveloV1\.3 安装 ?'
work="$(mktemp -d)"
karvelo_pid="" batch_pid=""
cleanup() {
    [ -n "$karvelo_pid" ] && kill "$karvelo_pid" 2>/dev/null || true
    [ -n "$batch_pid" ] && kill "$batch_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "$*" >&2
    failures=1
}
windows_path() { echo "Z:$1" | tr / '\\'; }

# The uninstall entry, as Windows' list of programs reads it (exported in
# UTF-16, so that the maker's name keeps its characters).
entry() {
    wine reg export "$key" "$(windows_path "$work/entry.reg")" /reg:64 /y >/dev/null 2>&1 &&
        iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r' || echo "no uninstall entry"
}

# What "nothing changed" compares: each installed file's bytes, size and
# times (the change time moves with any write, even of the same bytes), the
# Start-menu entry and the uninstall entry.
installation() {
    if [ -d "$target" ]; then
        (cd "$target" && find . -printf '%P %y %s %T@ %C@\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha1sum)
    fi
    stat -c '%n %s %Y %Z' "$link" 2>/dev/null || echo "no Start-menu entry"
    entry
}

# The processes of this prefix that run an uninstaller's copy of itself.
uninstaller_copies() {
    local pid
    for pid in $(pgrep -f 'nsu[^ ]*\.tmp\\Un\.exe' || true); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
    return 0
}

# The window whose whole title matches $1 other than those in $2, once there is one.
new_window() {
    local id
    for _ in $(seq 150); do
        for id in $(xdotool search --name "^$1\$" 2>/dev/null || true); do
            [[ " $2 " == *" $id "* ]] || { echo "$id"; return 0; }
        done
        sleep 0.2
    done
    return 1
}
window_size() { [ -n "$1" ] && xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'; }

start_karvelo() {
    wine "$target/karvelo.exe" &
    karvelo_pid=$!
    karvelo_window="$(new_window 'KarveloV1\.3' "")" || { echo "no window titled KarveloV1.3 appeared" >&2; return 1; }
}
end_karvelo() {
    xdotool windowactivate --sync "$karvelo_window" key Escape
    wait "$karvelo_pid"
    karvelo_pid=""
}

# karvelo-batch.exe importing a small file ten thousand times (a short name:
# the command line holds 32,767 characters) and reporting each into a pipe
# that is read no further than the first line: it runs until the pipe is read
# to its end.
printf '0||00000001||a.mpg||一||x||4||流行||国语||甲||0||0||0||0||0||0||0||0||0||0||0||0||0||0||0||0||高清||12||MV\r\n' |
    iconv -f UTF-8 -t GBK >"$work/a"
mkfifo "$work/report"
start_batch() {
    (cd "$work" && exec wine "$target/karvelo-batch.exe" $(printf 'a %.0s' $(seq 10000)) </dev/null >report 2>&1) &
    batch_pid=$!
    exec 7<"$work/report"
    read -r _ <&7 || fail "karvelo-batch.exe reported nothing"
}
end_batch() {
    cat <&7 >/dev/null
    exec 7<&-
    wait "$batch_pid" || fail "karvelo-batch.exe ended with status $?"
    batch_pid=""
}

# A script's way to run the uninstaller and wait for its status: in place
# (_?=), from a batch file, which hands the command line over as written.
printf '@"C:\\Program Files\\Karvelo\\uninstall.exe" /S _?=C:\\Program Files\\Karvelo\r\n@exit /b %%errorlevel%%\r\n' \
    >"$work/uninstall.bat"

# Setup and uninstall while HOLDER holds the installation: status 2, nothing changed.
unchanged_since() {  # BEFORE WHAT
    local after
    after="$(installation)"
    [ "$1" = "$after" ] && return 0
    diff <(echo "$1") <(echo "$after") >&2 || true
    fail "$2 changed the installation"
    return 1
}
refused_while() {
    local holder="$1" before status refused=1
    before="$(installation)"
    status=0
    wine "$setup" /S || status=$?
    [ "$status" = 2 ] || { fail "$holder: setup.exe /S ended with status $status, not 2"; refused=0; }
    unchanged_since "$before" "$holder: setup.exe /S" || refused=0
    status=0
    wine cmd /c "$(windows_path "$work/uninstall.bat")" || status=$?
    [ "$status" = 2 ] || { fail "$holder: uninstall.exe /S _?=... ended with status $status, not 2"; refused=0; }
    unchanged_since "$before" "$holder: uninstall.exe /S _?=..." || refused=0
    wine "$target/uninstall.exe" /S
    while [ -n "$(uninstaller_copies)" ]; do sleep 0.1; done
    unchanged_since "$before" "$holder: uninstall.exe /S" || refused=0
    [ "$refused" = 1 ] && echo "$holder: setup and uninstall refused (status 2), the installation unchanged"
    return 0
}

# Installed as the program folder is, and listed as the program says it is.
check_installed() {
    local expected installed
    expected="$(cd "$folder" && find . -type f | sort)"
    installed="$(cd "$target" && find . -type f ! -name uninstall.exe | sort)"
    if [ "$expected" != "$installed" ]; then
        fail "installed files differ from the program folder:"
        diff <(echo "$expected") <(echo "$installed") >&2 || true
    fi
    [ -f "$target/uninstall.exe" ] || fail "no uninstaller"
    [ -f "$link" ] || fail "no Start-menu entry"
    entry >"$work/entry.txt"
    python3 - "$work/entry.txt" "$target" <<'EOF' || failures=1
import os, sys
sys.path.insert(0, "tests/resources")
from check_version_resource import exe_resources, RT_VERSION

entry_text, target = sys.argv[1:3]
values = {}
for line in open(entry_text, encoding="utf-8"):
    if line.startswith('"') and "=" in line:
        name, value = line.rstrip("\n").split("=", 1)
        text = value[1:-1].replace("\\\\", "\\").replace('\\"', '"')
        values[name.strip('"')] = int(value[6:], 16) if value.startswith("dword:") else text
version = next(r[3] for r in exe_resources(f"{target}/karvelo.exe") if r[0] == RT_VERSION).decode("utf-16-le")
def version_string(key):
    return version.split(key + "\0", 1)[1].lstrip("\0").split("\0", 1)[0]
size = sum(os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(target)
           for name in names if name != "uninstall.exe")
expected = {
    "Publisher": version_string("CompanyName"),
    "DisplayVersion": version_string("ProductVersion"),
    "EstimatedSize": (size + 1023) // 1024,  # KiB
    "DisplayIcon": "C:\\Program Files\\Karvelo\\karvelo.exe,0",
}
wrong = [f"{name} is {values.get(name)!r}, not {value!r}" for name, value in expected.items() if values.get(name) != value]
for w in wrong:
    print(f"uninstall entry: {w}", file=sys.stderr)
sys.exit(1 if wrong else 0)
EOF
}

echo "-- a silent install"
rm -rf "$target"
wine "$setup" /S || fail "setup.exe /S ended with status $?"
wineserver -w
check_installed
echo "installed $(cd "$target" && find . -type f | wc -l) files, the Start-menu entry and the uninstall entry"
echo "$(entry | grep -E '^"(Publisher|DisplayVersion|EstimatedSize|DisplayIcon)"' | tr '\n' ' ')"

echo "-- while the program runs"
start_karvelo
refused_while "karvelo.exe running"
end_karvelo
start_batch
refused_while "karvelo-batch.exe running"
end_batch

echo "-- the installer's own window while Karvelo runs"
# The message box and the installer's first page share a title; the box is
# told apart by its size.
before="$(installation)"
start_karvelo
wine "$setup" &
setup_pid=$!
if box="$(new_window "$title" "")"; then
    box_size="$(window_size "$box")"
    import -window root "$screens/installer-karvelo-running.png"
    xdotool windowactivate --sync "$box" key Return  # Retry, Karvelo still running: asked again
    if again="$(new_window "$title" "$box")" && [ "$(window_size "$again")" = "$box_size" ]; then
        end_karvelo
        xdotool windowactivate --sync "$again" key Return  # Retry, Karvelo closed: the first page
        if page="$(new_window "$title" "$box $again")" && [ "$(window_size "$page")" != "$box_size" ]; then
            echo "a message box while Karvelo ran; Retry asked again, and went on once Karvelo was closed"
            xdotool windowactivate --sync "$page" key Escape
        else
            fail "Retry with Karvelo closed did not go on to the installer's first page"
        fi
    else
        fail "Retry with Karvelo still running did not ask again"
    fi
else
    fail "no message box of the installer's while Karvelo ran"
fi
if [ "$failures" != 0 ]; then kill "$setup_pid" 2>/dev/null || true; fi
wait "$setup_pid" || true  # cancelled on its first page
[ -n "$karvelo_pid" ] && end_karvelo
unchanged_since "$before" "the installer cancelled by hand" || true

echo "-- with nothing running"
wine "$setup" /S || fail "setup.exe /S over the installation ended with status $?"
wineserver -w
check_installed
wine "$target/uninstall.exe" /S
wineserver -w
if [ -e "$target" ] || [ -e "$link" ] || [ "$(entry)" != "no uninstall entry" ]; then
    fail "the uninstaller left:"
    find "$target" "$link" 2>/dev/null >&2 || true
    entry >&2
else
    echo "uninstalled: nothing left"
fi
exit "$failures"
