"""What the tests of karvelo-batch share: the command that runs it, song
lines to feed it, its workbooks read back by xlrd, and a folder of each
test's own (TestFolder).

A test script takes the command on its own command line, an emulator's words
(Wine) first if there is one, then the program; unittest's own arguments, if
any, come before a "--":

    TEST.py [UNITTEST-ARGUMENT... --] [EMULATOR-WORD...] PROGRAM
"""
import json
import os
import subprocess
import sys
import unittest

# The columns' table and the Python tests' helpers.
_top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path[:0] = [os.path.join(_top, "tools"), os.path.join(_top, "tests", "support")]
import song_columns as columns
from scratch_folder import TestFolder  # the test scripts take it from here

# The command that runs karvelo-batch, and whether it is the Windows build.
batch = []
windows = False


def reason(posix, windows_words):
    """The system's words for a failure: the C library's on Linux, Windows'
    own (FormatMessage, in the language of Wine's prefix) for the Windows build."""
    return windows_words if windows else posix


# The Windows build writes into a pipe in the system's ANSI code page, a
# character it lacks as "?" (karvelo-batch --help): 1252 under Wine's English
# locale, which the Windows words above assume too.
WINDOWS_CODE_PAGE = "cp1252"


def shown(text):
    """`text` as the tool's output shows it: in the Windows build each
    character that its code page lacks is "?"."""
    return text.encode(WINDOWS_CODE_PAGE, errors="replace").decode(WINDOWS_CODE_PAGE) if windows else text


def run(*args, text=False, prefix=()):
    """Runs karvelo-batch with `args`, after the words in `prefix` (e.g. to run
    it as another user). Output comes as bytes, or as text with text=True;
    either way with "\\n" line ends, as a Windows console program ends its
    lines with CR LF, and in UTF-8, read from the Windows build's code page
    (compare with shown())."""
    encoding = WINDOWS_CODE_PAGE if windows and text else None
    r = subprocess.run([*prefix, *batch, *args], capture_output=True, text=text, encoding=encoding)
    if windows and not text:
        r.stdout = r.stdout.replace(b"\r\n", b"\n").decode(WINDOWS_CODE_PAGE).encode()
        r.stderr = r.stderr.replace(b"\r\n", b"\n").decode(WINDOWS_CODE_PAGE).encode()
    return r


def song(code=b"00000001", name=b"n", extra_fields=0):
    """A song line of 28 fields, or more with extra_fields: the code and the
    name in their fields, volume "0", file "f.mpg", every other field "x".
    Text (str) is written in GBK."""
    def gbk(value):
        return value.encode("gbk") if isinstance(value, str) else value
    cells = {columns.VOLUME: b"0", columns.CODE: gbk(code), columns.FILE: b"f.mpg", columns.NAME: gbk(name)}
    return b"||".join(columns.line_fields(cells, b"x", columns.LINE_FIELDS + extra_fields))


def read(path):
    """The bytes of the file at `path`."""
    with open(path, "rb") as f:
        return f.read()


def workbook_rows(path):
    """Every sheet of the workbook as a list of rows of cell values, read by
    the system's xlrd; None when it cannot be read."""
    script = ("import sys, json, xlrd; b = xlrd.open_workbook(sys.argv[1]); "
              "print(json.dumps([[[s.cell_value(r, c) for c in range(s.ncols)] for r in range(s.nrows)] "
              "for s in b.sheets()]))")
    r = subprocess.run(["/usr/bin/python3", "-c", script, path], capture_output=True, text=True)
    return json.loads(r.stdout) if r.returncode == 0 else None


def main():
    """Runs the calling script's tests against the command on its command line."""
    args = sys.argv[1:]
    unittest_args = []
    if "--" in args:
        unittest_args, args = args[:args.index("--")], args[args.index("--") + 1:]
    if not args:
        sys.exit(__doc__)
    batch[:] = args
    global windows
    windows = args[-1].endswith(".exe")
    unittest.main(module="__main__", argv=[sys.argv[0], *unittest_args], verbosity=2)
