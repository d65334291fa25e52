#!/usr/bin/env python3
"""The songbook karvelo-batch writes, read back by other programs' PDF
readers: qpdf checks its structure, pdffonts its font, pdftotext and mutool
its text, pdftoppm draws pages.

    songbook_test.py [UNITTEST-ARGUMENT... --] [EMULATOR-WORD...] PROGRAM
"""
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import batch_tool as tool  # noqa: E402
from batch_tool import read  # noqa: E402

columns = tool.columns
CODE = re.compile(r"\b\d{8}\b")


def song(code, name, singer="", language="国语"):
    """A song line with its code, name, singer and language, in GBK (bytes
    are taken as they are)."""
    def gbk(value):
        return value.encode("gbk") if isinstance(value, str) else value
    cells = {columns.CODE: gbk(code), columns.NAME: gbk(name), columns.SINGER: gbk(singer),
             columns.LANGUAGE: gbk(language), columns.VOLUME: b"0", columns.FILE: b"f.mpg"}
    return b"||".join(columns.line_fields(cells, b"x"))


# A catalogue and the order its book lists the songs in: by language (the
# largest first, no language last), in a language by the characters a title
# counts, then by pinyin; titles without Chinese characters last.
SONGS = [
    # code, title, singer, language
    ("00000011", "梦", "周杰伦", "国语"),
    ("00000012", "爱", "张学友", "国语"),
    ("00000013", "后来", "刘若英", "国语"),
    ("00000014", "长城", "Beyond", "国语"),       # read cháng chéng, not zhǎng
    ("00000015", "朋友(Live版)", "周华健", "国语"),  # the brackets are not counted
    ("00000016", "小幸运", "田馥甄", "国语"),
    ("00000017", "Yesterday", "", "国语"),
    ("00000018", "hello", "3T", "国语"),
    ("00000021", "光辉岁月", "Beyond", "粤语"),
    ("00000022", "红日", "李克勤", "粤语"),
    ("00000023", "Love", "", "粤语"),
    ("00000031", "Yesterday Once More", "Carpenters", "英语"),
    ("00000032", "Angel", "", "英语"),
    ("00000041", "月亮代表我的心", "邓丽君", ""),
    ("00000042", "甜蜜蜜", "邓丽君", ""),
]
TITLE_ORDER = ["00000012", "00000011", "00000014", "00000013", "00000015", "00000016", "00000018", "00000017",
               "00000022", "00000021", "00000023",
               "00000032", "00000031",
               "00000042", "00000041"]
SECTIONS = ["国语", "粤语", "英语", "其他"]
# The singer index: B, C, D, L, T, Z, then "#"; the songs without a singer left out.
INDEX_ORDER = ["00000014", "00000021", "00000031", "00000042", "00000041", "00000022", "00000013", "00000016",
               "00000012", "00000015", "00000011", "00000018"]
INDEX_LETTERS = ["B", "C", "D", "L", "T", "Z", "#"]


def utf8_song(code, name, singer="", language="国语"):
    """A song line as song() makes it, in UTF-8."""
    cells = {columns.CODE: code.encode(), columns.NAME: name.encode(), columns.SINGER: singer.encode(),
             columns.LANGUAGE: language.encode(), columns.VOLUME: b"0", columns.FILE: b"f.mpg"}
    return b"||".join(columns.line_fields(cells, b"x"))


def pages_words(path):
    """The words of each page as pdftotext sees them, (text, xMin, yMin, xMax,
    yMax), y from the top of the page."""
    r = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True)
    word = r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>'
    return [[(w[4], float(w[0]), float(w[1]), float(w[2]), float(w[3])) for w in re.findall(word, page)]
            for page in r.stdout.split("<page ")[1:]]


def pages_rules(path):
    """The straight lines across each page as mutool draws them (the header's
    rule, the headings', the contents' dots), (xMin, xMax, y), y from the top."""
    r = subprocess.run(["mutool", "trace", path], capture_output=True, text=True)
    pages = []
    for page in r.stdout.split("<page ")[1:]:
        height = float(re.match(r'number="\d+" mediabox="[\d.]+ [\d.]+ [\d.]+ ([\d.]+)"', page).group(1))
        pages.append([])
        for path_ in re.findall(r"<stroke_path.*?</stroke_path>", page, re.S):
            points = [(float(x), float(y)) for x, y in re.findall(r'<(?:moveto|lineto) x="([-\d.]+)" y="([-\d.]+)"',
                                                                   path_)]
            if len(points) == 2 and abs(points[0][1] - points[1][1]) < 0.01:
                pages[-1].append((min(points[0][0], points[1][0]), max(points[0][0], points[1][0]),
                                  height - points[0][1]))
    return pages


def word_boxes(path, page):
    """The words of page `page` (from 1)."""
    return pages_words(path)[page - 1]


# Where the parts of an A4 page stand, from its top: the running header over
# its rule, the body's two columns (divided in the gutter), the footer.
HEADER_BOTTOM = 40
FOOTER_TOP = 800
GUTTER = 297


def running_header(words_of_page):
    return [w[0] for w in words_of_page if w[2] < HEADER_BOTTOM]


def columns_words(words_of_page):
    """The body's words, column by column, top down."""
    body = sorted((w for w in words_of_page if HEADER_BOTTOM < w[2] < FOOTER_TOP), key=lambda w: (w[2], w[1]))
    return [[w[0] for w in body if w[1] < GUTTER], [w[0] for w in body if w[1] >= GUTTER]]


def contents_entries(path):
    """The contents' entries, (text, page), as pdftotext places their words:
    a line's words but its last, then its last, the page."""
    entries = []
    for n, words_of_page in enumerate(pages_words(path), 1):
        lines = {}
        for w in words_of_page:
            if HEADER_BOTTOM < w[2] < FOOTER_TOP:
                lines.setdefault(round(w[4]), []).append(w)
        if n == 1:
            below = min(y for y, line in lines.items() if any(w[0] == "目录" for w in line))
            lines = {y: line for y, line in lines.items() if y > below}
        elif not any(w[0] == "目录" for w in words_of_page if w[2] < HEADER_BOTTOM):
            break
        for y in sorted(lines):
            line = sorted(lines[y], key=lambda w: w[1])
            entries.append(("".join(w[0] for w in line[:-1]), int(line[-1][0])))
    return entries


def pdf_json(path, *keys):
    r = subprocess.run(["qpdf", "--json"] + [f"--json-key={k}" for k in keys] + [path, "-"],
                       capture_output=True, text=True)
    return json.loads(r.stdout)


def outline(path):
    """The outline as qpdf reads it: [(title, page, [(title, page), ...]), ...]."""
    return [(item["title"], item["destpageposfrom1"], [(k["title"], k["destpageposfrom1"]) for k in item["kids"]])
            for item in pdf_json(path, "outlines")["outlines"]]


def links(path):
    """The link annotations of each page, as qpdf reads them: of each page
    (from 1) its links' rectangles and the pages (from 1) they lead to."""
    d = pdf_json(path, "pages", "qpdf")
    objects = d["qpdf"][1]
    page_of = {page["object"]: n for n, page in enumerate(d["pages"], 1)}
    made = []
    for page in d["pages"]:
        annotations = objects["obj:" + page["object"]]["value"].get("/Annots", [])
        made.append([(objects["obj:" + a]["value"]["/Rect"], page_of[objects["obj:" + a]["value"]["/Dest"][0]])
                     for a in annotations])
    return made


def page_sizes(path):
    """Each page's size as pdfinfo reads it, in points."""
    r = subprocess.run(["pdfinfo", "-f", "1", "-l", "100000", path], capture_output=True, text=True)
    return [(float(w), float(h)) for w, h in re.findall(r"Page +\d+ size: +([\d.]+) x ([\d.]+)", r.stdout)]


def lines_of(words_of_page):
    """The page's words by their line (words of any size whose middles are
    within 3 points), top down, each line's words left to right."""
    lines = {}
    for w in sorted(words_of_page, key=lambda w: (w[2] + w[4]) / 2):
        middle = (w[2] + w[4]) / 2
        near = [y for y in lines if abs(y - middle) < 3]
        lines.setdefault(near[0] if near else middle, []).append(w)
    return {y: sorted(line, key=lambda w: w[1]) for y, line in sorted(lines.items())}


def pages_text(command, path):
    """The text of each page, as `command` (pdftotext or mutool) reads it."""
    if command == "pdftotext":
        r = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, text=True)
        pages = r.stdout.split("\f")
        return r.returncode, pages[:-1] if pages and pages[-1].strip() == "" else pages
    r = subprocess.run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", path], capture_output=True, text=True)
    pages = r.stdout.split("\f")
    return r.returncode, pages[:-1] if pages and pages[-1].strip() == "" else pages


def words(text):
    """Text without its white space: readers differ in the spaces they see."""
    return re.sub(r"\s+", "", text)


class SongbookTest(tool.TestFolder):
    def setUp(self):
        super().setUp()
        os.environ["SOURCE_DATE_EPOCH"] = "1781654400"  # 2026-06-17 UTC
        self.songs = self.write("songs.txt", b"".join(song(*s) + b"\r\n" for s in SONGS))

    def book(self, *song_files, name="book.pdf"):
        path = self.path(name)
        r = tool.run("--songbook", path, *song_files, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        return path

    def test_structure_and_font(self):
        path = self.book(self.songs)
        r = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("No syntax or stream encoding errors", r.stdout)
        fonts = subprocess.run(["pdffonts", path], capture_output=True, text=True).stdout.splitlines()[2:]
        self.assertEqual(len(fonts), 1, fonts)
        for line in fonts:
            # name, type (two words), encoding, then emb sub uni
            self.assertRegex(line, r"^[A-Z]{6}\+\S+\s+CID TrueType\s+Identity-H\s+yes\s+yes\s+yes\b")

    def test_order_and_pages(self):
        path = self.book(self.songs)
        for reader in ("pdftotext", "mutool"):
            with self.subTest(reader):
                status, pages = pages_text(reader, path)
                self.assertEqual(status, 0)
                self.check_book(pages, reader)

    def check_book(self, pages, reader):
        count = len(pages)
        for n, page in enumerate(pages, 1):
            self.assertIn(f"第{n}页/共{count}页", words(page))
        front = pages[0]
        for text in ("歌本", "2026年6月17日", f"共{len(SONGS)}首歌", "目录"):
            self.assertIn(text, words(front))
        # The contents give each section's first page, the index last.
        sections = SECTIONS + ["歌手索引"]
        starts = {}
        for n, page in enumerate(pages[1:], 2):
            first_line = [line for line in page.splitlines() if line.strip()][0]
            for name in sections:
                if first_line.startswith(name) and name not in starts:
                    starts[name] = n
        self.assertEqual(list(starts), sections, reader)
        # Each section's entry and its page, then its groups' entries.
        entries = contents_entries(self.path("book.pdf"))
        group = re.compile(r".+字歌|外文歌")
        named = [(re.sub(r"（\d+首）", "", text), page) for text, page in entries if not group.fullmatch(text)]
        self.assertEqual(named, [(name, starts[name]) for name in sections])
        groups = [text for text, page in entries if group.fullmatch(text)]
        self.assertEqual(groups, ["一字歌", "二字歌", "三字歌", "外文歌",  # 国语
                                  "二字歌", "四字歌", "外文歌", "外文歌",  # 粤语, 英语
                                  "三字歌", "七字歌"])  # 其他
        # Every song once in the titles, in order; once in the index.
        index_page = starts["歌手索引"]
        titles = CODE.findall("".join(pages[1:index_page - 1]))
        index = CODE.findall("".join(pages[index_page - 1:]))
        self.assertEqual(titles, TITLE_ORDER)
        self.assertEqual(index, INDEX_ORDER)
        text = "".join(pages)
        for heading in ("一字歌", "二字歌", "三字歌", "四字歌", "七字歌", "外文歌"):
            self.assertIn(heading, text)
        for _, title, singer, _ in SONGS:
            self.assertIn(title, text)
            if singer:
                self.assertIn(singer, text)
        letters = [line.strip() for line in "".join(pages[index_page - 1:]).splitlines()
                   if re.fullmatch(r"[A-Z#]", line.strip())]
        self.assertEqual(letters, INDEX_LETTERS)

    # The singer index as a customer reads it: a singer's songs in title
    # order whatever their codes, a song of two singers once in the titles
    # and under each of them, a singer spelled in simplified and in
    # traditional characters under one heading, a band's name kept whole.
    def test_singers_of_the_index(self):
        songs = [
            ("00000003", "车", "张三"), ("00000010", "爱", "张三"), ("00000200", "波", "张三"),
            ("00000301", "一起走过的日子", "刘德华/张学友"), ("00000302", "冰雨", "刘德华"), ("00000303", "吻别", "张学友"),
            ("00000401", "十年", "陈奕迅"), ("00000402", "浮夸", "陈奕迅"), ("00000403", "富士山下", "陳奕迅"),
            ("00000501", "Back in Black", "AC/DC"),
        ]
        path = self.book(self.write("singers.txt", b"".join(song(*s) + b"\r\n" for s in songs)))
        for reader in ("pdftotext", "mutool"):
            with self.subTest(reader):
                status, pages = pages_text(reader, path)
                self.assertEqual(status, 0)
                index_page = next(n for n, page in enumerate(pages[1:], 2)
                                 if [line for line in page.splitlines() if line.strip()][0].startswith("歌手索引"))
                titles = CODE.findall("".join(pages[1:index_page - 1]))
                index = "".join(pages[index_page - 1:])
                self.assertEqual(sorted(titles), sorted(code for code, _, _ in songs))  # each once
                self.assertEqual(CODE.findall(index), [
                    "00000501",                          # A: AC/DC
                    "00000402", "00000401", "00000403",  # C: 陈奕迅 and 陳奕迅: 浮夸 十年 富士山下
                    "00000302", "00000301",              # L: 刘德华: 冰雨 一起走过的日子
                    "00000010", "00000200", "00000003",  # Z: 张三: 爱 波 车
                    "00000303", "00000301",              # 张学友: 吻别 一起走过的日子
                ])
                names = [line.strip() for line in index.splitlines() if line.strip()[:3] in ("陈奕迅", "陳奕迅")]
                self.assertEqual(len(names), 1, names)
                # One heading a singer: both spellings on it, a duet's singers each by their own name.
                headings = [line.strip() for line in index.splitlines() if line.strip() and not CODE.search(line)]
                self.assertIn("陈奕迅（陳奕迅）", headings)
                self.assertIn("刘德华", headings)
                self.assertIn("张学友", headings)
                self.assertNotIn("刘德华/张学友", index)
                self.assertIn("AC/DC", index)

    # Texts too long for their room end in "…"; bytes that are not GBK are
    # drawn as the replacement character, and the codes file keeps them.
    def test_long_and_invalid_texts(self):
        long_title = "很" * 5000  # 10,000 bytes
        songs = self.write("odd.txt", song("00000001", long_title, "李" * 5000) + b"\r\n" +
                           song("00000002", b"\x81\x20bad\xff", "x") + b"\r\n")
        path, codes = self.path("odd.pdf"), self.path("codes.txt")
        r = tool.run("--songbook", path, "--codes", codes, songs, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read(codes), b"00000001\r\n00000002\r\n")
        status, pages = pages_text("pdftotext", path)
        text = "".join(pages)
        self.assertRegex(text, "很{5,60}…")
        self.assertRegex(text, "李{3,40}…")
        self.assertNotIn("很" * 100, text)
        self.assertIn("\ufffd", text)

    def test_refusals_keep_the_old_file(self):
        empty = self.write("empty.txt", b"||\r\n")
        old = self.write("old.pdf", b"old")
        cases = [
            # name, target, song file, words on standard error
            ("empty list", old, empty, "没有歌曲可以导出"),
            ("missing folder", self.path("gone", "b.pdf"), self.songs,
             tool.reason("No such file or directory", "Path not found")),
            ("the song file itself", self.songs, self.songs, "这是本次导入的搜歌文件"),
        ]
        for name, target, songs, words in cases:
            with self.subTest(name):
                before = read(songs)
                r = tool.run("--songbook", target, songs, text=True)
                self.assertEqual(r.returncode, 1)
                self.assertIn(tool.shown(words), r.stderr)
                self.assertEqual(read(old), b"old")
                self.assertEqual(read(songs), before)
        self.assertEqual(sorted(os.listdir(self.tmp)), ["empty.txt", "old.pdf", "songs.txt"])

    def many_songs(self):
        """A catalogue of 3,000 songs in two languages, titles of one to nine characters."""
        names = "爱我你他她的心月光海风花雪夜梦雨情歌唱天地人"
        lines = []
        self.many_singers = []
        for i in range(3000):
            title = "".join(names[(i * 7 + k * 3) % len(names)] for k in range(1 + i % 9))
            self.many_singers.append(names[i % 11] + names[i % 5])
            lines.append(song(f"{10000000 + i}", title, self.many_singers[-1], ["国语", "粤语"][i % 2]))
        return self.write("many.txt", b"\r\n".join(lines))

    # A book of many pages: every code twice, every page drawn.
    def test_many_pages(self):
        path = self.book(self.many_songs())
        status, pages = pages_text("pdftotext", path)
        codes = CODE.findall("".join(pages))
        self.assertEqual(len(codes), 6000)
        self.assertEqual(set(codes), {f"{10000000 + i}" for i in range(3000)})
        count = len(pages)
        for n in (1, count // 2, count):
            r = subprocess.run(["pdftoppm", "-r", "20", "-gray", "-f", str(n), "-l", str(n), path,
                                self.path(f"page-{n}")], capture_output=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            drawn = [f for f in os.listdir(self.tmp) if f.startswith(f"page-{n}")]
            self.assertEqual(len(drawn), 1)
            # Something is drawn: the image is not blank paper.
            with open(self.path(drawn[0]), "rb") as f:
                pixels = f.read().split(b"\n", 3)[3]
            self.assertLess(min(pixels), 128)

    # Texts as the catalogue gives them: a language outside code page 936
    # (from a UTF-8 catalogue) in the contents, its title and every running
    # header; blanks before a title not drawn; a song without a title listed
    # as "（无歌名）"; a singer's "（续）" kept when the name is shortened.
    def test_texts_as_the_catalogue_gives_them(self):
        long_name = "很长很长的歌手名字" * 6
        lines = [utf8_song("10000001", "七里香", "周杰伦", "龦语"),
                 utf8_song("10000002", "  \u3000海阔天空 ", "Beyond", "龦语"),
                 utf8_song("10000003", "", "王菲", "龦语"),
                 utf8_song("10000004", " ", "王菲", "龦语")]
        lines += [utf8_song(f"{20000000 + i}", f"你你你你你{i:03d}", long_name, "龦语") for i in range(130)]
        path = self.book(self.write("utf8.txt", b"\r\n".join(lines)))
        for reader in ("pdftotext", "mutool"):
            with self.subTest(reader):
                status, pages = pages_text(reader, path)
                self.assertEqual(status, 0)
                text = "".join(pages)
                self.assertNotIn("?", text)
                self.assertIn("龦语（134首）", words(pages[0]))
                self.assertIn("龦语", pages[1].split("三字歌")[0])  # the section's title
                # Listed once in the titles and once under 王菲 in the index.
                self.assertEqual(text.count("（无歌名）"), 4)
                self.assertIn("10000003（无歌名）", words(text))
                self.assertRegex(words(text), "很长很长的歌手名字[^…]*…（续）")
        for n in range(2, len(pages) + 1):
            header = [w[0] for w in word_boxes(path, n) if w[2] < 40]
            self.assertIn(header[0], ("龦语", "歌手索引"), n)
        starts = {w[0]: w[1] for w in word_boxes(path, 2)}
        self.assertAlmostEqual(starts["海阔天空"], starts["七里香"], delta=0.01)

    # Where am I: every column of the titles starts with a heading of its
    # count of characters, marked "（续）" where it goes on from the column
    # before; every column of the index with a letter, likewise, and a singer
    # whose songs go on named again; every page's running header names the
    # section and the groups (the letters) on it, the contents' too.
    def test_every_column_says_where_it_is(self):
        path = self.book(self.many_songs())
        status, pages = pages_text("pdftotext", path)
        index_page = next(n for n, page in enumerate(pages, 1) if "歌手索引" in page.split("第")[0] and n > 1)
        heading = re.compile(r"[一二三四五六七八九十]+字歌(（续）)?|外文歌(（续）)?")
        letter = re.compile(r"[A-Z#](（续）)?")
        continued = 0
        for n, words_of_page in enumerate(pages_words(path)[1:], 2):
            header = running_header(words_of_page)
            in_index = n >= index_page
            if in_index:
                self.assertEqual(header[0], "歌手索引", n)
                self.assertRegex(header[1], r"^[A-Z#](–[A-Z#])?$", n)
            else:
                self.assertIn(header[0], ("国语", "粤语"), n)
                self.assertRegex(header[1], r"字歌", n)
            for column in columns_words(words_of_page):
                if column and column[0] in ("国语", "粤语", "歌手索引"):
                    column = column[1:]  # a section's first page, under its title
                if not column:
                    continue
                self.assertRegex(column[0], letter if in_index else heading, (n, column[:3]))
                continued += column[0].endswith("（续）")
                if in_index and len(column) > 1:  # a singer's name next, never a song without it
                    self.assertNotRegex(column[1], r"^\d{8}$", (n, column[:3]))
        self.assertGreater(continued, 20)
        # The contents of many sections go on to a second page, under "目录".
        langs = [song(f"{30000000 + i}", "歌", "", f"语{i:03d}") for i in range(60)]
        path = self.book(self.write("langs.txt", b"\r\n".join(langs)), name="langs.pdf")
        words_of_pages = pages_words(path)
        self.assertEqual(running_header(words_of_pages[0]), [])
        self.assertEqual(running_header(words_of_pages[1])[0], "目录")
        self.assertIn("语059（1首）", "".join(w[0] for page in words_of_pages[1:] for w in page))

    # Every code prints whole, as the room's system takes it: the codes'
    # room grows to the book's widest code (up to a share of the column), a
    # longer code is drawn smaller, and a code longer still goes on over the
    # title's room; nothing is cut, nothing drawn over anything else.
    def test_every_code_whole(self):
        codes = ["123456789", "1234567890", "ABCD1234", "WWWWWWWW", "1234567890123", "W" * 20,
                 "9" * 40, "00000001"]
        lines = [song(code, f"歌名{n}", "歌手", "国语") for n, code in enumerate(codes)]
        path = self.book(self.write("codes.txt", b"\r\n".join(lines)))
        for reader in ("pdftotext", "mutool"):
            with self.subTest(reader):
                status, pages = pages_text(reader, path)
                found = re.findall(r"[0-9A-Z]{5,}", "".join(pages))
                self.assertEqual(sorted(found), sorted(codes * 2))  # in the titles and in the index
                self.assertNotIn("…", "".join(pages))
        for words_of_page in pages_words(path)[1:]:
            lines = {}
            for w in words_of_page:
                lines.setdefault(round(w[4]), []).append(w)
            for line in lines.values():
                line.sort(key=lambda w: w[1])
                for left, right in zip(line, line[1:]):
                    self.assertLess(left[3], right[1], (left, right))  # each word ends before the next begins

    def book_with(self, song_file, *options, name="book.pdf"):
        path = self.path(name)
        r = tool.run("--songbook", path, *options, song_file, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        return path

    def check_laid_out(self, path, paper, margin, columns):
        """Every page of the paper's size; every word inside the page's text,
        none over another in its line or its column, none crossed by a rule."""
        self.assertEqual(set(page_sizes(path)), {paper})
        heading = re.compile(r"([一二三四五六七八九十]+字歌|外文歌|[A-Z#])(（续）)?")
        for n, (words_of_page, rules) in enumerate(zip(pages_words(path), pages_rules(path)), 1):
            for x0, x1, y in rules:
                for w in words_of_page:
                    self.assertFalse(w[1] < x1 - 0.3 and w[3] > x0 + 0.3 and w[2] + 0.3 < y < w[4] - 0.3,
                                     (n, y, w))
            for w in words_of_page:
                self.assertGreaterEqual(w[1], margin - 1, (n, w))
                self.assertLessEqual(w[3], paper[0] - margin + 1, (n, w))
            body = [w for w in words_of_page if HEADER_BOTTOM < w[2] < paper[1] - 40]
            starts = sorted({round(w[1]) for w in body if heading.fullmatch(w[0])})
            if n > 1:
                self.assertLessEqual(len(starts), columns, n)
            in_columns = {}
            for w in body:
                column = max([s for s in starts if s <= w[1] + 1] or [0])
                in_columns.setdefault(column, []).append(w)
            for column in in_columns.values():
                lines = lines_of(column)
                for line in lines.values():
                    for left, right in zip(line, line[1:]):
                        self.assertLess(left[3], right[1], (n, left, right))
                tops = [(min(w[2] for w in line), max(w[4] for w in line)) for line in lines.values()]
                for upper, lower in zip(tops, tops[1:]):
                    self.assertLessEqual(upper[1], lower[0] + 0.5, (n, upper, lower))

    def index_under_singers(self, path, index_page):
        """The index read column by column: each code under the singer whose
        name is over it (a compact index's beside it), [(singer, code)]."""
        code = re.compile(r"\d{8}")
        letter = re.compile(r"[A-Z#](（续）)?")
        found = []
        for words_of_page in pages_words(path)[index_page - 1:]:
            body = [w for w in words_of_page if HEADER_BOTTOM < w[2] and w[0] != "歌手索引"
                    and not w[0].startswith("第") and not re.fullmatch(r"/|共|\d+页|页", w[0])]
            starts = sorted({round(w[1]) for w in body if letter.fullmatch(w[0])})
            columns = {}
            for w in body:
                columns.setdefault(max([s for s in starts if s <= w[1] + 1] or [0]), []).append(w)
            for start in sorted(columns):
                singer = None
                for line in lines_of(columns[start]).values():
                    texts = [w[0] for w in line]
                    if letter.fullmatch(texts[0]):
                        continue
                    if not code.fullmatch(texts[0]):
                        singer = texts[0].removesuffix("（续）")
                        texts = texts[1:]
                        if any(not code.fullmatch(t) for t in texts):  # a full index's name stands alone
                            continue
                    for t in texts:
                        if code.fullmatch(t):
                            found.append((singer, t))
                        else:
                            break  # a full index's song: its code, then its title
        return found

    # The book's options, a case each: the paper (every page its size), the
    # columns, the type, the index. Whatever is chosen, every song once in
    # the titles, in the index once under its singer (in a compact one its
    # code beside the name), every code whole, no word over another or off
    # the page's text.
    def test_options(self):
        songs = self.many_songs()
        singer_of = {f"{10000000 + i}": singer for i, singer in enumerate(self.many_singers)}
        a4, a5, b5 = (595.28, 841.89), (419.53, 595.28), (515.91, 728.5)
        cases = [
            # name, options, paper, outer margin, columns, index
            ("the usual book", [], a4, 40, 2, "full"),
            ("A5, three columns, compact", ["--paper", "A5", "--columns", "3", "--index", "compact"], a5, 28, 3,
             "compact"),
            ("B5, one column, 12 pt", ["--paper", "b5", "--columns", "1", "--font-size", "12"], b5, 35, 1, "full"),
            ("A4, three columns, 10.5 pt by its name, compact", ["--columns", "3", "--font-size", "五号", "--index",
                                                                 "compact"], a4, 40, 3, "compact"),
            ("A5, one column, 12 pt, no index", ["--paper", "A5", "--columns", "1", "--font-size", "小四",
                                                 "--no-index"], a5, 28, 1, "none"),
            ("B5, two columns, 10.5 pt, a binding margin", ["--paper", "B5", "--font-size", "10.5",
                                                             "--binding-margin", "12"], b5, 35, 2, "full"),
            # The narrowest columns: a continued singer's name, the contents
            # over more than the first page.
            ("A5, three columns, 12 pt, compact, a binding margin", ["--paper", "A5", "--columns", "3", "--font-size",
                                                                     "12", "--index", "compact", "--binding-margin",
                                                                     "20"], a5, 28, 3, "compact"),
        ]
        pages = {}
        for name, options, paper, margin, columns, index in cases:
            with self.subTest(name):
                path = self.book_with(songs, *options)
                r = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.check_laid_out(path, paper, margin, columns)
                items = outline(path)
                index_page = next((page for title, page, _ in items if title == "歌手索引"), None)
                self.assertEqual(index_page is None, index == "none")
                status, text = pages_text("pdftotext", path)
                titles = CODE.findall("".join(text[1:index_page - 1 if index_page else None]))
                self.assertEqual(sorted(titles), sorted(singer_of))
                if index_page:
                    self.assertEqual(sorted(self.index_under_singers(path, index_page)),
                                     sorted((singer, code) for code, singer in singer_of.items()))
                pages[name] = len(text)
        # The compact index and narrower columns take fewer pages.
        self.assertLess(pages["A5, three columns, compact"], pages["A5, one column, 12 pt, no index"])

    # The languages chosen, in the order chosen, each its section, and the
    # index of their songs alone; by default 国语, 粤语, 闽南语, 台语, 英语,
    # 日语 and 韩语 first, whatever their size, then the others, the largest
    # first, 其他 last.
    def test_languages_chosen_and_ordered(self):
        languages = ["法语"] * 6 + ["韩语"] * 5 + ["英语"] * 4 + ["國語"] * 3 + ["台语"] * 2 + ["德语"] * 7 + [""] * 2
        lines = [song(f"{40000000 + i}", f"歌{i}", f"歌手{i % 3}", language) for i, language in enumerate(languages)]
        songs = self.write("languages.txt", b"\r\n".join(lines))
        code_of = {}
        for i, language in enumerate(languages):
            code_of.setdefault(language or "其他", set()).add(f"{40000000 + i}")
        cases = [
            # name, options, sections
            ("every language", [], ["國語", "台语", "英语", "韩语", "德语", "法语", "其他"]),
            ("chosen and ordered", ["--languages", "英语,国语"], ["英语", "國語"]),
            ("spelled otherwise, compact", ["--languages", "韓語, 其他", "--index", "compact"], ["韩语", "其他"]),
        ]
        for name, options, sections in cases:
            with self.subTest(name):
                path = self.book_with(songs, *options)
                items = outline(path)
                self.assertEqual([title for title, _, _ in items], ["目录"] + sections + ["歌手索引"])
                status, text = pages_text("pdftotext", path)
                index_page = items[-1][1]
                chosen = set().union(*(code_of[s] for s in sections))
                self.assertEqual(sorted(CODE.findall("".join(text[1:index_page - 1]))), sorted(chosen))
                self.assertEqual(sorted(CODE.findall("".join(text[index_page - 1:]))), sorted(chosen))
                self.assertIn(f"共{len(chosen)}首歌", words(text[0]))

    # A reader finds the way: the outline (open with the file) holds each
    # language with its groups and the index with its letters, each leading
    # to the page its heading is on; every contents entry is a link to the
    # page it names; the pages are labelled as they print their numbers.
    def test_navigation(self):
        path = self.book(self.songs)
        items = outline(path)
        status, text = pages_text("pdftotext", path)
        self.assertEqual([title for title, _, _ in items], ["目录"] + SECTIONS + ["歌手索引"])
        for title, page, kids in items:
            self.assertTrue(text[page - 1].lstrip().startswith(title) or page == 1, (title, page))
            for kid, kid_page in kids:
                self.assertIn(kid, text[kid_page - 1].split("第")[0], (title, kid))
        self.assertEqual([kid for kid, _ in items[-1][2]], INDEX_LETTERS)
        entries = contents_entries(path)
        page_links = links(path)
        self.assertEqual(len(page_links[0]), len(entries))
        self.assertEqual([page for _, page in page_links[0]], [page for _, page in entries])
        self.assertTrue(all(not page_links[n] for n in range(1, len(page_links))))
        catalog = subprocess.run(["qpdf", "--show-object=trailer", "--filtered-stream-data", path],
                                 capture_output=True, text=True).stdout
        root = re.search(r"/Root (\d+) 0 R", catalog).group(1)
        catalog = subprocess.run(["qpdf", f"--show-object={root}", path], capture_output=True, text=True).stdout
        self.assertIn("/PageMode /UseOutlines", catalog)
        labels = [page["label"] for page in pdf_json(path, "pages")["pages"]]
        self.assertEqual(labels, [{"/S": "/D", "/St": n} for n in range(1, len(text) + 1)])
        mutool = subprocess.run(["mutool", "show", path, "outline"], capture_output=True, text=True).stdout
        self.assertEqual(re.findall(r'"([^"]+)"\s+#page=(\d+)', mutool)[:3],
                         [("目录", "1"), ("国语", str(items[1][1])), ("一字歌", str(items[1][2][0][1]))])

    # The venue's name on the first page and atop every other; a binding
    # margin on the inner edge: the left of odd pages, the right of even ones.
    def test_venue_and_binding_margin(self):
        path = self.book_with(self.many_songs(), "--venue", "星光KTV", "--binding-margin", "10")
        pages = pages_words(path)
        self.assertIn("星光KTV", [w[0] for w in pages[0]])
        for n, words_of_page in enumerate(pages[1:], 2):
            self.assertIn("星光KTV", running_header(words_of_page), n)
            left = min(w[1] for w in words_of_page if HEADER_BOTTOM < w[2] < FOOTER_TOP)
            self.assertAlmostEqual(left, 40 + (10 / 25.4 * 72 if n % 2 else 0), delta=1.5, msg=n)

    # A value out of its range, or a language the list lacks, is refused
    # before anything is read or written, the other exports' files too.
    def test_refused_options(self):
        cases = [
            # options, words on standard error
            (["--paper", "A3"], "歌本的纸张只能是 A4、A5 或 B5，不能是“A3”"),
            (["--columns", "4"], "歌本每页只能分 1、2 或 3 栏，不能是“4”"),
            (["--columns", "1.5"], "不能是“1.5”"),
            (["--font-size", "11"], "歌本的字号只能是 9（小五）、10.5（五号）或 12（小四）磅"),
            (["--index", "short"], "歌手索引只能是 full（完整）、compact（紧凑）或 none（不印）"),
            (["--binding-margin", "25"], "装订边距只能是 0 到 20 毫米"),
            (["--binding-margin", "-1"], "装订边距只能是 0 到 20 毫米"),
            (["--languages", "国语,,粤语"], "不能有空的语种"),
            (["--languages", "国语,國語"], "每个语种只写一次"),
            (["--languages", "国语,法语"], "列表里没有语种“法语”"),
            (["--paper", "A4", "--paper", "A5"], "--paper given twice"),
            (["--index", "full", "--no-index"], "--no-index given beside --index"),
        ]
        codes = self.path("codes.txt")
        for options, message in cases:
            with self.subTest(options):
                target = self.path("refused.pdf")
                r = tool.run("--codes", codes, "--songbook", target, *options, self.songs, text=True)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(tool.shown(message), r.stderr)
                self.assertFalse(os.path.exists(target))
                self.assertFalse(os.path.exists(codes))
        r = tool.run("--codes", codes, "--paper", "A5", self.songs, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("--paper is an option of --songbook", r.stderr)
        self.assertFalse(os.path.exists(codes))

    # Rows with neither a code nor a title are left out (nothing on them
    # could be ordered); a book of nothing else is not written.
    def test_rows_with_nothing_to_list(self):
        empty = b"||" * 27
        path = self.book(self.write("some.txt", b"\r\n".join([empty] * 1000 + [song("00000001", "海阔天空", "Beyond"),
                                                                             song("", "", "Beyond"),
                                                                             song("00000002", "", "")])))
        status, pages = pages_text("pdftotext", path)
        self.assertEqual(len(pages), 3)  # the first page, the titles, the index
        self.assertIn("共2首歌", words(pages[0]))
        self.assertIn("国语（2首）", words(pages[0]))
        old = self.write("old.pdf", b"old")
        r = tool.run("--songbook", old, self.write("none.txt", b"\r\n".join([empty] * 1000)), text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn(tool.shown("既没有编码也没有歌名"), r.stderr)
        self.assertEqual(read(old), b"old")

    # A singer's name stands out over their songs in the index: larger type.
    def test_singers_stand_out(self):
        path = self.book(self.songs)
        status, pages = pages_text("pdftotext", path)
        index_page = next(n for n, page in enumerate(pages, 1) if n > 1 and page.lstrip().startswith("歌手索引"))
        words_of_page = pages_words(path)[index_page - 1]
        height = {w[0]: w[4] - w[2] for w in words_of_page}
        for _, title, singer, _ in SONGS:
            if singer and " " not in title + singer:  # one word each
                self.assertGreater(height[singer], height[title] + 0.5, (singer, title))

    # A cell of megabytes in each column the book shows: each shown as far as
    # its room goes, the code as far as a line takes it.
    def test_cells_of_megabytes(self):
        big = 2_500_000  # characters: 5 MB of GBK
        lines = [song("00000001", "很" * big, "王菲"), song("00000002", "红豆", "李" * big),
                 song("00000003", "传奇", "王菲", "语" * big), song("1" * (2 * big), "长编码", "王菲")]
        path = self.book(self.write("big.txt", b"\r\n".join(lines)))
        status, pages = pages_text("pdftotext", path)
        self.assertEqual(status, 0)
        text = words("".join(pages))
        self.assertRegex(text, "很{5,60}…")
        self.assertRegex(text, "李{5,60}…")
        self.assertRegex(text, "语{5,60}…（1首）")
        self.assertRegex(text, "1{40,120}…")
        self.assertNotIn("很" * 200, text)


if __name__ == "__main__":
    if not all(shutil.which(p) for p in ("qpdf", "pdffonts", "pdftotext", "pdftoppm", "mutool")):
        sys.exit("songbook_test.py needs qpdf, poppler-utils and mupdf-tools")
    tool.main()
