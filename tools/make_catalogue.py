#!/usr/bin/env python3
"""Writes a synthetic song-search file: SONGS lines of 28 GBK fields joined by
"||", CR LF after each line, about 150 bytes a song. Names mix simplified and
traditional characters, some of whose second byte is 0x7C ("|"), as real
Cantonese catalogues do. Deterministic for a given --seed.

usage: make_catalogue.py SONGS OUTPUT [--seed N]
"""
import argparse
import random

# Characters common in song and singer names, and traditional ones whose GBK
# trail byte is 0x7C.
COMMON = ("爱你我的心情人生时光月亮星空雨夜风花海天梦想回忆永远朋友再见"
          "红蓝白春夏秋冬青山水城市故乡远方唱歌快乐孤单温柔")
TRAILING_BAR = "東瑋億觸遼"
SURNAMES = "王李张刘陈杨黄周吴林郭何罗梁宋郑谢韩唐冯"
LANGUAGES = ["国语", "粤语", "闽南语", "英语", "日语", "韩语"]
CATEGORIES = ["流行", "经典", "摇滚", "民歌", "儿歌", "戏曲", "舞曲"]
QUALITIES = ["高清", "标清", "超清"]
VERSIONS = ["MV", "演唱会", "卡拉OK", "影视"]


def name(rng, low, high):
    chars = [rng.choice(COMMON) for _ in range(rng.randint(low, high))]
    if rng.random() < 0.08:
        chars[-1] = rng.choice(TRAILING_BAR)  # ends right before a separator
    return "".join(chars)


def song(rng, number):
    code = f"{number:08d}"
    title = name(rng, 2, 7)
    singer = rng.choice(SURNAMES) + name(rng, 1, 2)
    fields = [
        str(rng.choice([0, 0, 0, -3, 3, 5])),   # 0 volume attenuation
        code,                                    # 1 song code
        f"{code}.mpg",                           # 2 song file
        title,                                   # 3 song name
        "".join(rng.choice("ABCDEFGHJKLMNPQRSTWXYZ") for _ in title),  # 4 initials
        str(len(title)),                         # 5 word count
        rng.choice(CATEGORIES),                  # 6 category
        rng.choice(LANGUAGES),                   # 7 language
        singer,                                  # 8 singer
    ]
    fields += [str(rng.randint(0, 9)) for _ in range(9, 25)]  # 9-24 flags and counters
    fields += [rng.choice(QUALITIES), str(rng.randint(0, 99)), rng.choice(VERSIONS)]  # 25-27
    return "||".join(fields)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("songs", type=int)
    parser.add_argument("output")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    with open(args.output, "wb") as out:
        batch = []
        for number in range(1, args.songs + 1):
            batch.append(song(rng, number))
            if len(batch) == 10000:
                out.write(("\r\n".join(batch) + "\r\n").encode("gbk"))
                batch = []
        if batch:
            out.write(("\r\n".join(batch) + "\r\n").encode("gbk"))


if __name__ == "__main__":
    main()
