#!/usr/bin/env python3
"""Bad input and failing targets, as karvelo-batch meets them: what it says,
its exit status, and what stays intact. Mounting the small or read-only
file systems needs root; those cases are skipped without it. The 300 MB file
is a class of its own (LargeFileTest), so that a run can leave it out.

    bad_input_test.py [UNITTEST-ARGUMENT... --] [EMULATOR-WORD...] PROGRAM
"""
import contextlib
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import threading

import batch_tool as tool
from batch_tool import TestFolder, columns, read, run, song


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


class PipeReader:
    """Reads a named pipe from before a run until after it: held open, the
    pipe has a reader when the tool opens it, and is read while written."""

    def __init__(self, path, leaves=False):
        self.leaves = leaves  # gone after the first bytes
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        os.set_blocking(self.fd, True)
        self.over = threading.Event()
        self.data = b""
        self.thread = threading.Thread(target=self._read)
        self.thread.start()

    def _read(self):
        done = False
        while True:
            piece = os.read(self.fd, 65536)
            if piece:
                self.data += piece
                if self.leaves:
                    os.close(self.fd)
                    break
            elif done:
                break
            else:  # no writer yet, or none any more
                done = self.over.is_set()
                self.over.wait(0.001)

    def finish(self):
        self.over.set()
        self.thread.join()
        if not self.leaves:
            os.close(self.fd)
        return self.data


# What the tool says of a target it leaves alone, behind its name.
NOT_REGULAR = "这是一个特殊文件（不是普通文件、字符设备或管道），没有写入任何内容。"
IMPORTED = "这是本次导入的搜歌文件，导出会覆盖它，所以没有写入任何内容。请另选一个文件名。"
NO_SONGS = "没有导入任何歌曲：这个文件里没有搜歌文件的歌曲行"


def said(words):
    """The words as bytes of the tool's output (the Windows build's in its code page)."""
    return tool.shown(words).encode()

# Runs a command in a mount namespace of its own over a /dev of its own that
# holds only null and full, made afresh: a fault that replaced them would
# replace these copies, never the system's. Writes their kinds to $TYPES.
PRIVATE_DEV = """
mount -t tmpfs tmpfs /dev && mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 || exit 99
"$@"
status=$?
stat -c %F /dev/null /dev/full > "$TYPES"
exit $status
"""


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
            self.assertEqual(sheets[0][1][columns.NAME], "\ufffd0")
            self.assertEqual(sheets[0][1][columns.CODE], "\ufffd0\uf8f5\u20ac")

    # Line ends other than CR LF: a file without any CR LF ends its lines at
    # each LF and CR; lone ones left inside CR LF lines are warned about.
    def test_line_ends(self):
        s1, s2, s3 = song(b"00000001"), song(b"00000002"), song(b"00000003")
        cases = [
            # name, text, lines, songs, warned
            ("CR LF", s1 + b"\r\n" + s2 + b"\r\n", 2, 2, False),
            ("LF", s1 + b"\n" + s2 + b"\n", 2, 2, False),
            ("CR", s1 + b"\r" + s2, 2, 2, False),
            ("LF and CR", s1 + b"\n" + s2 + b"\r" + s3, 3, 3, False),
            ("CR LF with a lone LF", s1 + b"\r\n" + s2 + b"\n" + s3 + b"\r\n", 2, 2, True),
            ("CR LF with a lone CR", s1 + b"\r" + s2 + b"\r\n" + s3, 2, 2, True),
        ]
        for name, text, lines, songs, warned in cases:
            with self.subTest(name):
                path = self.write("line-ends.txt", text)
                r = run(path)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, f"{path}: {lines} lines, {songs} songs\n".encode())
                if warned:
                    warning = f"{path}: 文件的行以 CR LF 结束，但行内还有 1 个单独的换行符"
                    self.assertIn(tool.shown(warning).encode(), r.stderr)
                else:
                    self.assertEqual(r.stderr, b"")

    # Catalogues in UTF-8 or UTF-16 are read as their characters; GBK that
    # happens to be valid UTF-8 stays GBK; a UTF-8 file with a few bytes that
    # are no UTF-8 stays UTF-8, those bytes shown as U+FFFD and warned about.
    def test_encodings(self):
        def text(name, code="00000001"):
            cells = {columns.VOLUME: "0", columns.CODE: code, columns.FILE: "f.mpg", columns.NAME: name}
            return "||".join(columns.line_fields(cells, "x")) + "\r\n"
        cases = [
            # name, file bytes, the first song's name as the workbook holds it
            ("GBK", text("小幸运").encode("gbk"), "小幸运"),
            ("UTF-8", text("小幸运").encode("utf-8"), "小幸运"),
            ("UTF-8 with BOM", b"\xef\xbb\xbf" + text("カラオケ").encode("utf-8"), "カラオケ"),
            ("UTF-16 LE", text("한국어 \U00020000").encode("utf-16-le").join([b"\xff\xfe", b""]),
             "한국어 \U00020000"),
            ("UTF-16 BE", b"\xfe\xff" + text("小幸运").encode("utf-16-be"), "小幸运"),
            ("UTF-8, Latin letters", text("Beyoncé").encode("utf-8"), "Beyoncé"),
            ("UTF-8, beyond code page 936", text("我的\U0001F3A4ༀ歌曲").encode("utf-8"), "我的\U0001F3A4ༀ歌曲"),
            ("GBK that is valid UTF-8", text("牛").encode("gbk") + text("牛牛").encode("gbk"), "牛"),
            ("UTF-8, a title cut inside a character", text("小幸运").encode("utf-8").replace(b"\xe8\xbf\x90", b"\xe8\xbf")
             + text("甜蜜蜜", "00000002").encode("utf-8"), "小幸\ufffd"),
            ("UTF-8, one line in GBK", text("小幸运").encode("utf-8") + text("月亮代表我的心", "00000002").encode("gbk")
             + text("甜蜜蜜", "00000003").encode("utf-8") + text("小城故事", "00000004").encode("utf-8"), "小幸运"),
        ]
        # Sequences read as U+FFFD, and lines, where not one.
        warned = {"UTF-8, a title cut inside a character": 1, "UTF-8, one line in GBK": 12}
        lines = {"GBK that is valid UTF-8": 2, "UTF-8, a title cut inside a character": 2, "UTF-8, one line in GBK": 4}
        for name, data, shown in cases:
            with self.subTest(name):
                path = self.write("encoded.txt", data)
                codes, xls = os.path.join(self.tmp, "codes.txt"), os.path.join(self.tmp, "encoded.xls")
                r = run("--codes", codes, "--xls", xls, path)
                self.assertEqual(r.returncode, 0, r.stderr)
                if name in warned:
                    self.assertEqual(r.stderr.decode(), tool.shown(
                        f"karvelo-batch: {path}: 文件按 UTF-8 读入，但其中有 {warned[name]} "
                        "处字节不是有效的 UTF-8 字符，已显示为 \ufffd：那里的文字已经损坏，请检查原文件。\n"))
                else:
                    self.assertEqual(r.stderr, b"")
                songs = lines.get(name, 1)
                self.assertIn(f": {songs} lines, {songs} songs\n".encode(), r.stdout)
                self.assertTrue(read(codes).startswith(b"00000001\r\n"))
                sheets = tool.workbook_rows(xls)
                self.assertIsNotNone(sheets)
                self.assertEqual(sheets[0][1][columns.NAME], shown)
                self.assertEqual(sheets[0][1][columns.VOLUME], "0")  # no byte order mark glued to the first field

    # A 10 MB line: imported whole; the workbook cell is cut at 32,767 characters.
    def test_ten_megabyte_line(self):
        long_line = self.write("long.txt", song(name=b"a" * 10_000_000))
        xls = os.path.join(self.tmp, "long.xls")
        r = run("--xls", xls, long_line)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"1 lines, 1 songs", r.stdout)
        sheets = tool.workbook_rows(xls)
        self.assertIsNotNone(sheets)
        self.assertEqual(len(sheets[0][1][columns.NAME]), 32767)
        self.assertEqual(r.stderr.decode().splitlines(),
                         [tool.shown(f"karvelo-batch: {xls}: cell Sheet1!A2 (歌曲名字) cut to 32767 of its "
                                     "10000000 characters")])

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
                         [tool.shown(f"karvelo-batch: {xls}: cell Sheet2!A{2 + i} (歌曲名字) cut to 32767 of its "
                                     f"{40000 + i} characters") for i in range(10)]
                         + [f"karvelo-batch: {xls}: 2 more cells cut to 32767 characters"])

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
        reasons = ((False, b"Disk full"), (True, b"Access denied")) if tool.windows else \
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


    # A target that exists and is not a regular file: a device or a pipe is
    # written into as it is, anything else is refused; none is replaced.
    # /dev/null and /dev/full themselves are used as root only in a mount
    # namespace of the test's own (PRIVATE_DEV).
    def test_special_targets(self):
        songs = self.write("songs.txt", song(b"00000001") + b"\r\n" + song(b"00000002") + b"\r\n")
        codes = b"00000001\r\n00000002\r\n"
        # More than a pipe holds unread, for a reader that leaves early.
        many = self.write("many.txt", b"".join(song(b"%08d" % i) + b"\r\n" for i in range(20000)))
        if tool.windows:
            for option in ("--codes", "--xls"):
                with self.subTest(f"{option} NUL"):
                    r = run(option, "NUL", songs)
                    self.assertEqual(r.returncode, 0, r.stderr)
            return
        private = []
        if os.geteuid() == 0:
            private = ["unshare", "--mount", "--propagation", "private", "sh", "-c", PRIVATE_DEV, "sh"]
            if subprocess.run(private + ["true"], capture_output=True, env={**os.environ, "TYPES": os.devnull}
                              ).returncode != 0:
                private = []
        fifo = os.path.join(self.tmp, "fifo")
        os.mkfifo(fifo)
        sock = os.path.join(self.tmp, "socket")
        with socket.socket(socket.AF_UNIX) as s:
            s.bind(sock)
        link = os.path.join(self.tmp, "null-link")
        os.symlink("/dev/null", link)
        cases = [
            # target, what it is, the failure's words (None: written), in the private /dev
            ("/dev/null", "character special file", None, True),
            (link, "symbolic link", None, True),
            ("/dev/full", "character special file", b"No space left on device", True),
            (fifo, "fifo", None, False),
            (fifo, "fifo", b"No such device or address", False),  # no reader
            (fifo, "fifo", b"Broken pipe", False),  # a reader that leaves after the first bytes
            (sock, "socket", said(NOT_REGULAR), False),
        ]
        for option in ("--codes", "--xls"):
            for target, kind, words, in_private_dev in cases:
                with self.subTest(f"{option} {target} {words}"):
                    types = os.path.join(self.tmp, "types")
                    leaves = words == b"Broken pipe"
                    reader = PipeReader(fifo, leaves) if target == fifo and (words is None or leaves) else None
                    prefix = private if in_private_dev else []
                    r = subprocess.run([*prefix, *tool.batch, option, target, many if leaves else songs],
                                       capture_output=True, env={**os.environ, "TYPES": types})
                    through = reader.finish() if reader else None
                    if words is None:
                        self.assertEqual(r.returncode, 0, r.stderr)
                        self.assertEqual(r.stderr, b"")
                    else:
                        self.assertEqual(r.returncode, 1, r.stderr)
                        self.assertEqual(r.stderr, b"karvelo-batch: " + target.encode() + b": " + words + b"\n")
                    if through is not None and not leaves:
                        if option == "--codes":
                            self.assertEqual(through, codes)
                        else:
                            self.assertTrue(through.startswith(b"\xd0\xcf\x11\xe0"), through[:8])
                    if prefix:
                        self.assertEqual(read(types), b"character special file\ncharacter special file\n")
                    mode = os.lstat(target).st_mode
                    self.assertTrue({"character special file": stat.S_ISCHR, "symbolic link": stat.S_ISLNK,
                                     "fifo": stat.S_ISFIFO, "socket": stat.S_ISSOCK}[kind](mode))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
        self.assertEqual([n for n in os.listdir(self.tmp) if ".part-" in n], [])
        # Standard output as a target takes the data alone: the tool's own
        # line goes to standard error then.
        with self.subTest("--codes /dev/stdout"):
            r = run("--codes", "/dev/stdout", songs)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stdout, codes)
            self.assertEqual(r.stderr, f"{songs}: 2 lines, 2 songs\n".encode())
        with self.subTest("--xls /dev/stdout into a file"):
            xls = os.path.join(self.tmp, "from-stdout.xls")
            with open(xls, "wb") as out:
                r = subprocess.run([*tool.batch, "--xls", "/dev/stdout", songs], stdout=out, stderr=subprocess.PIPE)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(tool.workbook_rows(xls)[0][1][columns.CODE], "00000001")

    # An export never overwrites one of the SONGFILEs, by any name; the other
    # export still runs.
    def test_catalogue_as_target(self):
        songs = self.write("songs.txt", song(b"00000001") + b"\r\n")
        other = self.write("other.txt", song(b"00000002") + b"\r\n")
        copy = self.write("copy.txt", read(songs))
        hard = os.path.join(self.tmp, "hard.txt")
        os.link(songs, hard)
        targets = [songs, other, hard]
        if not tool.windows:  # a Windows build follows no links of Unix (Wine)
            link = os.path.join(self.tmp, "link.txt")
            os.symlink(songs, link)
            targets.append(link)
        for option in ("--codes", "--xls"):
            for target in targets:
                with self.subTest(f"{option} {os.path.basename(target)}"):
                    r = run(option, target, songs, other)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertEqual(r.stderr.replace(b"\r\n", b"\n"),
                                     b"karvelo-batch: " + target.encode() + b": " + said(IMPORTED) + b"\n")
                    self.assertEqual(read(songs), read(copy))
                    self.assertEqual(read(other), song(b"00000002") + b"\r\n")
        with self.subTest("the other export still runs"):
            xls = os.path.join(self.tmp, "songs.xls")
            r = run("--codes", hard, "--xls", xls, songs)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertTrue(read(xls).startswith(b"\xd0\xcf\x11\xe0"))
            self.assertEqual(read(songs), read(copy))


    # A SONGFILE named twice (by any name) is imported once; a file without a
    # single song line is said so, and the other files' songs are exported.
    def test_files_named_twice_or_without_songs(self):
        songs = self.write("songs.txt", song(b"00000001") + b"\r\n" + song(b"00000002") + b"\r\n")
        hard = os.path.join(self.tmp, "hard.txt")
        os.link(songs, hard)
        once = f"karvelo-batch: {{}}: 这个文件已经导入过了，不再导入（再导入一次会使每首歌重复）\n"
        for again in (songs, hard):
            with self.subTest(f"named twice as {os.path.basename(again)}"):
                codes = os.path.join(self.tmp, "codes.txt")
                r = run("--codes", codes, songs, again)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, f"{songs}: 2 lines, 2 songs\n".encode())
                self.assertEqual(r.stderr.decode(), tool.shown(once.format(again)))
                self.assertEqual(read(codes), b"00000001\r\n00000002\r\n")
        workbook = os.path.join(self.tmp, "picked-by-mistake.xls")
        self.assertEqual(run("--xls", workbook, songs).returncode, 0)
        cases = [
            # name, bytes (None: the workbook above)
            ("empty", b""),
            ("a workbook", None),
            ("UTF-16 without a mark", song(b"00000003").decode("latin-1").encode("utf-16-le")),
            ("only lines of two fields", b"a||b\r\n\r\nc\r\n"),
        ]
        for name, data in cases:
            with self.subTest(name):
                path = workbook if data is None else self.write("no-songs.txt", data)
                codes = os.path.join(self.tmp, "codes.txt")
                r = run("--codes", codes, path, songs)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(b"karvelo-batch: " + path.encode() + b": " + said(NO_SONGS) + b"\n", r.stderr)
                self.assertEqual(read(codes), b"00000001\r\n00000002\r\n")

    # Two exports into one file, or one export given twice: refused before
    # anything is read or written.
    def test_clashing_targets(self):
        songs = self.write("songs.txt", song(b"00000001") + b"\r\n")
        old = self.write("old.txt", b"old content")
        fresh = os.path.join(self.tmp, "fresh.out")
        spelled = os.path.join(self.tmp, ".", "fresh.out")
        cases = [
            ("--codes and --xls into one file", ["--codes", old, "--xls", old], b"--codes and --xls name the same file"),
            ("--xls and --songbook into one new file", ["--xls", fresh, "--songbook", spelled],
             b"--xls and --songbook name the same file"),
            ("--codes given twice", ["--codes", fresh, "--codes", old], b"--codes given twice"),
        ]
        for name, args, words in cases:
            with self.subTest(name):
                r = run(*args, songs)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(words, r.stderr)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(read(old), b"old content")
                self.assertFalse(os.path.exists(fresh))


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
