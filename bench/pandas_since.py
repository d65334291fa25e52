#!/usr/bin/env python3
"""The comparison karvelo-batch --since does, the way a pandas user would with
Debian's python3-pandas 1.5: read the previous song-search file and the new
one (read_csv splitting at "||", every field as a string), merge on the code,
and write the codes of the songs the previous file lacks, in the new file's
order, one per CR LF line, as karvelo-batch --since OLDFILE --codes writes
them.

usage: pandas_since.py OLDFILE SONGFILE CODES.txt
"""
import os
import sys

import pandas as pd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from song_columns import CODE, FIELDS

old_file, new_file, out = sys.argv[1], sys.argv[2], sys.argv[3]


def codes(path):
    frame = pd.read_csv(path, sep=r"\|\|", engine="python", header=None, dtype=str, encoding="gbk",
                        keep_default_na=False, usecols=range(max(FIELDS) + 1))
    return frame[[FIELDS[CODE]]].rename(columns={FIELDS[CODE]: "code"})


old, new = codes(old_file), codes(new_file)
merged = new.merge(old.drop_duplicates(), on="code", how="left", indicator=True)
fresh = merged[merged["_merge"] == "left_only"]["code"]
with open(out, "wb") as f:
    f.write("".join(code + "\r\n" for code in fresh).encode("gbk"))
