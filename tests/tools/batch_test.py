#!/usr/bin/env python3
"""karvelo-batch as a script sees it: exit status, standard output and error.

    batch_test.py [UNITTEST-ARGUMENT... --] [EMULATOR-WORD...] PROGRAM
"""
import os

import batch_tool as tool
from batch_tool import read, song


def run(*args):
    return tool.run(*args, text=True)


def codes_column(path):
    """The codes column of the workbook's first sheet, header included."""
    sheets = tool.workbook_rows(path)
    return sheets and [row[tool.columns.CODE] for row in sheets[0]]


class BatchToolTest(tool.TestFolder):
    def setUp(self):
        super().setUp()
        self.a = self.write("a.txt", song("00000001") + b"\r\n\r\n" + song("00000002"))
        self.b = self.write("b.txt", b"||\r\n" + song("00000003") + b"\r\n")
        self.empty = self.write("empty.txt", b"||\r\n")
        os.mkdir(self.path("folder"))

    def test_arguments(self):
        a, b = self.a, self.b
        missing_file = tool.reason("No such file or directory", "File not found")
        cases = [
            # name, args, status, stdout (None: not looked at), stderr contains ("": is empty)
            ("version", ["--version"], 0, "karvelo-batch 1.3.0.0\n", ""),
            ("help", ["--help"], 0, None, ""),
            ("two files append", [a, b], 0, f"{a}: 3 lines, 2 songs\n{b}: 2 lines, 1 songs\n", ""),
            ("no file", [], 1, "", "no song-search file given"),
            ("missing file", [self.path("nope.txt")], 1, "", "nope.txt: " + missing_file),
            ("folder", [self.path("folder")], 1, "", "folder: " + tool.reason("Is a directory", "Access denied")),
            ("unknown option", ["--frobnicate", a], 1, "", "unknown option --frobnicate"),
            ("option without file", [a, "--codes"], 1, "", "--codes needs a file name"),
        ]
        for name, args, status, out, err in cases:
            with self.subTest(name):
                r = run(*args)
                self.assertEqual(r.returncode, status)
                if out is not None:
                    self.assertEqual(r.stdout, out)
                if err:
                    self.assertIn(err, r.stderr)
                else:
                    self.assertEqual(r.stderr, "")

    def test_help_text(self):
        self.assertIn("Usage: karvelo-batch", run("--help").stdout)

    # Exports: the codes file byte for byte; the workbook read back by xlrd.
    def test_exports(self):
        codes, xls = self.path("codes.txt"), self.path("songs.xls")
        r = run("--codes", codes, "--xls", xls, self.a, self.b)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read(codes), b"00000001\r\n00000002\r\n00000003\r\n")
        self.assertEqual(codes_column(xls), ["歌曲编码", "00000001", "00000002", "00000003"])

    # An empty list writes no codes file.
    def test_empty_list(self):
        r = run("--codes", self.path("none.txt"), self.empty)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(tool.shown("导出失败，请检查搜歌文件是否为8位编码"), r.stderr)
        self.assertFalse(os.path.exists(self.path("none.txt")))

    def test_failed_writes(self):
        for option in ("--codes", "--xls"):
            with self.subTest(option + " to a folder"):
                r = run(option, self.path("folder"), self.a)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn("folder: " + tool.reason("Is a directory", "Access denied"), r.stderr)
        with self.subTest("--xls to a missing folder"):
            r = run("--xls", self.path("gone", "x.xls"), self.a)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn(tool.reason("No such file or directory", "Path not found"), r.stderr)

    # A failed workbook keeps neither the codes from being written nor leaves
    # temporary files.
    def test_codes_written_before_a_failed_workbook(self):
        codes = self.write("codes.txt", b"old\r\n")
        before = sorted(os.listdir(self.tmp))
        run("--codes", codes, "--xls", self.path("folder"), self.a)
        self.assertEqual(read(codes), b"00000001\r\n00000002\r\n")
        self.assertEqual(sorted(os.listdir(self.tmp)), before)

    # An empty file holds no line.
    def test_empty_file(self):
        blank = self.write("blank.txt", b"")
        r = run(blank)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, f"{blank}: 0 lines, 0 songs\n")

    # Each export runs on its own: a failed one names its file and keeps no
    # other from being written; the status is 1 if any failed.
    def test_each_export_on_its_own(self):
        cases = [
            # name, codes target, workbook target, song file, codes written, workbook codes column, failures named
            ("empty list: workbook still written", "c1.txt", "w1.xls", self.empty, None, ["歌曲编码"],
             ["empty.txt: 没有导入任何歌曲：这个文件里没有搜歌文件的歌曲行", "c1.txt: 导出失败，请检查搜歌文件是否为8位编码"]),
            ("codes to a folder: workbook still written", "folder", "w2.xls", self.a, None,
             ["歌曲编码", "00000001", "00000002"], ["folder: " + tool.reason("Is a directory", "Access denied")]),
            ("workbook to a folder: codes still written", "c3.txt", "folder", self.a, b"00000001\r\n00000002\r\n",
             None, ["folder: " + tool.reason("Is a directory", "Access denied")]),
            ("both fail", "folder", os.path.join("gone", "w4.xls"), self.a, None, None,
             ["folder: " + tool.reason("Is a directory", "Access denied"), "w4.xls: " + tool.reason("No such file or directory", "Path not found")]),
        ]
        for name, codes_to, xls_to, songs, codes_bytes, column, errors in cases:
            with self.subTest(name):
                codes_path, xls_path = self.path(codes_to), self.path(xls_to)
                r = run("--codes", codes_path, "--xls", xls_path, songs)
                self.assertEqual(r.returncode, 1)
                for error in errors:
                    self.assertIn(tool.shown(error), r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), len(errors), r.stderr)
                if codes_bytes is not None:
                    self.assertEqual(read(codes_path), codes_bytes)
                if column is not None:
                    self.assertEqual(codes_column(xls_path), column)

    # Both exports replace a file through a link: the link stays, the file it
    # leads to takes the new bytes and keeps its permissions. Links and
    # permission bits are the Unix build's matter: Windows' C++ library
    # follows no links (under Wine a Unix link is replaced by the new file).
    def test_writes_through_links(self):
        if tool.windows:
            self.skipTest("links and permission bits are the Unix build's matter")
        other = self.path("other")
        os.mkdir(other)
        pairs = (("codes.txt", "codes-link.txt"), ("songs.xls", "songs-link.xls"))
        for target, link in pairs:
            self.write(os.path.join("other", target), b"old")
            os.chmod(os.path.join(other, target), 0o600)
            os.symlink(os.path.join("other", target), self.path(link))
        r = run("--codes", self.path("codes-link.txt"), "--xls", self.path("songs-link.xls"), self.a)
        self.assertEqual(r.returncode, 0, r.stderr)
        for target, link in pairs:
            with self.subTest(link):
                self.assertTrue(os.path.islink(self.path(link)))
                self.assertEqual(os.stat(os.path.join(other, target)).st_mode & 0o7777, 0o600)
                self.assertNotEqual(read(os.path.join(other, target)), b"old")
        self.assertEqual(read(os.path.join(other, "codes.txt")), b"00000001\r\n00000002\r\n")
        self.assertEqual(codes_column(os.path.join(other, "songs.xls")), ["歌曲编码", "00000001", "00000002"])
        self.assertEqual([n for n in os.listdir(self.tmp) + os.listdir(other) if ".part-" in n], [])


if __name__ == "__main__":
    tool.main()
