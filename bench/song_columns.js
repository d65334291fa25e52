// The song list's nine columns for the JavaScript peers of bench/compare: each
// column's title in the workbook's header row and the field of a song-search
// line its cells come from, as kSongColumns in
// src/core/catalogue/song_columns.h has them (and tools/song_columns.py for
// the Python scripts, bench/SongSearchRows.java for the Java peers).
"use strict";

const COLUMNS = [
  { title: "歌曲名字", field: 3 },  // name
  { title: "歌手名字", field: 8 },  // singer
  { title: "歌曲语种", field: 7 },  // language
  { title: "歌曲类别", field: 6 },  // category
  { title: "音量衰减", field: 0 },  // volume
  { title: "歌曲文件", field: 2 },  // file
  { title: "歌曲质量", field: 25 },  // quality
  { title: "歌曲版本", field: 27 },  // version
  { title: "歌曲编码", field: 1 },  // code
];

module.exports = {
  COLUMNS,
  HEADER: COLUMNS.map((column) => column.title),
  FIELDS: COLUMNS.map((column) => column.field),
};
