#!/usr/bin/env python3
"""The same job as karvelo-batch --xls, done the way a pandas user would with
Debian's python3-pandas 1.5: read_csv splitting at "||" (the python engine,
since the separator is a regular expression), every field as a string, then
to_excel with the xlwt engine (the one pandas 1.5 uses for .xls).

usage: pandas_export.py SONGFILE OUTPUT.xls
"""
import os
import sys
import warnings

import pandas as pd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from song_columns import FIELDS, HEADER

# pandas 1.5 warns that the xlwt engine is deprecated; the warning is noise here.
warnings.simplefilter("ignore", FutureWarning)

songs, out = sys.argv[1], sys.argv[2]
frame = pd.read_csv(songs, sep=r"\|\|", engine="python", header=None, dtype=str,
                    encoding="gbk", keep_default_na=False)
listing = frame[FIELDS]
listing.columns = HEADER
listing.to_excel(out, engine="xlwt", index=False, sheet_name="Sheet1")
