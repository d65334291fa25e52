#!/usr/bin/env bash
# Whole-process detail export of a full sheet (65,535 songs by default):
# karvelo-batch --xls against Debian's python3-xlwt doing the same job, side
# by side, median of several runs, with peak memory.
# Usage: bench/xls_vs_xlwt.sh [SONGS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
songs="${1:-65535}"
runs="${2:-5}"
if ! /usr/bin/python3 -c 'import xlwt' 2>/dev/null; then
    [ "$(id -u)" -eq 0 ] || { echo "python3-xlwt is missing: run as root to install it" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3-xlwt >/dev/null
fi
[ -x build/bin/karvelo-batch ] || scripts/build >/dev/null
data="build/bench-data"
mkdir -p "$data"
file="$data/songs-$songs.txt"
[ -f "$file" ] || /usr/bin/python3 tools/make_catalogue.py "$songs" "$file"
cat "$file" >/dev/null

measure() {  # prints "seconds peak-KiB" of the median run
    local results=()
    for _ in $(seq "$runs"); do
        results+=("$( { /usr/bin/time -f '%e %M' "$@" >/dev/null; } 2>&1 | tail -n 1)")
    done
    printf '%s\n' "${results[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

read -r k_s k_kb < <(measure build/bin/karvelo-batch --xls "$data/karvelo.xls" "$file")
read -r x_s x_kb < <(measure /usr/bin/python3 bench/xlwt_export.py "$file" "$data/xlwt.xls")
printf 'file: %s (%d songs), median of %d runs, %s cores\n' "$file" "$songs" "$runs" "$(nproc)"
printf '%-36s %8s %10s\n' "command" "seconds" "peak MB"
printf '%-36s %8s %10.1f\n' "karvelo-batch --xls" "$k_s" "$(echo "$k_kb/1024" | bc -l)"
printf '%-36s %8s %10.1f\n' "python3-xlwt (bench/xlwt_export.py)" "$x_s" "$(echo "$x_kb/1024" | bc -l)"
printf 'xlwt / karvelo-batch: %.1fx\n' "$(echo "$x_s/$k_s" | bc -l)"
