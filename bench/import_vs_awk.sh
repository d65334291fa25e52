#!/usr/bin/env bash
# Whole-process import of a large catalogue: karvelo-batch against awk
# splitting the same file at "||", side by side, median of several runs,
# with peak memory. Usage: bench/import_vs_awk.sh [SONGS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
songs="${1:-1000000}"
runs="${2:-5}"
[ -x build/bin/karvelo-batch ] || scripts/build >/dev/null
data="build/bench-data"
mkdir -p "$data"
file="$data/songs-$songs.txt"
[ -f "$file" ] || /usr/bin/python3 tools/make_catalogue.py "$songs" "$file"
cat "$file" >/dev/null  # both read from the page cache

measure() {  # prints "seconds peak-KiB" of the median run
    local name="$1"; shift
    local results=()
    for _ in $(seq "$runs"); do
        results+=("$( { /usr/bin/time -f '%e %M' "$@" >/dev/null; } 2>&1 | tail -n 1)")
    done
    printf '%s\n' "${results[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

size=$(stat -c %s "$file")
read -r karvelo_s karvelo_kb < <(measure karvelo build/bin/karvelo-batch "$file")
read -r awk_s awk_kb < <(measure awk awk -F'[|][|]' 'NF>2{n++} END{print n}' "$file")
printf 'file: %s (%d songs, %.1f MB), median of %d runs, %s\n' "$file" "$songs" "$(echo "$size/1000000" | bc -l)" "$runs" "$(nproc) cores"
printf '%-40s %8s %12s\n' "command" "seconds" "peak MB"
printf '%-40s %8s %12.1f\n' "karvelo-batch FILE" "$karvelo_s" "$(echo "$karvelo_kb/1024" | bc -l)"
printf '%-40s %8s %12.1f\n' "awk -F'[|][|]' 'NF>2{n++}...' FILE" "$awk_s" "$(echo "$awk_kb/1024" | bc -l)"
printf 'awk / karvelo-batch: %.2fx; peak memory / file size: %.2f\n' \
    "$(echo "$awk_s/$karvelo_s" | bc -l)" "$(echo "$karvelo_kb*1024/$size" | bc -l)"
