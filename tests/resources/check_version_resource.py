#!/usr/bin/env python3
"""Compiles the Windows resource scripts with MinGW's windres and checks the
program's version block (fixed file and product versions, the seven strings,
the translation entry), its 64 x 64 icon, and the manifest both programs carry.

    check_version_resource.py WINDRES SCRIPT COMPANY BATCH-SCRIPT [UNITTEST-ARGUMENT...]
    check_version_resource.py --manifest FILE   checks a manifest taken from an .exe (wrestool -x -t 24)
"""
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

windres = script = company = batch_script = None

RT_MANIFEST = 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def manifest_faults(text):
    """What the manifest lacks of what Windows programs carry; empty when nothing."""
    faults = []
    root = ElementTree.fromstring(text)
    settings = root.find(f"{ASM_V3}application/{ASM_V3}windowsSettings")
    if settings is None:
        return ["no windowsSettings"]

    def setting(name):
        element = settings.find(name)
        return None if element is None else element.text.strip()

    if setting(f"{SETTINGS_2016}longPathAware") != "true":
        faults.append("longPathAware is not true")
    # Qt makes the process per-monitor aware (version 2 where there is one):
    # the manifest says the same, so Qt's own setting changes nothing.
    if (setting(f"{SETTINGS_2016}dpiAwareness") or "").split(",")[0].strip() != "PerMonitorV2":
        faults.append("dpiAwareness is not PerMonitorV2 first")
    if setting(f"{SETTINGS_2005}dpiAware") != "true/pm":
        faults.append("dpiAware is not true/pm")
    systems = [e.get("Id") for e in root.iter(f"{COMPATIBILITY}supportedOS")]
    if WINDOWS_10 not in systems:
        faults.append("Windows 10/11 not among the supported systems")
    controls = [e for e in root.iter(f"{ASM_V1}assemblyIdentity")
                if e.get("name") == "Microsoft.Windows.Common-Controls"]
    if not controls or not controls[0].get("version", "").startswith("6."):
        faults.append("no dependency on common controls 6")
    levels = [e.get("level") for e in root.iter(f"{ASM_V3}requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        faults.append("execution level is not asInvoker")
    return faults


def compile_resources(script):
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
        cls.by_type = {r[0]: r for r in compile_resources(script) if r[0] in (3, 16, RT_MANIFEST)}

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

    def test_manifests(self):
        for name, resources in (("program", compile_resources(script)),
                                ("batch tool", compile_resources(batch_script))):
            with self.subTest(name):
                manifests = [r for r in resources if r[0] == RT_MANIFEST]
                self.assertEqual([(r[1]) for r in manifests], [1], "one manifest, the process's own (ID 1)")
                self.assertEqual(manifest_faults(manifests[0][3]), [])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--manifest":
        with open(sys.argv[2], "rb") as f:
            found = manifest_faults(f.read())
        print("\n".join(found) or "manifest: long paths, per-monitor DPI, supported systems, common controls 6")
        sys.exit(1 if found else 0)
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    windres, script, company, batch_script = sys.argv[1:5]
    unittest.main(argv=[sys.argv[0], *sys.argv[5:]], verbosity=2)
