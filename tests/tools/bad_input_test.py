#!/usr/bin/env python3
"""Bad input and failing targets, as karvelo-batch meets them: what it says,
its exit status, and what stays intact. Mounting the small or read-only
file systems needs root; those rows are skipped without it."""
import contextlib
import os
import subprocess
import sys
import tempfile

# The command that runs karvelo-batch: the program, or an emulator (Wine) and
# its arguments followed by the program.
batch = sys.argv[1:]
windows = batch[-1].endswith(".exe")
passed = failed = skipped = 0


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f"FAIL {name}: {detail}")


def run(*args):
    r = subprocess.run([*batch, *args], capture_output=True)
    if windows:  # a Windows console program ends its lines with CR LF
        r.stdout = r.stdout.replace(b"\r\n", b"\n")
    return r


def song(code=b"00000001", name=b"n", extra_fields=0):
    fields = [b"0", code, b"f.mpg", name] + [b"x"] * (24 + extra_fields)
    return b"||".join(fields)


def xlrd_cells(path):
    script = ("import sys, json, xlrd; b = xlrd.open_workbook(sys.argv[1]); "
              "print(json.dumps([[s.cell_value(r, c) for r in range(s.nrows) for c in range(s.ncols)] for s in b.sheets()]))")
    r = subprocess.run(["/usr/bin/python3", "-c", script, path], capture_output=True, text=True)
    import json
    return json.loads(r.stdout) if r.returncode == 0 else None


@contextlib.contextmanager
def small_filesystem(size, read_only=False):
    """A tmpfs of `size` bytes, optionally read-only; None when it cannot be mounted."""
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


with tempfile.TemporaryDirectory() as tmp:
    def write(name, data):
        p = os.path.join(tmp, name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    # A file that opens but cannot be read.
    if os.path.exists("/proc/self/mem") and not windows:
        r = run("/proc/self/mem")
        check("unreadable file", r.returncode == 1 and b"/proc/self/mem: Input/output error" in r.stderr, r.stderr)
    else:
        skipped += 1

    # A zero byte ends the text.
    nul = write("zero-byte.txt", song(b"1") + b"\r\n" + song(b"2") + b"\0\r\n" + song(b"3") + b"\r\n")
    r = run(nul)
    check("NUL in the middle", r.returncode == 0 and r.stdout == f"{nul}: 2 lines, 2 songs\n".encode(), r.stdout)

    # Invalid GBK is kept byte for byte in the codes and shown as U+FFFD in the workbook.
    bad = write("bad.txt", song(b"\x81\x30\xff\x80", b"\xfe\x30"))
    codes, xls = os.path.join(tmp, "bad-codes.txt"), os.path.join(tmp, "bad.xls")
    r = run("--codes", codes, "--xls", xls, bad)
    check("invalid GBK codes", r.returncode == 0 and open(codes, "rb").read() == b"\x81\x30\xff\x80\r\n", r.stderr)
    cells = xlrd_cells(xls)
    check("invalid GBK in the workbook", cells and cells[0][9] == "\ufffd0" and cells[0][17] == "\ufffd0\uf8f5\u20ac",
          cells and cells[0][9:18])

    # A 10 MB line: imported whole; the workbook cell is cut at 32,767 characters.
    long_line = write("long.txt", song(name=b"a" * 10_000_000))
    xls = os.path.join(tmp, "long.xls")
    r = run("--xls", xls, long_line)
    cells = xlrd_cells(xls)
    check("10 MB line", r.returncode == 0 and b"1 lines, 1 songs" in r.stdout, r.stderr)
    check("10 MB cell cut at 32767", cells and len(cells[0][9]) == 32767, cells and len(cells[0][9]))

    # A line of a million fields: fields past 27 are never looked at.
    wide = write("wide.txt", song(extra_fields=1_000_000) + b"\r\n" + song(b"2"))
    r = run(wide)
    check("a million fields", r.returncode == 0 and b"2 lines, 2 songs" in r.stdout, r.stdout + r.stderr)

    # A 300 MB file is read piece by piece.
    line = song(b"00000001", "歌曲名字".encode("gbk") * 10) + b"\r\n"
    count = 300_000_000 // len(line) + 1
    big = write("big.txt", line * count)
    r = run(big)
    check("a 300 MB file", r.returncode == 0 and r.stdout == f"{big}: {count} lines, {count} songs\n".encode(), r.stdout)
    os.remove(big)

    # Full and read-only targets: exit 1 with the system's reason, the old
    # file intact, no temporary file left.
    many = write("many.txt", b"\r\n".join(song(b"%08d" % i, "歌曲名字".encode("gbk") * 3) for i in range(20000)))
    # Windows' own words under Wine, which tells no read-only file system from
    # a folder one may not write to.
    reasons = ((False, b"Disk full"), (True, b"Permission denied")) if windows else \
        ((False, b"No space left on device"), (True, b"Read-only file system"))
    for read_only, reason in reasons:
        with small_filesystem(64 * 1024, read_only) as target:
            if target is None:
                skipped += 2
                continue
            for option in ("--codes", "--xls"):
                name = f"{'read-only' if read_only else 'full'} target {option}"
                r = run(option, os.path.join(target, "old"), many)
                check(name, r.returncode == 1 and reason in r.stderr, r.stderr)
                check(name + " keeps the old file", open(os.path.join(target, "old"), "rb").read() == b"old content")
                check(name + " leaves nothing behind", os.listdir(target) == ["old"], os.listdir(target))

    # A folder the user may not add to: a file there that the user may write
    # is written in place, keeping its permissions; one the user may not
    # write keeps its old bytes. Root passes every permission check, so as
    # root the tool runs under an unprivileged id.
    as_user = []
    if windows:
        as_user = None  # Unix users and permissions; Wine runs only as its prefix's owner
    elif os.geteuid() == 0:
        as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        if subprocess.run(as_user + ["true"], capture_output=True).returncode != 0:
            as_user = None
    if as_user is None:
        skipped += 1
    else:
        shared = tempfile.mkdtemp()
        try:
            os.chmod(shared, 0o755)
            songs = os.path.join(shared, "songs.txt")
            with open(songs, "wb") as f:
                f.write(song(b"00000001") + b"\r\n" + song(b"00000002"))
            os.chmod(songs, 0o644)
            locked = os.path.join(shared, "locked")
            os.mkdir(locked)
            rows = [(option, mode) for option in ("--codes", "--xls") for mode in (0o666, 0o444)]
            for option, mode in rows:
                with open(os.path.join(locked, f"{option[2:]}-{mode:o}"), "wb") as f:
                    f.write(b"old content")
                os.chmod(os.path.join(locked, f"{option[2:]}-{mode:o}"), mode)
            os.chmod(locked, 0o555)
            for option, mode in rows:
                name = f"locked folder {option} to a {mode:o} file"
                target = os.path.join(locked, f"{option[2:]}-{mode:o}")
                r = subprocess.run(as_user + [*batch, option, target, songs], capture_output=True)
                content = open(target, "rb").read()
                if mode & 0o002:
                    check(name, r.returncode == 0, r.stderr)
                    check(name + " new content", content.startswith(b"00000001\r\n" if option == "--codes" else b"\xd0\xcf"),
                          content[:16])
                    check(name + " keeps its permissions", os.stat(target).st_mode & 0o7777 == mode,
                          oct(os.stat(target).st_mode))
                else:
                    check(name, r.returncode == 1 and b"Permission denied" in r.stderr, r.stderr)
                    check(name + " keeps the old file", content == b"old content", content[:16])
            check("locked folder: nothing else", sorted(os.listdir(locked)) == sorted(
                f"{option[2:]}-{mode:o}" for option, mode in rows), os.listdir(locked))
        finally:
            os.chmod(os.path.join(shared, "locked"), 0o755)
            subprocess.run(["rm", "-rf", shared])

print(f"{passed} passed, {failed} failed, {skipped} skipped")
sys.exit(1 if failed else 0)
