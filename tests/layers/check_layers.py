#!/usr/bin/env python3
"""The source tree's layers, checked include by include.

src/core is the Qt-free layer: file formats, the code page, files. It includes
nothing outside src/core and no Qt. Above it the Qt layers, lowest first:
platform, ui, the features (songs, export, online), app. A file includes from
its own layer or a lower one; the features do not include app/.
"""
import pathlib
import re
import sys
import unittest

SRC = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "src")
RANK = {"core": 0, "platform": 1, "ui": 2, "songs": 3, "export": 3, "online": 3, "app": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def layer(relative):
    return relative.parts[0]


def violations():
    found = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
            continue
        source = layer(path.relative_to(SRC))
        for kind, name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            where = f"{path.relative_to(SRC)} includes {name}"
            if kind == "<":
                if source == "core" and re.match(r"Q[A-Za-z]|qt", name):
                    found.append(where + " (Qt in the core)")
                continue
            target = pathlib.PurePosixPath(name).parts[0]
            if target not in RANK:
                continue  # beside the file or generated
            if source == "core" and target != "core":
                found.append(where + " (the core includes only the core)")
            elif RANK[target] > RANK[source]:
                found.append(where + " (a higher layer)")
    return found


class Layers(unittest.TestCase):
    def test_every_folder_has_a_layer(self):
        folders = {p.name for p in SRC.iterdir() if p.is_dir()}
        self.assertEqual(folders - set(RANK), set())

    def test_no_include_crosses_upwards(self):
        self.assertEqual(violations(), [])

    def test_the_check_sees_a_crossing(self):
        global SRC
        import tempfile
        with tempfile.TemporaryDirectory() as tmp:
            saved, SRC = SRC, pathlib.Path(tmp)
            try:
                (SRC / "core").mkdir()
                (SRC / "songs").mkdir()
                (SRC / "core" / "a.h").write_text('#include <QString>\n#include "ui/b.h"\n')
                (SRC / "songs" / "c.cpp").write_text('#include "app/d.h"\n#include "core/a.h"\n')
                self.assertEqual(len(violations()), 3)
            finally:
                SRC = saved


if __name__ == "__main__":
    unittest.main()
