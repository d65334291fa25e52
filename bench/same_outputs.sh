#!/usr/bin/env bash
# Whether two builds write the same files, byte for byte: the codes, the
# workbook and the songbook of several catalogues (the sample, generated ones
# of 300 to 1,500,000 songs, two files appended, one of long and empty cells
# and bytes outside code page 936), and songbooks of other paper, columns,
# type, languages and index. Prints a line a case; exit status 1 on any
# difference.
#
# usage: bench/same_outputs.sh KARVELO_BATCH KARVELO_BATCH_BEFORE [KARVELO_BATCH_BEFORE_BOOK]
#   the workbooks and codes are compared with the second build's, the books
#   with the third's (the second's when it is not given: a build whose book
#   differs for another reason, as new pages, is named here)
set -uo pipefail
A="$(realpath "$1")"; BX="$(realpath "$2")"; BB="$(realpath "${3:-$2}")"
cd "$(dirname "$0")/.."
src="$PWD"
export SOURCE_DATE_EPOCH=1781654400 LC_ALL=C.UTF-8
data="$src/build/bench-data/same"
mkdir -p "$data"
W="$(mktemp -d)"
trap 'rm -rf "$W"' EXIT
cd "$data"
[ -f c13.txt ] || python3 "$src/tools/make_catalogue.py" 65535 c13.txt --seed 13
[ -f c936.txt ] || python3 "$src/tools/make_catalogue.py" 300 c936.txt --seed 936
[ -f c7.txt ] || python3 "$src/tools/make_catalogue.py" 300000 c7.txt --seed 7
[ -f c2m.txt ] || python3 "$src/tools/make_catalogue.py" 1500000 c2m.txt --seed 2
[ -f b1m.txt ] || python3 "$src/tools/make_catalogue.py" 1000000 b1m.txt
# long cells (cut past 32,767 characters), empty cells and odd bytes
[ -f odd.txt ] || python3 - <<'PY'
import random
r = random.Random(5)
lines = []
for i in range(5000):
    f = [str(i).zfill(8)] + ["" for _ in range(27)]
    f[3] = "".join(chr(0x4e00 + r.randrange(2000)) for _ in range(r.randrange(0, 30)))
    f[8] = r.choice(["周杰伦", "A-Lin", "", "陈奕迅/王菲", "Beyond"])
    f[7] = r.choice(["国语", "粤语", "英语", "日语", ""])
    f[6] = r.choice(["流行", "摇滚", ""])
    if i % 997 == 0: f[3] = "长" * 40000
    if i % 1231 == 0: f[2] = "x" * 70000
    line = "||".join(f).encode("gbk", "replace")
    if i % 13 == 0: line += b"\x81\x30\xfe"
    lines.append(line)
open("odd.txt", "wb").write(b"\r\n".join(lines) + b"\r\n")
PY
cp -f "$src/examples/songs-sample.txt" sample.txt
cp -f "$data"/*.txt "$W"/
cd "$W"
fail=0
# all NAME FILES...: codes, workbook and default songbook from the same run
all() {
  local name=$1; shift
  for side in a bx bb; do rm -rf $side-$name; mkdir -p $side-$name; done
  "$A"  --codes a-$name/c.txt  --xls a-$name/w.xls  --songbook a-$name/b.pdf "$@" > a-$name/out 2> a-$name/err; echo $? >> a-$name/out
  "$BX" --codes bx-$name/c.txt --xls bx-$name/w.xls "$@" > /dev/null 2>&1
  "$BB" --codes bb-$name/c.txt --xls bb-$name/w.xls --songbook bb-$name/b.pdf "$@" > bb-$name/out 2> bb-$name/err; echo $? >> bb-$name/out
  local r=""
  cmp -s a-$name/c.txt bx-$name/c.txt && r+=" codes:same" || { r+=" codes:DIFFER"; fail=1; }
  cmp -s a-$name/w.xls bx-$name/w.xls && r+=" xls:same" || { r+=" xls:DIFFER"; fail=1; }
  cmp -s a-$name/c.txt bb-$name/c.txt && cmp -s a-$name/w.xls bb-$name/w.xls || { r+=" (xls/codes differ from book-before)"; fail=1; }
  cmp -s a-$name/b.pdf bb-$name/b.pdf && r+=" book:same" || { r+=" book:DIFFER"; fail=1; }
  cmp -s <(sed "s#a-$name/##g" a-$name/out) <(sed "s#bb-$name/##g" bb-$name/out) && cmp -s <(sed "s#a-$name/##g" a-$name/err) <(sed "s#bb-$name/##g" bb-$name/err) && r+=" output:same" || { r+=" output:DIFFER"; fail=1; }
  printf '%-16s %s  (%s B xls, %s B pdf)\n' "$name" "$r" "$(stat -c %s a-$name/w.xls 2>/dev/null)" "$(stat -c %s a-$name/b.pdf 2>/dev/null)"
}
# book NAME OPTIONS... FILE: the songbook alone with options
book() {
  local name=$1; shift
  rm -f a-$name.pdf bb-$name.pdf
  "$A" --songbook a-$name.pdf "$@" > a-$name.out 2>&1; echo $? >> a-$name.out
  "$BB" --songbook bb-$name.pdf "$@" > bb-$name.out 2>&1; echo $? >> bb-$name.out
  local r=""
  cmp -s a-$name.pdf bb-$name.pdf && r+=" book:same" || { r+=" book:DIFFER"; fail=1; }
  cmp -s <(sed "s#a-$name##g" a-$name.out) <(sed "s#bb-$name##g" bb-$name.out) && r+=" output:same" || { r+=" output:DIFFER"; fail=1; }
  printf '%-16s %s  (%s B pdf)\n' "$name" "$r" "$(stat -c %s a-$name.pdf 2>/dev/null)"
}
all sample sample.txt
all seed936 c936.txt
all odd odd.txt
all seed13 c13.txt
all appended sample.txt c13.txt
all seed7-300k c7.txt
all 1m b1m.txt
all seed2-1.5m c2m.txt
book a5-compact --paper A5 --columns 3 --index compact --venue 星光KTV --binding-margin 8 c13.txt
book b5-12pt --paper B5 --columns 1 --font-size 12 --languages 英语,粤语 c13.txt
book a4-noindex --columns 3 --font-size 10.5 --no-index c936.txt
book a4-10.5-1m --font-size 10.5 --index compact b1m.txt
book odd-a5 --paper A5 --columns 1 odd.txt
[ "$fail" = 0 ] && echo "The two builds wrote the same files." || { echo "The builds wrote different files."; exit 1; }
