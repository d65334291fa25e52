"""The song list's nine columns for the Python scripts, the tests' and the
benchmarks' alike: each column's title in the detail workbook's header row and
the field of a song-search line its cells come from. The program's own table
is kSongColumns in src/core/catalogue/song_columns.h; the scripts in tests/
and bench/ import this one (tools/ on their sys.path) rather than spell the
fields again.

A song-search line is fields joined by "||"; a line of three fields or more
is a song, and a field it lacks gives an empty cell.
"""
import collections

Column = collections.namedtuple("Column", "title field")

COLUMNS = [
    Column("歌曲名字", 3),  # name
    Column("歌手名字", 8),  # singer
    Column("歌曲语种", 7),  # language
    Column("歌曲类别", 6),  # category
    Column("音量衰减", 0),  # volume
    Column("歌曲文件", 2),  # file
    Column("歌曲质量", 25),  # quality
    Column("歌曲版本", 27),  # version
    Column("歌曲编码", 1),  # code
]

# Each column's place in a row of the list or of a worksheet, from 0.
NAME, SINGER, LANGUAGE, CATEGORY, VOLUME, FILE, QUALITY, VERSION, CODE = range(len(COLUMNS))

HEADER = [column.title for column in COLUMNS]
FIELDS = [column.field for column in COLUMNS]

# Fields of a whole line: the last column's field is the last one read.
LINE_FIELDS = max(FIELDS) + 1


def line_fields(cells, filler, count=LINE_FIELDS):
    """The `count` fields of a line whose column `c` holds cells[c] (a dict
    from NAME, CODE... to the text), every other field `filler`."""
    fields = [filler] * count
    for column, text in cells.items():
        fields[FIELDS[column]] = text
    return fields
