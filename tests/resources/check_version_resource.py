#!/usr/bin/env python3
"""Compiles the Windows resource script with MinGW's windres and checks the
version block (fixed file and product versions, the seven strings, the
translation entry) and the 64 x 64 icon.

    check_version_resource.py WINDRES SCRIPT COMPANY [UNITTEST-ARGUMENT...]
"""
import struct
import subprocess
import sys
import tempfile
import unittest

windres = script = company = None


def compile_resources():
    """The compiled .res file's resources: (type, name, language, body) each."""
    with tempfile.TemporaryDirectory() as tmp:
        out = f"{tmp}/karvelo.res"
        subprocess.run([windres, "--preprocessor=cpp", "--input-format=rc", "--output-format=res", script, out],
                       check=True)
        with open(out, "rb") as f:
            data = f.read()

    def read_id(p):
        if struct.unpack_from("<H", data, p)[0] == 0xFFFF:
            return struct.unpack_from("<H", data, p + 2)[0], p + 4
        end = p
        while struct.unpack_from("<H", data, end)[0] != 0:
            end += 2
        return data[p:end].decode("utf-16-le"), end + 2

    # Each resource has a header (DataSize, HeaderSize, TYPE, NAME, ...).
    resources = []
    pos = 0
    while pos + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, pos)
        rtype, p = read_id(pos + 8)
        name, p = read_id(p)
        p = (p + 3) & ~3
        _, _, language, _, _ = struct.unpack_from("<IHHII", data, p)
        resources.append((rtype, name, language, data[pos + header:pos + header + size]))
        pos = (pos + header + size + 3) & ~3
    return resources


class VersionResourceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.by_type = {r[0]: r for r in compile_resources() if r[0] in (3, 16)}

    def test_icon(self):
        self.assertIn(3, self.by_type, "an icon image")
        _, _, language, icon = self.by_type[3]
        width, height2, planes, bits = struct.unpack_from("<iiHH", icon, 4)
        self.assertEqual((width, height2, bits), (64, 128, 32), "icon 64x64 with mask")
        self.assertEqual(language, 0x0804, "icon language Chinese (PRC)")

    def test_version_block(self):
        self.assertIn(16, self.by_type, "a version block")
        _, _, language, version = self.by_type[16]
        self.assertEqual(language, 0x0804, "version language Chinese (PRC)")
        fixed = version.find(struct.pack("<I", 0xFEEF04BD))
        sig, struc, fvms, fvls, pvms, pvls, mask, flags, os_, ftype, subtype = struct.unpack_from(
            "<11I", version, fixed)
        with self.subTest("fixed"):
            self.assertEqual((fvms, fvls), (0x00010003, 0), "file version 1.3.0.0")
            self.assertEqual((pvms, pvls), (0x00010003, 0), "product version 1.3.0.0")
            self.assertEqual((mask, flags), (0, 0), "no flags")
            self.assertEqual((os_, ftype, subtype), (4, 1, 0), "OS Win32, application, subtype 0")
        text = version.decode("utf-16-le", errors="replace")
        self.assertIn("080404b0", text, "string table 080404b0")
        expected = {
            "FileVersion": "1.3.0.0", "FileDescription": "KarveloV1.3", "ProductName": "KarveloV1.3",
            "ProductVersion": "1.3.0.0", "Comments": "KarveloV1.3", "CompanyName": company,
        }
        for key, value in expected.items():
            with self.subTest(key):
                after = text.split(f"{key}\0", 1)[1] if f"{key}\0" in text else ""
                self.assertTrue(after.lstrip("\0").startswith(value + "\0"), f"{key} = {value}")
        with self.subTest("LegalCopyright"):
            self.assertIn(company, text.split("LegalCopyright\0", 1)[-1][:80], "LegalCopyright names the maker")
        with self.subTest("translation"):
            self.assertIn(struct.pack("<HH", 0x0804, 1200), version, "translation 0x0804, 1200")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    windres, script, company = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
