#!/usr/bin/env python3
"""karvelo-batch as a script sees it: exit status, standard output and error."""
import os
import subprocess
import sys
import tempfile

batch = sys.argv[1]
passed = failed = 0


def run(*args):
    return subprocess.run([batch, *args], capture_output=True, text=True)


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

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
