#!/usr/bin/env python3
"""Bad input and failing targets, as karvelo-batch meets them: what it says,
its exit status, and what stays intact. Mounting the small or read-only
file systems needs root; those cases are skipped without it. The 300 MB file
is a class of its own (LargeFileTest), so that a run can leave it out.

    bad_input_test.py [UNITTEST-ARGUMENT... --] [EMULATOR-WORD...] PROGRAM
"""
import contextlib
import os
import subprocess
import tempfile
import unittest

import batch_tool as tool
from batch_tool import run, song


@contextlib.contextmanager
def small_filesystem(size, read_only=False):
    """A tmpfs of `size` bytes holding a file "old", optionally read-only;
    None when it cannot be mounted."""
    path = tempfile.mkdtemp()
    mounted = os.geteuid() == 0 and subprocess.run(
        ["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", path], capture_output=True).returncode == 0
    try:
        if mounted:
            with open(os.path.join(path, "old"), "wb") as f:
                f.write(b"old content")
            if read_only:
                mounted = subprocess.run(["mount", "-o", "remount,ro", path], capture_output=True).returncode == 0
        yield path if mounted else None
    finally:
        if mounted or os.path.ismount(path):
            subprocess.run(["umount", path], capture_output=True)
        os.rmdir(path)


class TestFolder(unittest.TestCase):
    """A temporary folder of the test's own."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.tmp = folder.name

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


class BadInputTest(TestFolder):
    # A file that opens but cannot be read.
    def test_unreadable_file(self):
        if tool.windows or not os.path.exists("/proc/self/mem"):
            self.skipTest("needs Linux's /proc/self/mem, a file that opens but cannot be read")
        r = run("/proc/self/mem")
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"/proc/self/mem: Input/output error", r.stderr)

    # A zero byte ends the text.
    def test_zero_byte_in_the_middle(self):
        nul = self.write("zero-byte.txt", song(b"1") + b"\r\n" + song(b"2") + b"\0\r\n" + song(b"3") + b"\r\n")
        r = run(nul)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, f"{nul}: 2 lines, 2 songs\n".encode())

    # Invalid GBK is kept byte for byte in the codes and shown as U+FFFD in the workbook.
    def test_invalid_gbk(self):
        bad = self.write("bad.txt", song(b"\x81\x30\xff\x80", b"\xfe\x30"))
        codes, xls = os.path.join(self.tmp, "bad-codes.txt"), os.path.join(self.tmp, "bad.xls")
        r = run("--codes", codes, "--xls", xls, bad)
        self.assertEqual(r.returncode, 0, r.stderr)
        with self.subTest("codes"):
            self.assertEqual(read(codes), b"\x81\x30\xff\x80\r\n")
        with self.subTest("workbook"):
            sheets = tool.workbook_rows(xls)
            self.assertIsNotNone(sheets)
            self.assertEqual(sheets[0][1][0], "\ufffd0")
            self.assertEqual(sheets[0][1][8], "\ufffd0\uf8f5\u20ac")

    # A 10 MB line: imported whole; the workbook cell is cut at 32,767 characters.
    def test_ten_megabyte_line(self):
        long_line = self.write("long.txt", song(name=b"a" * 10_000_000))
        xls = os.path.join(self.tmp, "long.xls")
        r = run("--xls", xls, long_line)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"1 lines, 1 songs", r.stdout)
        sheets = tool.workbook_rows(xls)
        self.assertIsNotNone(sheets)
        self.assertEqual(len(sheets[0][1][0]), 32767)
        self.assertEqual(r.stderr.decode().splitlines(),
                         [f"karvelo-batch: {xls}: cell Sheet1!A2 (歌曲名字) cut to 32767 of its 10000000 characters"])

    # Many cut cells: the first ten named by sheet and cell, then a count;
    # the format's cut is no failure.
    def test_many_cut_cells(self):
        short = [song(b"%08d" % i) for i in range(65535)]
        long = [song(b"%08d" % i, "中".encode("gbk") * (40000 + i)) for i in range(12)]
        many = self.write("many-long.txt", b"\r\n".join(short + long))
        xls = os.path.join(self.tmp, "many-long.xls")
        r = run("--xls", xls, many)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines(), [f"{many}: 65547 lines, 65547 songs"])
        self.assertEqual(r.stderr.decode().splitlines(),
                         [f"karvelo-batch: {xls}: cell Sheet2!A{2 + i} (歌曲名字) cut to 32767 of its {40000 + i} characters"
                          for i in range(10)] + [f"karvelo-batch: {xls}: 2 more cells cut to 32767 characters"])

    # A line of a million fields: fields past 27 are never looked at.
    def test_a_million_fields(self):
        wide = self.write("wide.txt", song(extra_fields=1_000_000) + b"\r\n" + song(b"2"))
        r = run(wide)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"2 lines, 2 songs", r.stdout)

    # Full and read-only targets: exit 1 with the system's reason, the old
    # file intact, no temporary file left.
    def test_full_and_read_only_targets(self):
        many = self.write("many.txt", b"\r\n".join(song(b"%08d" % i, "歌曲名字".encode("gbk") * 3)
                                                    for i in range(20000)))
        # Windows' own words under Wine, which tells no read-only file system
        # from a folder one may not write to.
        reasons = ((False, b"Disk full"), (True, b"Permission denied")) if tool.windows else \
            ((False, b"No space left on device"), (True, b"Read-only file system"))
        for read_only, reason in reasons:
            with small_filesystem(64 * 1024, read_only) as target:
                for option in ("--codes", "--xls"):
                    with self.subTest(f"{'read-only' if read_only else 'full'} target {option}"):
                        if target is None:
                            self.skipTest("cannot mount a small file system here (needs root)")
                        r = run(option, os.path.join(target, "old"), many)
                        self.assertEqual(r.returncode, 1, r.stderr)
                        self.assertIn(reason, r.stderr)
                        self.assertEqual(read(os.path.join(target, "old")), b"old content")
                        self.assertEqual(os.listdir(target), ["old"])

    # A folder the user may not add to: a file there that the user may write
    # is written in place, keeping its permissions; one the user may not
    # write keeps its old bytes. Root passes every permission check, so as
    # root the tool runs under an unprivileged id.
    def test_locked_folder(self):
        if tool.windows:
            self.skipTest("Unix users and permissions; Wine runs only as its prefix's owner")
        as_user = []
        if os.geteuid() == 0:
            as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
            if subprocess.run(as_user + ["true"], capture_output=True).returncode != 0:
                self.skipTest("cannot run as an unprivileged user")
        shared = tempfile.mkdtemp()
        locked = os.path.join(shared, "locked")
        try:
            os.chmod(shared, 0o755)
            songs = os.path.join(shared, "songs.txt")
            with open(songs, "wb") as f:
                f.write(song(b"00000001") + b"\r\n" + song(b"00000002"))
            os.chmod(songs, 0o644)
            os.mkdir(locked)
            rows = [(option, mode) for option in ("--codes", "--xls") for mode in (0o666, 0o444)]
            for option, mode in rows:
                with open(os.path.join(locked, f"{option[2:]}-{mode:o}"), "wb") as f:
                    f.write(b"old content")
                os.chmod(os.path.join(locked, f"{option[2:]}-{mode:o}"), mode)
            os.chmod(locked, 0o555)
            for option, mode in rows:
                with self.subTest(f"locked folder {option} to a {mode:o} file"):
                    target = os.path.join(locked, f"{option[2:]}-{mode:o}")
                    r = run(option, target, songs, prefix=as_user)
                    content = read(target)
                    if mode & 0o002:
                        self.assertEqual(r.returncode, 0, r.stderr)
                        self.assertTrue(content.startswith(b"00000001\r\n" if option == "--codes" else b"\xd0\xcf"),
                                        content[:16])
                        self.assertEqual(os.stat(target).st_mode & 0o7777, mode)
                    else:
                        self.assertEqual(r.returncode, 1, r.stderr)
                        self.assertIn(b"Permission denied", r.stderr)
                        self.assertEqual(content, b"old content")
            self.assertEqual(sorted(os.listdir(locked)), sorted(f"{option[2:]}-{mode:o}" for option, mode in rows))
        finally:
            if os.path.isdir(locked):
                os.chmod(locked, 0o755)
            subprocess.run(["rm", "-rf", shared])


class LargeFileTest(TestFolder):
    # A 300 MB file is read piece by piece.
    def test_300_megabyte_file(self):
        line = song(b"00000001", "歌曲名字".encode("gbk") * 10) + b"\r\n"
        count = 300_000_000 // len(line) + 1
        big = self.write("big.txt", line * count)
        r = run(big)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, f"{big}: {count} lines, {count} songs\n".encode())


if __name__ == "__main__":
    tool.main()
