#!/usr/bin/env node
// The same job as karvelo-batch --xls, done with SheetJS (the "xlsx" package
// from npm): decode the GBK song-search file, split the lines at "||", and
// write the nine list columns as string cells formatted "@" under the header
// row, as a BIFF8 .xls.
// usage: node bench/sheetjs_export.js SONGFILE OUTPUT.xls
// The package is looked up normally (NODE_PATH) and then in
// build/bench-tools/sheetjs/node_modules, where bench/compare installs it.
"use strict";
const fs = require("fs");
const path = require("path");

let XLSX;
try {
  XLSX = require("xlsx");
} catch (e) {
  XLSX = require(path.join(__dirname, "..", "build", "bench-tools", "sheetjs", "node_modules", "xlsx"));
}

const { HEADER, FIELDS } = require("./song_columns.js");

const [songs, out] = process.argv.slice(2);
if (!songs || !out) {
  console.error("usage: sheetjs_export.js SONGFILE OUTPUT.xls");
  process.exit(2);
}
const text = new TextDecoder("gbk").decode(fs.readFileSync(songs));
const ws = {};
const cols = FIELDS.map((_, c) => XLSX.utils.encode_col(c));
HEADER.forEach((title, c) => { ws[cols[c] + "1"] = { t: "s", v: title, z: "@" }; });
let row = 1;
for (const line of text.split("\r\n")) {
  const fields = line.split("||");
  if (fields.length <= 2) continue;
  const r = String(row + 1);
  for (let c = 0; c < FIELDS.length; c++) {
    const f = FIELDS[c];
    ws[cols[c] + r] = { t: "s", v: f < fields.length ? fields[f] : "", z: "@" };
  }
  row++;
}
ws["!ref"] = XLSX.utils.encode_range({ s: { r: 0, c: 0 }, e: { r: row - 1, c: FIELDS.length - 1 } });
const wb = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(wb, ws, "Sheet1");
XLSX.writeFile(wb, out, { bookType: "biff8" });
