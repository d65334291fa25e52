#!/usr/bin/env python3
"""karvelo-batch as a script sees it: exit status, standard output and error."""
import os
import subprocess
import sys
import tempfile

# The command that runs karvelo-batch: the program, or an emulator (Wine) and
# its arguments followed by the program.
batch = sys.argv[1:]
windows = batch[-1].endswith(".exe")
passed = failed = 0


def run(*args):
    return subprocess.run([*batch, *args], capture_output=True, text=True)


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f"FAIL {name} {detail}")


def song(code, name="n"):
    fields = ["0", code, "f.mpg", name] + ["x"] * 24
    return "||".join(fields).encode("gbk")


with tempfile.TemporaryDirectory() as tmp:
    a = os.path.join(tmp, "a.txt")
    b = os.path.join(tmp, "b.txt")
    open(a, "wb").write(song("00000001") + b"\r\n\r\n" + song("00000002"))
    open(b, "wb").write(b"||\r\n" + song("00000003") + b"\r\n")
    os.mkdir(os.path.join(tmp, "folder"))

    cases = [
        # name, args, status, stdout, stderr contains
        ("version", ["--version"], 0, "karvelo-batch 1.3.0.0\n", ""),
        ("help", ["--help"], 0, None, ""),
        ("two files append", [a, b], 0, f"{a}: 3 lines, 2 songs\n{b}: 2 lines, 1 songs\n", ""),
        ("no file", [], 1, "", "no song-search file given"),
        ("missing file", [os.path.join(tmp, "nope.txt")], 1, "", "nope.txt: No such file or directory"),
        ("folder", [os.path.join(tmp, "folder")], 1, "", "folder: Is a directory"),
        ("unknown option", ["--frobnicate", a], 1, "", "unknown option --frobnicate"),
        ("option without file", [a, "--codes"], 1, "", "--codes needs a file name"),
    ]
    for name, args, status, out, err in cases:
        r = run(*args)
        check(name, r.returncode == status, f"status {r.returncode}")
        if out is not None:
            check(name + " stdout", r.stdout == out, repr(r.stdout))
        check(name + " stderr", err in r.stderr and (err or r.stderr == ""), repr(r.stderr))
    check("help text", "Usage: karvelo-batch" in run("--help").stdout)

    # Exports: the codes file byte for byte; the workbook read back by xlrd.
    codes = os.path.join(tmp, "codes.txt")
    xls = os.path.join(tmp, "songs.xls")
    r = run("--codes", codes, "--xls", xls, a, b)
    check("exports", r.returncode == 0, r.stderr)
    check("codes file", open(codes, "rb").read() == b"00000001\r\n00000002\r\n00000003\r\n")
    reader = subprocess.run(
        ["/usr/bin/python3", "-c",
         "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
         "print([s.cell_value(r, 8) for r in range(s.nrows)])", xls],
        capture_output=True, text=True)
    check("workbook", reader.stdout.strip() == "['歌曲编码', '00000001', '00000002', '00000003']", reader.stdout + reader.stderr)

    # An empty list writes no codes file; failed writes keep the old file.
    empty = os.path.join(tmp, "empty.txt")
    open(empty, "wb").write(b"||\r\n")
    r = run("--codes", os.path.join(tmp, "none.txt"), empty)
    check("empty list", r.returncode == 1 and "导出失败，请检查搜歌文件是否为8位编码" in r.stderr, r.stderr)
    check("empty list writes nothing", not os.path.exists(os.path.join(tmp, "none.txt")))
    folder = os.path.join(tmp, "folder")
    for option in ("--codes", "--xls"):
        r = run(option, folder, a)
        check(option + " to a folder", r.returncode == 1 and "folder: Is a directory" in r.stderr, r.stderr)
    r = run("--xls", os.path.join(tmp, "gone", "x.xls"), a)
    check("--xls to a missing folder", r.returncode == 1 and "No such file or directory" in r.stderr, r.stderr)
    before = sorted(os.listdir(tmp))
    r = run("--codes", codes, "--xls", os.path.join(tmp, "folder"), a)
    check("codes written before a failed workbook", open(codes, "rb").read() == b"00000001\r\n00000002\r\n")
    check("no temporary files left", sorted(os.listdir(tmp)) == before, str(sorted(os.listdir(tmp))))

    # An empty file holds no line.
    blank = os.path.join(tmp, "blank.txt")
    open(blank, "wb").close()
    r = run(blank)
    check("empty file", r.returncode == 0 and r.stdout == f"{blank}: 0 lines, 0 songs\n", r.stdout + r.stderr)

    # Each export runs on its own: a failed one names its file and keeps no
    # other from being written; the status is 1 if any failed.
    def workbook_codes(path):
        r = subprocess.run(
            ["/usr/bin/python3", "-c",
             "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
             "print([s.cell_value(r, 8) for r in range(s.nrows)])", path],
            capture_output=True, text=True)
        return r.stdout.strip()

    on_its_own = [
        # name, codes target, workbook target, song file, codes written, workbook column i, failures named
        ("empty list: workbook still written", "c1.txt", "w1.xls", empty, None, "['歌曲编码']",
         ["c1.txt: 导出失败，请检查搜歌文件是否为8位编码"]),
        ("codes to a folder: workbook still written", "folder", "w2.xls", a, None,
         "['歌曲编码', '00000001', '00000002']", ["folder: Is a directory"]),
        ("workbook to a folder: codes still written", "c3.txt", "folder", a, b"00000001\r\n00000002\r\n", None,
         ["folder: Is a directory"]),
        ("both fail", "folder", os.path.join("gone", "w4.xls"), a, None, None,
         ["folder: Is a directory", "w4.xls: No such file or directory"]),
    ]
    for name, codes_to, xls_to, songs, codes_bytes, column, errors in on_its_own:
        codes_path, xls_path = os.path.join(tmp, codes_to), os.path.join(tmp, xls_to)
        r = run("--codes", codes_path, "--xls", xls_path, songs)
        check(name + " status", r.returncode == 1, r.returncode)
        for error in errors:
            check(name + " names " + error, error in r.stderr, r.stderr)
        check(name + " one line per failure", len(r.stderr.splitlines()) == len(errors), r.stderr)
        if codes_bytes is not None:
            check(name + " codes", open(codes_path, "rb").read() == codes_bytes)
        if column is not None:
            check(name + " workbook", workbook_codes(xls_path) == column, workbook_codes(xls_path))

    # Both exports replace a file through a link: the link stays, the file it
    # leads to takes the new bytes and keeps its permissions. Links and
    # permission bits are the Unix build's matter: Windows' C++ library
    # follows no links (under Wine a Unix link is replaced by the new file).
    if not windows:
        other = os.path.join(tmp, "other")
        os.mkdir(other)
        for target, link in (("codes.txt", "codes-link.txt"), ("songs.xls", "songs-link.xls")):
            with open(os.path.join(other, target), "wb") as f:
                f.write(b"old")
            os.chmod(os.path.join(other, target), 0o600)
            os.symlink(os.path.join("other", target), os.path.join(tmp, link))
        r = run("--codes", os.path.join(tmp, "codes-link.txt"), "--xls", os.path.join(tmp, "songs-link.xls"), a)
        check("through links", r.returncode == 0, r.stderr)
        for target, link in (("codes.txt", "codes-link.txt"), ("songs.xls", "songs-link.xls")):
            check(link + " stays a link", os.path.islink(os.path.join(tmp, link)))
            check(target + " keeps its permissions", os.stat(os.path.join(other, target)).st_mode & 0o7777 == 0o600,
                  oct(os.stat(os.path.join(other, target)).st_mode))
            check(target + " new content", open(os.path.join(other, target), "rb").read() != b"old")
        check("codes through the link", open(os.path.join(other, "codes.txt"), "rb").read() == b"00000001\r\n00000002\r\n")
        check("workbook through the link", workbook_codes(os.path.join(other, "songs.xls")) == "['歌曲编码', '00000001', '00000002']")
        check("no temporary files in either folder", not [n for n in os.listdir(tmp) + os.listdir(other) if ".part-" in n])

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
