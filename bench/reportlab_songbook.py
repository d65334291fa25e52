#!/usr/bin/env python3
"""The title section of the songbook, done with Debian's python3-reportlab
and python3-icu as a venue's script would: decode the GBK song-search file,
group the songs by language (the largest first), in a language by the
Chinese characters a title counts, then by ICU's pinyin collation (keys made
once per song); titles without Chinese characters last. A4 pages of two
columns, code, title and singer on a line, shortened with "…" to their
room, a heading per count, page numbers; the font embedded as a subset.

    reportlab_songbook.py SONGFILE OUT.pdf [FONT]
"""
import os
import re
import sys
from collections import defaultdict

import icu
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from song_columns import CODE, FIELDS, LANGUAGE, NAME, SINGER  # noqa: E402

songs_path, out = sys.argv[1], sys.argv[2]
font_path = sys.argv[3] if len(sys.argv) > 3 else "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
pdfmetrics.registerFont(TTFont("WQY", font_path, subfontIndex=0))

HAN = re.compile(r"[\u3400-\u9fff\uf900-\ufaff]")
BRACKETS = re.compile(r"[(（\[【《「<][^)）\]】》」>]*[)）\]】》」>]")
WORD = re.compile(r"[A-Za-z0-9']+|[^\sA-Za-z0-9\W]|[\u3400-\u9fff]")
DIGITS = "一二三四五六七八九十"

collator = icu.Collator.createInstance(icu.Locale("zh@collation=pinyin"))
text = open(songs_path, "rb").read().decode("gbk", errors="replace")
sections = defaultdict(list)
for line in text.split("\r\n"):
    fields = line.split("||")
    if len(fields) <= 2:
        continue
    cell = [fields[f] if f < len(fields) else "" for f in FIELDS]
    title = cell[NAME]
    bare = BRACKETS.sub("", title)
    count = len(WORD.findall(bare)) if HAN.search(bare) else 0
    key = collator.getSortKey(bare)
    sections[cell[LANGUAGE]].append((count == 0, count, key, collator.getSortKey(cell[SINGER]), cell[CODE], title,
                                     cell[SINGER]))


def heading(count):
    if count == 0:
        return "外文歌"
    if count <= 10:
        return DIGITS[count - 1] + "字歌"
    if count < 20:
        return "十" + DIGITS[count - 11] + "字歌"
    return f"{count}字歌"


order = sorted(sections, key=lambda name: (name == "", -len(sections[name]), collator.getSortKey(name)))
width, height = A4
margin, gutter, line_height, size = 40, 20, 12.5, 9
column_width = (width - 2 * margin - gutter) / 2
code_room, gap = 42, 6
title_room = (column_width - code_room - 2 * gap) * 0.6
singer_room = column_width - code_room - 2 * gap - title_room
top, bottom = 778, 66

pdf = canvas.Canvas(out, pagesize=A4, pageCompression=1)
page = [1]


def fit(text, room):
    if pdfmetrics.stringWidth(text, "WQY", size) <= room:
        return text
    while text and pdfmetrics.stringWidth(text + "…", "WQY", size) > room:
        text = text[:-1]
    return text + "…"


def new_page(title):
    pdf.setFont("WQY", size)
    pdf.drawString(margin, 808, title)
    pdf.drawCentredString(width / 2, 30, f"第 {page[0]} 页")
    pdf.line(margin, 800, width - margin, 800)


for name in order:
    songs = sorted(sections[name])
    title = name or "其他"
    new_page(title)
    pdf.setFont("WQY", 16)
    pdf.drawString(margin, top - line_height, title)
    column, y, start = 0, top - 3 * line_height, top - 3 * line_height
    last = None
    for foreign, count, _, _, code, song, singer in songs:
        lines = 1 if last == count else 3
        if y - (lines - 1) * line_height < bottom:
            if column == 0:
                column, y = 1, start
            else:
                pdf.showPage()
                page[0] += 1
                new_page(title)
                column, y = 0, top
                start = top
        x = margin + column * (column_width + gutter)
        if last != count:
            if y != start:
                y -= line_height
            pdf.setFont("WQY", 11)
            pdf.drawString(x, y, heading(count))
            y -= line_height
            last = count
        pdf.setFont("WQY", size)
        pdf.drawString(x, y, code)
        pdf.drawString(x + code_room + gap, y, fit(song, title_room))
        pdf.drawString(x + code_room + title_room + 2 * gap, y, fit(singer, singer_room))
        y -= line_height
    pdf.showPage()
    page[0] += 1
pdf.save()
