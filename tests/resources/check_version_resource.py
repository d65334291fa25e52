#!/usr/bin/env python3
"""Compiles the Windows resource script with MinGW's windres and checks the
version block (fixed file and product versions, the seven strings, the
translation entry) and the 64 x 64 icon."""
import struct
import subprocess
import sys
import tempfile

windres, script = sys.argv[1], sys.argv[2]
company = sys.argv[3]

with tempfile.TemporaryDirectory() as tmp:
    out = f"{tmp}/karvelo.res"
    subprocess.run([windres, "--preprocessor=cpp", "--input-format=rc", "--output-format=res", script, out], check=True)
    data = open(out, "rb").read()

failures = []
def check(what, ok):
    if not ok:
        failures.append(what)

# Walk the .res: each resource has a header (DataSize, HeaderSize, TYPE, NAME, ...).
resources = []
pos = 0
while pos + 8 <= len(data):
    size, header = struct.unpack_from("<II", data, pos)
    def read_id(p):
        if struct.unpack_from("<H", data, p)[0] == 0xFFFF:
            return struct.unpack_from("<H", data, p + 2)[0], p + 4
        end = p
        while struct.unpack_from("<H", data, end)[0] != 0:
            end += 2
        return data[p:end].decode("utf-16-le"), end + 2
    rtype, p = read_id(pos + 8)
    name, p = read_id(p)
    p = (p + 3) & ~3
    _, _, language, _, _ = struct.unpack_from("<IHHII", data, p)
    body = data[pos + header:pos + header + size]
    resources.append((rtype, name, language, body))
    pos = (pos + header + size + 3) & ~3

by_type = {r[0]: r for r in resources if r[0] in (3, 16)}
check("an icon image", 3 in by_type)
if 3 in by_type:
    icon = by_type[3][3]
    width, height2, planes, bits = struct.unpack_from("<iiHH", icon, 4)
    check("icon 64x64 with mask", (width, height2, bits) == (64, 128, 32))
    check("icon language Chinese (PRC)", by_type[3][2] == 0x0804)
check("a version block", 16 in by_type)
if 16 in by_type:
    _, _, language, version = by_type[16]
    check("version language Chinese (PRC)", language == 0x0804)
    fixed = version.find(struct.pack("<I", 0xFEEF04BD))
    sig, struc, fvms, fvls, pvms, pvls, mask, flags, os_, ftype, subtype = struct.unpack_from(
        "<11I", version, fixed)
    check("file version 1.3.0.0", (fvms, fvls) == (0x00010003, 0))
    check("product version 1.3.0.0", (pvms, pvls) == (0x00010003, 0))
    check("no flags", (mask, flags) == (0, 0))
    check("OS Win32, application, subtype 0", (os_, ftype, subtype) == (4, 1, 0))
    text = version.decode("utf-16-le", errors="replace")
    expected = {
        "FileVersion": "1.3.0.0", "FileDescription": "KarveloV1.3", "ProductName": "KarveloV1.3",
        "ProductVersion": "1.3.0.0", "Comments": "KarveloV1.3", "CompanyName": company,
    }
    check("string table 080404b0", "080404b0" in text)
    for key, value in expected.items():
        after = text.split(f"{key}\0", 1)[1] if f"{key}\0" in text else ""
        check(f"{key} = {value}", after.lstrip("\0").startswith(value + "\0"))
    check("LegalCopyright names the maker", company in text.split("LegalCopyright\0", 1)[-1][:80])
    check("translation 0x0804, 1200", struct.pack("<HH", 0x0804, 1200) in version)

if failures:
    print("FAILED:", *failures, sep="\n  ")
    sys.exit(1)
print("version resource: 1 passed, 0 failed")
