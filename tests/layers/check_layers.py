#!/usr/bin/env python3
"""The source tree's layers, checked include by include.

src/core is the Qt-free layer: file formats, the code page, files. It includes
nothing outside src/core and no Qt, by whatever name. Above it the Qt layers,
lowest first: platform, ui, the features (songs, export, compare, online), app. A file
includes from its own layer or a lower one; the features do not include app/.
Project files are named from src/ (no "../"), Qt's headers by class in <>.
"""
import pathlib
import re
import sys
import unittest

SRC = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "src")
RANK = {"core": 0, "platform": 1, "ui": 2, "songs": 3, "export": 3, "compare": 3, "online": 3, "app": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def layer(relative):
    return relative.parts[0]


# Qt's headers by class (<QString>, <QtCore/QString>) and by file (<qstring.h>,
# <QtCore/qstring.h>); quadmath.h is the compiler's.
QT_HEADER = re.compile(r"(Qt[A-Za-z]*/)?(Q[A-Za-z]|qt|q[a-z0-9_]+\.h$)")
NOT_QT = {"quadmath.h"}


def is_qt(name):
    return name not in NOT_QT and QT_HEADER.match(name) is not None


def violations():
    found = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
            continue
        source = layer(path.relative_to(SRC))
        for kind, name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            where = f"{path.relative_to(SRC)} includes {name}"
            parts = pathlib.PurePosixPath(name).parts
            if kind == '"' and (".." in parts or name.startswith("./")):
                found.append(where + " (a relative include: name the file from src/)")
                continue
            if is_qt(name):
                if source == "core":
                    found.append(where + " (Qt in the core)")
                elif kind == '"':
                    found.append(where + " (Qt's header in quotes: include it as <...>)")
                elif re.search(r"(^|/)q[a-z0-9_]+\.h$", name):
                    found.append(where + " (Qt's lower-case header: include the class, <QClass>)")
                continue
            if kind == "<":
                continue
            target = parts[0]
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

    def test_no_two_folders_share_a_name(self):
        names = [p.name for p in SRC.rglob("*") if p.is_dir()]
        self.assertEqual(sorted({n for n in names if names.count(n) > 1}), [])

    def test_no_include_crosses_upwards(self):
        self.assertEqual(violations(), [])

    def test_the_check_sees_every_kind_of_crossing(self):
        global SRC
        import tempfile
        planted = {
            "core/a.h": ['#include <QString>', '#include "ui/b.h"', '#include <qstring.h>',
                         '#include <QtCore/qstring.h>', '#include "QtCore/QString"', '#include <quadmath.h>',
                         '#include <vector>', '#include "core/c.h"'],
            "songs/c.cpp": ['#include "app/d.h"', '#include "core/a.h"', '#include "../app/d.h"',
                            '#include "./c.h"', '#include "QString"', '#include "QtCore/QString"',
                            '#include <qstring.h>', '#include <QString>', '#include "ui/e.h"'],
        }
        expected = [
            "core/a.h includes QString (Qt in the core)",
            "core/a.h includes ui/b.h (the core includes only the core)",
            "core/a.h includes qstring.h (Qt in the core)",
            "core/a.h includes QtCore/qstring.h (Qt in the core)",
            "core/a.h includes QtCore/QString (Qt in the core)",
            "songs/c.cpp includes app/d.h (a higher layer)",
            "songs/c.cpp includes ../app/d.h (a relative include: name the file from src/)",
            "songs/c.cpp includes ./c.h (a relative include: name the file from src/)",
            "songs/c.cpp includes QString (Qt's header in quotes: include it as <...>)",
            "songs/c.cpp includes QtCore/QString (Qt's header in quotes: include it as <...>)",
            "songs/c.cpp includes qstring.h (Qt's lower-case header: include the class, <QClass>)",
        ]
        with tempfile.TemporaryDirectory() as tmp:
            saved, SRC = SRC, pathlib.Path(tmp)
            try:
                for name, lines in planted.items():
                    (SRC / name).parent.mkdir(exist_ok=True)
                    (SRC / name).write_text("\n".join(lines) + "\n")
                self.assertEqual(violations(), expected)
            finally:
                SRC = saved


if __name__ == "__main__":
    unittest.main()
