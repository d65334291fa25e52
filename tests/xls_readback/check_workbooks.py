#!/usr/bin/python3
"""Reads the workbooks written by xls_readback_writer with independent readers
and checks every cell against what the case's songs must give.

    check_workbooks.py xlrd DIR       python3-xlrd: text cells, "@" format, sheets
    check_workbooks.py ssconvert DIR  Gnumeric: each sheet converted to CSV
"""
import csv
import os
import subprocess
import sys
import tempfile

HEADER = ["歌曲名字", "歌手名字", "歌曲语种", "歌曲类别", "音量衰减", "歌曲文件", "歌曲质量", "歌曲版本", "歌曲编码"]
SONGS_PER_SHEET = 65535
LANGUAGES = ["国语", "粤语", "英语", "闽南语"]
CATEGORIES = ["流行", "摇滚", "民歌", "儿歌", "戏曲"]


def generated_song(i):
    code = "%08d" % i
    return ["歌曲%d" % i, "歌手%d" % (i % 1000), LANGUAGES[i % 4], CATEGORIES[i % 5], str(i % 11 - 5),
            "D:\\songs\\%s.mpg" % code, "高清" if i % 2 else "标清", "原版" if i % 3 else "伴奏", code]


def generated(count):
    return [generated_song(i) for i in range(count)]


CASES = {
    "empty": lambda: [],
    "one_song": lambda: [["小幸运", "田馥甄", "国语", "流行", "-3", "D:\\songs\\00012345.mpg", "高清", "原版",
                          "00012345"]],
    "lookalikes": lambda: [["00012345", "-3", "=1+1", "", " 1 ", "1E5", "TRUE", "0.50", "'x"],
                           [""] * 9,
                           ["+86", "1/2", "#N/A", "3,000", "00", "-0", "1e-3", "$5", "50%"]],
    # Cells are cut at 32767 UTF-16 units.
    "long_cells": lambda: [["中" * 5000, "a" * 32767, "文" * 32767, "°×" * 100, "x", "", "", "", "1"]],
    # Invalid code page 936 sequences become U+FFFD; 0x80 is the euro sign.
    "bytes": lambda: [["A\ufffd", "\ufffd x", "\ufffd\x7f", "€", "价格€100", "°×", "", "", "€€"]],
    # 20000 pairs cut to 16383 rather than splitting the 16384th.
    "utf16": lambda: [["\U0001F3A4" * 16383, "a" + "\U00020000x" * 9000, "é" * 32767, "", "\U0001F600", "ß",
                       "Ω", "", "0"]],
    "full_sheet": lambda: generated(65535),
    "two_sheets": lambda: generated(65536),
    "seventy_thousand": lambda: generated(70000),
}


def expected_sheets(songs):
    """Each worksheet's rows, header first: 65535 songs per sheet, at least one sheet."""
    chunks = [songs[i:i + SONGS_PER_SHEET] for i in range(0, len(songs), SONGS_PER_SHEET)] or [[]]
    return [[HEADER] + chunk for chunk in chunks]


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, condition, message):
        if not condition and len(self.messages) < 50:
            self.messages.append(message)
        return condition


def check_xlrd(directory, failures):
    import xlrd
    for name, songs in CASES.items():
        path = os.path.join(directory, name + ".xls")
        book = xlrd.open_workbook(path, formatting_info=True)
        sheets = expected_sheets(songs())
        failures.check(book.nsheets == len(sheets), "%s: %d sheets, expected %d" % (name, book.nsheets, len(sheets)))
        failures.check(book.format_map[49].format_str == "@", "%s: format 49 is not @" % name)
        for index, rows in enumerate(sheets):
            if index >= book.nsheets:
                break
            sheet = book.sheet_by_index(index)
            where = "%s/%s" % (name, sheet.name)
            failures.check(sheet.name == "Sheet%d" % (index + 1), "%s: sheet name" % where)
            if not failures.check(sheet.nrows == len(rows) and sheet.ncols == 9,
                                  "%s: %dx%d, expected %dx9" % (where, sheet.nrows, sheet.ncols, len(rows))):
                continue
            for r, row in enumerate(rows):
                for c, text in enumerate(row):
                    cell = sheet.cell(r, c)
                    ok = cell.ctype == xlrd.XL_CELL_TEXT and cell.value == text
                    ok = ok and book.xf_list[cell.xf_index].format_key == 49
                    failures.check(ok, "%s: cell (%d,%d) is %r type %d xf %d, expected text %r" %
                                   (where, r, c, cell.value[:40] if isinstance(cell.value, str) else cell.value,
                                    cell.ctype, cell.xf_index, text[:40]))
        book.release_resources()


def check_ssconvert(directory, failures):
    with tempfile.TemporaryDirectory() as out:
        for name, songs in CASES.items():
            sheets = expected_sheets(songs())
            pattern = os.path.join(out, name + ".%n.csv")
            run = subprocess.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv",
                                  os.path.join(directory, name + ".xls"), pattern],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            if not failures.check(run.returncode == 0, "%s: ssconvert failed: %s" % (name, run.stderr)):
                continue
            produced = sorted(f for f in os.listdir(out) if f.startswith(name + "."))
            failures.check(len(produced) == len(sheets), "%s: %d CSV sheets, expected %d" %
                           (name, len(produced), len(sheets)))
            for index, rows in enumerate(sheets):
                path = os.path.join(out, "%s.%d.csv" % (name, index))
                if not failures.check(os.path.exists(path), "%s: no CSV for sheet %d" % (name, index)):
                    continue
                with open(path, newline="", encoding="utf-8") as f:
                    got = [row + [""] * (9 - len(row)) for row in csv.reader(f)]
                failures.check(len(got) == len(rows), "%s/%d: %d CSV rows, expected %d" %
                               (name, index, len(got), len(rows)))
                for r, (g, e) in enumerate(zip(got, rows)):
                    failures.check(g == e, "%s/%d row %d: %r, expected %r" %
                                   (name, index, r, [x[:40] for x in g], [x[:40] for x in e]))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("xlrd", "ssconvert"):
        print(__doc__)
        return 2
    failures = Failures()
    (check_xlrd if sys.argv[1] == "xlrd" else check_ssconvert)(sys.argv[2], failures)
    for message in failures.messages:
        print("FAIL", message)
    print("%s: %s" % (sys.argv[1], "ok" if not failures.messages else "%d+ failures" % len(failures.messages)))
    return 1 if failures.messages else 0


if __name__ == "__main__":
    sys.exit(main())
