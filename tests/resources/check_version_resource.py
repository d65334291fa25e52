#!/usr/bin/env python3
"""Compiles the Windows resource scripts with MinGW's windres and checks what
both programs carry: the version block (fixed file and product versions, the
seven strings, the translation entry), the 64 x 64 icon and the manifest.

    check_version_resource.py WINDRES SCRIPT COMPANY BATCH-SCRIPT [UNITTEST-ARGUMENT...]
    check_version_resource.py --exe FILE COMPANY   checks a built .exe, read back with wrestool
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

windres = script = company = batch_script = None

# Each program's description in its version block, by its file name.
DESCRIPTIONS = {"karvelo.exe": "KarveloV1.3", "karvelo-batch.exe": "KarveloV1.3 批处理工具"}
RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
CHINESE_PRC = 0x0804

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


def version_faults(version, language, description, company):
    """What a version block (RT_VERSION's body) lacks; empty when nothing."""
    faults = []
    if language != CHINESE_PRC:
        faults.append(f"version language {language:#06x}, not Chinese (PRC)")
    fixed = version.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        return faults + ["no fixed file information"]
    sig, struc, fvms, fvls, pvms, pvls, mask, flags, os_, ftype, subtype = struct.unpack_from("<11I", version, fixed)
    if (fvms, fvls) != (0x00010003, 0):
        faults.append("file version is not 1.3.0.0")
    if (pvms, pvls) != (0x00010003, 0):
        faults.append("product version is not 1.3.0.0")
    if (mask, flags) != (0, 0):
        faults.append("flags set")
    if (os_, ftype, subtype) != (4, 1, 0):
        faults.append("not OS Win32, application, subtype 0")
    text = version.decode("utf-16-le", errors="replace")
    if "080404b0" not in text:
        faults.append("no string table 080404b0")
    expected = {
        "FileVersion": "1.3.0.0", "FileDescription": description, "ProductName": "KarveloV1.3",
        "ProductVersion": "1.3.0.0", "Comments": "KarveloV1.3", "CompanyName": company,
    }
    for key, value in expected.items():
        after = text.split(f"{key}\0", 1)[1] if f"{key}\0" in text else ""
        if not after.lstrip("\0").startswith(value + "\0"):
            faults.append(f"{key} is not {value}")
    if company not in text.split("LegalCopyright\0", 1)[-1][:80]:
        faults.append("LegalCopyright does not name the maker")
    if struct.pack("<HH", CHINESE_PRC, 1200) not in version:
        faults.append("no translation 0x0804, 1200")
    return faults


def icon_faults(icon, language):
    """What an icon image (RT_ICON's body) lacks; empty when nothing."""
    faults = []
    width, height2, planes, bits = struct.unpack_from("<iiHH", icon, 4)
    if (width, height2, bits) != (64, 128, 32):
        faults.append(f"icon {width}x{height2 // 2} at {bits} bits, not 64x64 at 32 bits with a mask")
    if language != CHINESE_PRC:
        faults.append(f"icon language {language:#06x}, not Chinese (PRC)")
    return faults


def program_faults(resources, description, company):
    """What a program's resources ((type, name, language, body) each) lack."""
    by_type = {}
    for resource in resources:
        by_type.setdefault(resource[0], []).append(resource)
    faults = []
    if RT_VERSION not in by_type:
        faults.append("no version block")
    else:
        faults += version_faults(by_type[RT_VERSION][0][3], by_type[RT_VERSION][0][2], description, company)
    if RT_ICON not in by_type:
        faults.append("no icon image")
    else:
        faults += icon_faults(by_type[RT_ICON][0][3], by_type[RT_ICON][0][2])
    # Explorer and the list of programs find the icon by its group.
    if [r[1] for r in by_type.get(RT_GROUP_ICON, [])] != [1]:
        faults.append("no icon group 1")
    manifests = by_type.get(RT_MANIFEST, [])
    if [r[1] for r in manifests] != [1]:
        faults.append("not one manifest, the process's own (ID 1)")
    else:
        faults += manifest_faults(manifests[0][3])
    return faults


def exe_resources(path):
    """A built program's resources, read back by wrestool (icoutils)."""
    listing = subprocess.run(["wrestool", "-l", path], check=True, capture_output=True, text=True).stdout
    resources = []
    for rtype, name, language in re.findall(r"--type=(\d+) --name=(\d+) --language=(\d+)", listing):
        body = subprocess.run(["wrestool", "-x", "--raw", "-t", rtype, "-n", name, "-L", language, path],
                              check=True, capture_output=True).stdout
        resources.append((int(rtype), int(name), int(language), body))
    return resources


class VersionResourceTest(unittest.TestCase):
    def test_programs(self):
        for name, resource_script in (("karvelo.exe", script), ("karvelo-batch.exe", batch_script)):
            with self.subTest(name):
                self.assertEqual(program_faults(compile_resources(resource_script), DESCRIPTIONS[name], company), [])


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--exe":
        path, company = sys.argv[2], sys.argv[3]
        found = program_faults(exe_resources(path), DESCRIPTIONS[os.path.basename(path)], company)
        print("\n".join(found) or "version block, icon and manifest (long paths, per-monitor DPI, supported "
                                   "systems, common controls 6) as built")
        sys.exit(1 if found else 0)
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    windres, script, company, batch_script = sys.argv[1:5]
    unittest.main(argv=[sys.argv[0], *sys.argv[5:]], verbosity=2)
