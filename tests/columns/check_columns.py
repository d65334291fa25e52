#!/usr/bin/env python3
"""The song list's columns are written down once per language: kSongColumns
in src/core/catalogue/song_columns.h for the program, tools/song_columns.py
for the Python tests and benchmarks, bench/song_columns.js for the SheetJS
peer, bench/SongSearchRows.java for the Java peers. Each must say what the
program says: the workbook's column titles and the song-search fields, in the
list's order.

    check_columns.py [TOP-FOLDER] [UNITTEST-ARGUMENT...]
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

TOP = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-")
                   else pathlib.Path(__file__).resolve().parents[2])
sys.path.insert(0, str(TOP / "tools"))
import song_columns

ROW = re.compile(r'SongColumnInfo\{SongColumn::(\w+), (\d+), "[^"]*", \d+, u"([^"]*)"\}')


def program_text():
    return (TOP / "src/core/catalogue/song_columns.h").read_text(encoding="utf-8")


def program_rows():
    """(enum name, workbook title, field) of each row of kSongColumns."""
    return [(name, title, int(field)) for name, field, title in ROW.findall(program_text())]


def program_enum():
    """The names of SongColumn, Count left out."""
    body = re.search(r"enum class SongColumn : int \{([^}]*)\}", program_text()).group(1)
    names = [re.sub(r"//.*", "", item).split("=")[0].strip() for item in body.split(",")]
    return [name for name in names if name and name != "Count"]


def program_columns():
    return [(title, field) for _, title, field in program_rows()]


def java_columns():
    """HEADER and FIELDS of SongSearchRows.java, paired."""
    text = (TOP / "bench/SongSearchRows.java").read_text(encoding="utf-8")
    header = re.search(r"String\[\] HEADER = \{([^}]*)\}", text)
    fields = re.search(r"int\[\] FIELDS = \{([^}]*)\}", text)
    if not header or not fields:
        return None
    return list(zip(re.findall(r'"([^"]*)"', header.group(1)), (int(f) for f in re.findall(r"\d+", fields.group(1)))))


class SongColumnsTest(unittest.TestCase):
    def test_every_row_of_the_program_is_read(self):
        # What the other tests hold the tables to is the whole of the program's.
        self.assertEqual([name for name, _, _ in program_rows()], program_enum())
        self.assertGreater(len(program_enum()), 2)

    def test_python(self):
        want = program_columns()
        self.assertEqual([tuple(c) for c in song_columns.COLUMNS], want)
        self.assertEqual(list(zip(song_columns.HEADER, song_columns.FIELDS)), want)
        # NAME, SINGER...: each column's place, as the program's enum has it.
        for place, (name, _, _) in enumerate(program_rows()):
            self.assertEqual(getattr(song_columns, name.upper()), place, name)
        self.assertEqual(song_columns.LINE_FIELDS, max(field for _, field in want) + 1)

    def test_javascript(self):
        node = shutil.which("node")
        if not node:
            self.skipTest("no node to load bench/song_columns.js")
        r = subprocess.run([node, "-p", "JSON.stringify(require(process.argv[1]))", str(TOP / "bench/song_columns.js")],
                           capture_output=True, text=True, encoding="utf-8")
        self.assertEqual(r.returncode, 0, r.stderr)
        module = json.loads(r.stdout)
        want = program_columns()
        self.assertEqual([(c["title"], c["field"]) for c in module["COLUMNS"]], want)
        self.assertEqual(list(zip(module["HEADER"], module["FIELDS"])), want)

    def test_java(self):
        self.assertEqual(java_columns(), program_columns())


if __name__ == "__main__":
    unittest.main(verbosity=2)
