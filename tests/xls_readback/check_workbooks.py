#!/usr/bin/python3
"""Reads the workbooks written by xls_readback_writer with independent readers
and checks every cell against what the case's songs must give.

    check_workbooks.py xlrd DIR [UNITTEST-ARGUMENT...]       python3-xlrd: text cells, "@" format, sheets
    check_workbooks.py ssconvert DIR [UNITTEST-ARGUMENT...]  Gnumeric: each sheet converted to CSV
"""
import csv
import os
import subprocess
import sys
import unittest

_top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path[:0] = [os.path.join(_top, "tools"), os.path.join(_top, "tests", "support")]
from scratch_folder import TestFolder
from song_columns import HEADER  # the header row of every sheet

COLUMNS = len(HEADER)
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
                           [""] * COLUMNS,
                           ["+86", "1/2", "#N/A", "3,000", "00", "-0", "1e-3", "$5", "50%"]],
    # Cells are cut at 32767 UTF-16 units.
    "long_cells": lambda: [["中" * 5000, "a" * 32767, "文" * 32767, "°×" * 100, "x", "", "", "", "1"]],
    # Invalid code page 936 sequences become U+FFFD; 0x80 is the euro sign.
    "bytes": lambda: [["A\ufffd", "\ufffd x", "\ufffd\x7f", "€", "价格€100", "°×", "", "", "€€"]],
    # 20000 pairs cut to 16383 rather than splitting the 16384th.
    "utf16": lambda: [["\U0001F3A4" * 16383, "a" + "\U00020000x" * 9000, "é" * 32767, "", "\U0001F600", "ß",
                       "Ω", "", "0"]],
    # Read from a UTF-8 catalogue: characters beyond code page 936 as themselves.
    "converted": lambda: [["\U00020000\U0001F3A4歌", "Beyoncé", "한국어", "カラオケ", "-3", "\u0f00\u00ad", "€",
                           "\ufffd", "00012345"]],
    "full_sheet": lambda: generated(65535),
    "two_sheets": lambda: generated(65536),
    "seventy_thousand": lambda: generated(70000),
}


def expected_sheets(songs):
    """Each worksheet's rows, header first: 65535 songs per sheet, at least one sheet."""
    chunks = [songs[i:i + SONGS_PER_SHEET] for i in range(0, len(songs), SONGS_PER_SHEET)] or [[]]
    return [[HEADER] + chunk for chunk in chunks]


def text_cell(book, cell):
    """A text cell formatted "@" as its text; anything else described."""
    import xlrd
    if cell.ctype == xlrd.XL_CELL_TEXT and book.xf_list[cell.xf_index].format_key == 49:
        return cell.value
    value = cell.value[:40] if isinstance(cell.value, str) else cell.value
    return "<%r of type %d, xf %d>" % (value, cell.ctype, cell.xf_index)


def short(rows):
    """Rows with each cell cut to 40 characters, for readable failures."""
    return [[text[:40] for text in row] for row in rows]


class XlrdTest(unittest.TestCase):
    """python3-xlrd: text cells, "@" format, sheets."""

    def test_workbooks(self):
        import xlrd
        for name, songs in CASES.items():
            with self.subTest(name):
                book = xlrd.open_workbook(os.path.join(directory, name + ".xls"), formatting_info=True)
                try:
                    self.check_book(name, book, expected_sheets(songs()))
                finally:
                    book.release_resources()

    def check_book(self, name, book, sheets):
        """Every sheet and cell of one case's workbook."""
        with self.subTest(name, check="sheets"):
            self.assertEqual(book.nsheets, len(sheets))
        with self.subTest(name, check="format 49"):
            self.assertEqual(book.format_map[49].format_str, "@")
        for index, rows in enumerate(sheets[:book.nsheets]):
            sheet = book.sheet_by_index(index)
            with self.subTest(name, sheet=sheet.name):
                self.assertEqual(sheet.name, "Sheet%d" % (index + 1))
                self.assertEqual((sheet.nrows, sheet.ncols), (len(rows), COLUMNS))
                got = [[text_cell(book, sheet.cell(r, c)) for c in range(COLUMNS)] for r in range(sheet.nrows)]
                if got != rows:
                    self.assertEqual(short(got), short(rows))
                    self.fail("cells differ beyond their first 40 characters")


class SsconvertTest(TestFolder):
    """Gnumeric: each sheet converted to CSV, in the test's folder."""

    def test_workbooks(self):
        for name, songs in CASES.items():
            with self.subTest(name):
                sheets = expected_sheets(songs())
                pattern = self.path(name + ".%n.csv")
                run = subprocess.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv",
                                      os.path.join(directory, name + ".xls"), pattern],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.assertEqual(run.returncode, 0, "ssconvert failed: %s" % run.stderr)
                produced = sorted(f for f in os.listdir(self.tmp) if f.startswith(name + "."))
                with self.subTest(name, check="sheets"):
                    self.assertEqual(len(produced), len(sheets))
                for index, rows in enumerate(sheets):
                    with self.subTest(name, sheet=index):
                        path = self.path("%s.%d.csv" % (name, index))
                        self.assertTrue(os.path.exists(path), "no CSV for sheet %d" % index)
                        with open(path, newline="", encoding="utf-8") as f:
                            got = [row + [""] * (COLUMNS - len(row)) for row in csv.reader(f)]
                        if got != rows:
                            self.assertEqual(short(got), short(rows))
                            self.fail("cells differ beyond their first 40 characters")


READERS = {"xlrd": XlrdTest, "ssconvert": SsconvertTest}
directory = None


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in READERS:
        sys.exit(__doc__)
    directory = sys.argv[2]
    unittest.main(argv=[sys.argv[0], READERS[sys.argv[1]].__name__, *sys.argv[3:]], verbosity=2)
