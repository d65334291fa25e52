#!/usr/bin/env bash
# Whole-process import of a large catalogue: karvelo-batch against awk
# splitting the same file at "||", run in turn (karvelo, awk, karvelo, ...)
# so that both meet the machine in the same state; prints every pair's ratio,
# the smallest one and the medians, with peak memory.
# Usage: bench/import_vs_awk.sh [SONGS] [RUNS]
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

# Each run is timed from its start to its end by the clock of the process
# that starts it.
/usr/bin/python3 - "$file" "$runs" <<'PY'
import os, statistics, subprocess, sys, time

file, runs = sys.argv[1], int(sys.argv[2])
commands = {
    "karvelo": ["build/bin/karvelo-batch", file],
    "awk": ["awk", "-F[|][|]", "NF>2{n++} END{print n}", file],
}

def run(command):
    # /usr/bin/time reports the peak of the command alone (a child's own
    # account would count this interpreter's memory from before the exec).
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *command], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed: {done.stderr}")
    return seconds, int(done.stderr.split()[-1]) / 1024

size = os.path.getsize(file)
load = open("/proc/loadavg").read().split()[:3]
print(f"file: {file} ({size / 1e6:.1f} MB), {runs} pairs of runs, {os.cpu_count()} cores, load average {' '.join(load)}")
print(f"{'pair':<6} {'karvelo s':>10} {'awk s':>10} {'awk/karvelo':>12}")
results = {name: [] for name in commands}
for i in range(1, runs + 1):
    pair = {name: run(command) for name, command in commands.items()}
    for name in commands:
        results[name].append(pair[name])
    print(f"{i:<6} {pair['karvelo'][0]:>10.3f} {pair['awk'][0]:>10.3f} {pair['awk'][0] / pair['karvelo'][0]:>11.2f}x")
ratios = [a[0] / k[0] for k, a in zip(results["karvelo"], results["awk"])]
k_time = statistics.median(t for t, _ in results["karvelo"])
a_time = statistics.median(t for t, _ in results["awk"])
k_peak = max(m for _, m in results["karvelo"])
a_peak = max(m for _, m in results["awk"])
print(f"medians: karvelo-batch FILE {k_time:.3f} s, {k_peak:.1f} MiB peak; "
      f"awk -F'[|][|]' 'NF>2{{n++}}...' FILE {a_time:.3f} s, {a_peak:.1f} MiB peak")
print(f"awk / karvelo-batch: smallest {min(ratios):.2f}x, median {statistics.median(ratios):.2f}x; "
      f"karvelo peak memory / file size: {k_peak * 1048576 / size:.2f}")
PY
