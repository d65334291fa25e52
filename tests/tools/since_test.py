#!/usr/bin/env python3
"""karvelo-batch --since OLDFILE: the comparison's line on standard output,
each export holding the new songs only (the codes byte for byte, the
workbook's sheets read back by xlrd and Gnumeric, the book by pdftotext and
qpdf), and the previous files and targets that are refused with nothing
written.

    since_test.py [UNITTEST-ARGUMENT... --] [EMULATOR-WORD...] PROGRAM
"""
import csv
import os
import shutil
import subprocess
import tempfile

import batch_tool as tool
from batch_tool import read

C = tool.columns
HEADER = C.HEADER


def song(code, name="n", singer="s", language="国语"):
    """A song line (GBK) whose other cells are "x" and volume "0"."""
    cells = {C.CODE: code, C.NAME: name, C.SINGER: singer, C.LANGUAGE: language, C.VOLUME: "0", C.FILE: "f.mpg"}
    return "||".join(C.line_fields(cells, "x")).encode("gbk")


def cells(code, name="n", singer="s", language="国语"):
    """The workbook row of song(...)."""
    row = ["x"] * len(HEADER)
    row[C.CODE], row[C.NAME], row[C.SINGER], row[C.LANGUAGE], row[C.VOLUME], row[C.FILE] = \
        code, name, singer, language, "0", "f.mpg"
    return row


def lines(*songs, end=b"\r\n"):
    return b"".join(s + end for s in songs)


NOW = lines(song("00000001", "月亮代表我的心"), song("00000002", "海阔天空", "Beyond", "粤语"),
            song("00000003", "后来"), song("00000003", "后来（另一版）"), song("00000004", "新的歌"))
BEFORE = lines(song("00000001", "月亮代表我的心"), song("00000002", "海阔天空", "黄家驹", "粤语"),
               song("00000009", "下架的歌"))


def run(*args):
    return tool.run(*args, text=True)


def gnumeric_sheets(path):
    """Every sheet of the workbook as Gnumeric's ssconvert reads it: name -> rows."""
    if not shutil.which("ssconvert"):
        return None
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["ssconvert", "-S", "-T", "Gnumeric_stf:stf_csv", path, os.path.join(out, "%s.csv")],
                       check=True, capture_output=True)
        sheets = {}
        for name in os.listdir(out):
            with open(os.path.join(out, name), encoding="utf-8", newline="") as f:
                sheets[name[:-len(".csv")]] = list(csv.reader(f))
        return sheets


class SinceTest(tool.TestFolder):
    def setUp(self):
        super().setUp()
        self.now = self.write("now.txt", NOW)
        self.before = self.write("before.txt", BEFORE)

    def since(self, previous_bytes, *exports, songs=None):
        previous = self.write("previous.txt", previous_bytes)
        r = run("--since", previous, *exports, *(songs or [self.now]))
        self.assertEqual(read(previous), previous_bytes)  # only read
        return r

    # One table of comparisons: the line printed and the new codes written.
    def test_comparisons(self):
        codes_before = b"00000001\r\n00000009\r\n"
        cases = [
            # name, previous file, new, removed, changed, repeated, the new codes file
            ("a catalogue", BEFORE, 3, 1, 1, 1, b"00000003\r\n00000003\r\n00000004\r\n"),
            ("a code file", codes_before, 4, 1, 0, 1, b"00000002\r\n00000003\r\n00000003\r\n00000004\r\n"),
            ("UTF-8", BEFORE.decode("gbk").encode("utf-8"), 3, 1, 1, 1, None),
            ("UTF-8 with a byte order mark", b"\xef\xbb\xbf" + BEFORE.decode("gbk").encode("utf-8"), 3, 1, 1, 1,
             None),
            ("LF line ends", BEFORE.replace(b"\r\n", b"\n"), 3, 1, 1, 1, None),
            ("the same catalogue", NOW, 0, 0, 0, 1, None),
        ]
        for name, previous, new, removed, changed, repeated, written in cases:
            with self.subTest(name):
                target = self.path("new.txt")
                if os.path.exists(target):
                    os.remove(target)
                r = self.since(previous, "--codes", target)
                self.assertIn(f"since {self.path('previous.txt')}: {new} new, {removed} removed, {changed} changed, "
                              f"{repeated} codes repeated\n", r.stdout)
                if new == 0:
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(tool.shown("new.txt: 没有新歌"), r.stderr)
                    self.assertFalse(os.path.exists(target))
                else:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(r.stderr, "")
                    if written is not None:
                        self.assertEqual(read(target), written)

    def test_empty_list(self):
        empty = self.write("empty.txt", b"||\r\n")
        r = self.since(BEFORE, "--codes", self.path("new.txt"), songs=[empty])
        self.assertIn(": 0 new, 3 removed, 0 changed, 0 codes repeated\n", r.stdout)
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(self.path("new.txt")))

    # The workbook: 新歌 as the detail export, then 下架, 变更 and 编码重复,
    # by xlrd and by Gnumeric alike.
    def test_workbook(self):
        xls = self.path("new.xls")
        r = self.since(BEFORE, "--xls", xls)
        self.assertEqual(r.returncode, 0, r.stderr)
        expected = {
            "新歌": [HEADER, cells("00000003", "后来"), cells("00000003", "后来（另一版）"), cells("00000004", "新的歌")],
            "下架": [HEADER, cells("00000009", "下架的歌")],
            "变更": [["歌曲编码", "歌曲名字", "变更的列", "原来", "现在"], ["00000002", "海阔天空", "歌手名字", "黄家驹", "Beyond"]],
            "编码重复": [["列表中的行"] + HEADER, ["3"] + cells("00000003", "后来"),
                         ["4"] + cells("00000003", "后来（另一版）")],
        }
        self.assertEqual(tool.workbook_rows(xls), list(expected.values()))
        names = subprocess.run(["/usr/bin/python3", "-c", "import sys, xlrd; print([s.name for s in "
                                "xlrd.open_workbook(sys.argv[1]).sheets()])", xls],
                               capture_output=True, text=True).stdout.strip()
        self.assertEqual(names, str(list(expected)))
        gnumeric = gnumeric_sheets(xls)
        if gnumeric is not None:
            self.assertEqual(gnumeric, expected)

    # A sheet of its own name goes on as "新歌 (2)" past 65,535 rows.
    def test_sheets_past_65535_rows(self):
        many = self.write("many.txt", lines(*(song("%08d" % i) for i in range(70000))))
        xls = self.path("new.xls")
        r = self.since(b"99999999\r\n", "--xls", xls, songs=[many])
        self.assertEqual(r.returncode, 0, r.stderr)
        script = ("import sys, xlrd; print([(s.name, s.nrows, s.cell_value(s.nrows - 1, s.ncols - 1)) for s in "
                  "xlrd.open_workbook(sys.argv[1]).sheets()])")
        sheets = subprocess.run(["/usr/bin/python3", "-c", script, xls], capture_output=True, text=True).stdout
        self.assertEqual(sheets.strip(), str([("新歌", 65536, "00065534"), ("新歌 (2)", 4466, "00069999"),
                                              ("下架", 2, "99999999"), ("变更", 1, "现在"),
                                              ("编码重复", 1, "歌曲编码")]))

    # A cell of 10 MB: compared, and cut in the workbook with the cell named by its sheet.
    def test_long_cell(self):
        long_now = self.write("long.txt", NOW + lines(song("00000005", "长" * 5000000)))
        long_before = BEFORE + lines(song("00000005", "长" * 4999999 + "短"))
        xls = self.path("new.xls")
        r = self.since(long_before, "--xls", xls, songs=[long_now])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(": 3 new, 1 removed, 2 changed, 1 codes repeated\n", r.stdout)
        self.assertIn(tool.shown("new.xls: cell 变更!D3 (歌曲名字) cut to 32767 of its 5000000 characters"), r.stderr)
        self.assertIn(tool.shown("new.xls: cell 变更!E3 (歌曲名字) cut to 32767 of its 5000000 characters"), r.stderr)

    def test_workbook_of_a_code_file(self):
        xls = self.path("new.xls")
        r = self.since(b"00000001\r\n00000009\r\n", "--xls", xls)
        self.assertEqual(r.returncode, 0, r.stderr)
        sheets = tool.workbook_rows(xls)
        self.assertEqual(sheets[1], [["歌曲编码"], ["00000009"]])  # codes alone
        self.assertEqual(sheets[2], [["歌曲编码", "歌曲名字", "变更的列", "原来", "现在"]])  # nothing to compare

    # The book: titled 新歌速递, the date and the count of new songs on its
    # first page, the new songs alone in it.
    def test_songbook(self):
        pdf = self.path("new.pdf")
        env_date = "1765584000"  # 2025-12-13, UTC
        previous = self.write("previous.txt", BEFORE)
        r = tool.subprocess.run([*tool.batch, "--since", previous, "--songbook", pdf, self.now],
                                capture_output=True, text=True, env={**os.environ, "SOURCE_DATE_EPOCH": env_date})
        self.assertEqual(r.returncode, 0, r.stderr)
        if shutil.which("qpdf"):
            self.assertEqual(subprocess.run(["qpdf", "--check", pdf], capture_output=True).returncode, 0)
        if shutil.which("pdftotext"):
            text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout
            first = text.split("\f")[0]
            for words in ("新歌速递", "2025年12月13日", "共 3 首新歌", "国语（3 首）"):
                self.assertIn(words, first)
            self.assertIn("新的歌", text)
            self.assertNotIn("海阔天空", text)
            self.assertNotIn("月亮代表我的心", text)
            info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
            self.assertIn("新歌速递", info)

    # The book's options as for the full book: a language chosen that has no
    # new song is left out; a book of none of its languages is not written;
    # a language the list lacks is refused before anything is written.
    def test_songbook_options(self):
        previous = self.write("previous.txt", BEFORE)
        pdf, codes = self.path("new.pdf"), self.path("codes.txt")
        cases = [
            # options, exit status, words on standard error, the book's page size
            (["--paper", "A5", "--index", "compact", "--languages", "粤语,国语"], 0, "", "419.53 x 595.28"),
            (["--languages", "粤语"], 1, "所选的语种里没有歌曲", None),
            (["--languages", "国语,法语"], 1, "列表里没有语种“法语”", None),
        ]
        for options, status, words, size in cases:
            with self.subTest(options):
                for path in (pdf, codes):
                    if os.path.exists(path):
                        os.remove(path)
                r = run("--since", previous, "--songbook", pdf, *options, self.now)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(tool.shown(words), r.stderr)
                self.assertEqual(os.path.exists(pdf), size is not None)
                if size and shutil.which("pdfinfo"):
                    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
                    self.assertIn(size, info)
                    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
                    self.assertIn("国语（3 首）", text)
                    self.assertNotIn("粤语", text)
        r = run("--since", previous, "--codes", codes, "--songbook", pdf, "--languages", "法语", self.now)
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(codes))

    # Refused before anything is written: every export's file stays away.
    def test_refused(self):
        missing = tool.reason("No such file or directory", "File not found")
        nope, previous = self.path("nope.txt"), self.path("p.txt")
        cases = [
            # name, the previous file's bytes, the arguments before the exports, standard error holds
            ("a missing previous file", None, ["--since", nope], "nope.txt: " + missing),
            ("an empty previous file", b"", ["--since", previous], "这个文件既不是搜歌文件，也不是导出的编码文件"),
            ("a workbook", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\x00\x00\r\n", ["--since", previous],
             "这个文件既不是搜歌文件，也不是导出的编码文件"),
            ("the previous file as a target", BEFORE, ["--since", previous, "--xls", previous],
             "--xls and --since name the same file"),
            ("a SONGFILE as the previous file", None, ["--since", self.now], "不能和它自己对比"),
            ("--since twice", BEFORE, ["--since", previous, "--since", previous], "--since given twice"),
        ]
        for name, previous_bytes, args, words in cases:
            with self.subTest(name):
                if previous_bytes is not None:
                    self.write("p.txt", previous_bytes)
                r = run(*args, "--codes", self.path("c.txt"), "--songbook", self.path("b.pdf"), self.now)
                self.assertEqual(r.returncode, 1)
                self.assertIn(tool.shown(words), r.stderr)
                self.assertFalse(os.path.exists(self.path("c.txt")))
                self.assertFalse(os.path.exists(self.path("b.pdf")))
                if previous_bytes is not None:
                    self.assertEqual(read(previous), previous_bytes)
                self.assertEqual(read(self.now), NOW)

    def test_option_without_file(self):
        r = run(self.now, "--since")
        self.assertEqual(r.returncode, 1)
        self.assertIn("--since needs a file name", r.stderr)


if __name__ == "__main__":
    tool.main()
