#!/usr/bin/env python3
"""Checks a peer's .xls against the song-search file it was made from, with
Debian's python3-xlrd: how many song rows arrived (rows of every sheet, less
the header row each sheet starts with) against the songs in the file, and
whether the song codes (the ninth column) stayed text cells with their
leading zeros. Also counts the other cells that became numbers.

usage: check_output.py SONGFILE OUTPUT.xls [NAME]
Prints one line of "key=value" pairs, then a line of findings (or "ok").
Exit status 0 when the file was read, whatever it holds; 1 when it was not.
"""
import os
import sys

import xlrd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import song_columns

HEADER_FIRST = song_columns.HEADER[0]
CODE_FIELD = song_columns.FIELDS[song_columns.CODE]
CODE_COLUMN = song_columns.CODE
CODE_LETTER = chr(ord("A") + CODE_COLUMN)  # the code column's name in a worksheet


def expected_codes(songs):
    codes = []
    with open(songs, "rb") as f:
        for line in f.read().split(b"\r\n"):
            # Codes are ASCII digits; GBK trail bytes never fall on "||" here
            # for field 1, which comes before any name.
            fields = line.split(b"||")
            if len(fields) > 2:
                codes.append(fields[CODE_FIELD].decode("ascii", "replace"))
    return codes


def main():
    songs, output = sys.argv[1], sys.argv[2]
    codes = expected_codes(songs)
    try:
        book = xlrd.open_workbook(output, on_demand=True)
    except Exception as e:  # noqa: BLE001 - any failure to read is the finding
        print(f"read=failed error={type(e).__name__}: {e}")
        print("findings: unreadable by xlrd")
        return 1
    rows = 0
    code_numbers = code_wrong = code_empty = other_numbers = 0
    first_bad = None
    index = 0  # next expected song
    sheets = book.nsheets
    for s in range(sheets):
        sheet = book.get_sheet(s)
        start = 0
        if sheet.nrows and sheet.ncols and sheet.cell_value(0, 0) == HEADER_FIRST:
            start = 1
        for r in range(start, sheet.nrows):
            rows += 1
            types = sheet.row_types(r)
            values = sheet.row_values(r)
            for c, t in enumerate(types):
                if c != CODE_COLUMN and t == xlrd.XL_CELL_NUMBER:
                    other_numbers += 1
            if CODE_COLUMN < len(types):
                t, v = types[CODE_COLUMN], values[CODE_COLUMN]
            else:
                t, v = xlrd.XL_CELL_EMPTY, ""
            want = codes[index] if index < len(codes) else None
            if t == xlrd.XL_CELL_NUMBER:
                code_numbers += 1
                if first_bad is None:
                    first_bad = f"{sheet.name}!{CODE_LETTER}{r + 1}={v!r} (want {want!r})"
            elif v != want:
                if v == "":
                    code_empty += 1
                else:
                    code_wrong += 1
                if first_bad is None:
                    first_bad = f"{sheet.name}!{CODE_LETTER}{r + 1}={v!r} (want {want!r})"
            index += 1
        book.unload_sheet(s)
    expected = len(codes)
    print(f"read=ok sheets={sheets} rows={rows} expected={expected} "
          f"code_numbers={code_numbers} code_wrong={code_wrong} code_empty={code_empty} other_numbers={other_numbers}"
          + (f" first_bad={first_bad}" if first_bad else ""))
    findings = []
    if rows < expected:
        lost = expected - rows
        findings.append(f"loses rows: {lost:,} of {expected:,} songs missing "
                        f"(only {rows:,} arrived)")
    elif rows > expected:
        findings.append(f"extra rows: {rows - expected:,} more than {expected:,} songs")
    if code_numbers:
        findings.append(f"codes became numbers: {code_numbers:,} code cells are numbers "
                        f"(leading zeros gone)")
    if code_wrong:
        findings.append(f"codes differ: {code_wrong:,} code cells are not the song's code")
    if code_empty:
        findings.append(f"codes missing: {code_empty:,} code cells are empty")
    if other_numbers:
        findings.append(f"{other_numbers:,} other cells became numbers")
    print("findings: " + ("; ".join(findings) if findings else "ok"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
