#!/usr/bin/env python3
"""Writes the catalogue a venue had before SONGFILE, CHANGES songs apart:
CHANGES/2 songs of SONGFILE left out (new now), CHANGES/4 titles changed,
CHANGES/4 songs that SONGFILE lacks (removed now). Deterministic.

usage: make_previous.py SONGFILE OUTPUT CHANGES
"""
import sys

songs, out, changes = sys.argv[1], sys.argv[2], int(sys.argv[3])
lines = open(songs, "rb").read().split(b"\r\n")
if lines and lines[-1] == b"":
    lines.pop()
left_out, changed, removed = changes // 2, changes // 4, changes - changes // 2 - changes // 4
step = max(1, len(lines) // max(1, left_out + changed))
previous = []
for i, line in enumerate(lines):
    if i % step == 0 and i // step < left_out:
        continue
    if i % step == step // 2 and i // step < changed:
        # The title changed at its start: a name may end in a character whose
        # second byte is "|", right before a separator.
        fields = line.split(b"||", 3)
        fields[3] = b"old-" + fields[3]
        line = b"||".join(fields)
    previous.append(line)
for j in range(removed):
    previous.append(b"||".join([b"0", b"R%07d" % j] + [b"x"] * 26))
with open(out, "wb") as f:
    f.write(b"".join(line + b"\r\n" for line in previous))
