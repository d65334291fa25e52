#!/usr/bin/env python3
"""The same job as karvelo-batch --xls, done with Debian's python3-xlwt:
decode the GBK song-search file, split the lines at "||", and write the nine
list columns as text cells formatted "@" under the header row."""
import os
import sys

import xlwt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from song_columns import FIELDS, HEADER

songs, out = sys.argv[1], sys.argv[2]
text = open(songs, "rb").read().decode("gbk", errors="replace")
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Sheet1")
style = xlwt.easyxf(num_format_str="@")
for c, title in enumerate(HEADER):
    sheet.write(0, c, title, style)
row = 1
for line in text.split("\r\n"):
    fields = line.split("||")
    if len(fields) <= 2:
        continue
    for c, f in enumerate(FIELDS):
        sheet.write(row, c, fields[f] if f < len(fields) else "", style)
    row += 1
book.save(out)
