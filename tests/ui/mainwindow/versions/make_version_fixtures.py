#!/usr/bin/env python3
"""Writes project folders with kept versions for the version listing tests.

Usage: make_version_fixtures.py <root>

A version file (.mvv) is the project JSON behind a 4-byte big-endian length
and a zlib stream; .mvproj is the JSON as it is.
"""
import json
import os
import struct
import sys
import zlib


def document(name, identity=None, extra=""):
    meta = {"projectName": name, "tempo": 120.0}
    if identity is not None:
        meta["projectId"] = identity
    text = json.dumps({"metadata": meta, "tracks": []}, indent=4)
    return (extra + text).encode("utf-8") if extra else text.encode("utf-8")


def write(path, data, mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


def mvv(raw):
    return struct.pack(">I", len(raw)) + zlib.compress(raw, 9)


# 2025-03-10 12:00:00 UTC and later hours, used as file times.
BASE = 1741608000


def main(root):
    # A project alone in its folder: one identity subfolder and flat versions.
    alone = os.path.join(root, "Alone")
    write(os.path.join(alone, "Song.morvellan"), document("Song", "songid"))
    sub = os.path.join(alone, "Versions", "songid")
    write(os.path.join(sub, "20250314-101530-123Z.mvv"), mvv(document("Song v3", "songid")))
    write(os.path.join(sub, "20250314-101530-123Z.png"), b"\x89PNG fixture")
    write(os.path.join(sub, "20250314-101530-123Z.name"), "  Chorus idea \n".encode("utf-8"))
    write(os.path.join(sub, "20250314-091500-000.mvv"), mvv(document("Song v2", "songid")))
    write(os.path.join(sub, "20250314-091500-000.name"), b"  \t\n")
    write(os.path.join(sub, "backup.mvv"), mvv(document("Song backup", "songid")), BASE)
    write(os.path.join(sub, "20250311-120000-000Z.MVV"), mvv(document("Song capitals", "songid")))
    write(os.path.join(sub, "20250312-120000-000Z.mvproj"), document("Song plain", "songid"))
    flat = os.path.join(alone, "Versions")
    write(os.path.join(flat, "20250313-080000-000Z.mvv"), mvv(document("Song flat", "songid")))

    # Two projects sharing one folder and its flat versions.
    shared = os.path.join(root, "Shared")
    write(os.path.join(shared, "A.morvellan"), document("A", "aaa"))
    write(os.path.join(shared, "B.morvellan"), document("B", "bbb"))
    write(os.path.join(shared, ".hidden.morvellan"), document("hidden", "hhh"))
    sv = os.path.join(shared, "Versions")
    write(os.path.join(sv, "20250301-100000-000Z.mvv"), mvv(document("A one", "aaa")))
    write(os.path.join(sv, "20250302-100000-000Z.mvv"), mvv(document("B one", "bbb")))
    write(os.path.join(sv, "20250303-100000-000Z.mvv"), mvv(document("nobody")))
    # The first projectId values are unusable (too long, a backslash); the third is A's.
    skipped = '{"projectId": "%s", "x": {"projectId" : "a\\\\b"}}\n' % ("L" * 65)
    write(os.path.join(sv, "20250304-100000-000Z.mvv"), mvv(document("A again", "aaa", skipped)))
    # Claims 4 GB once expanded.
    write(os.path.join(sv, "20250305-100000-000Z.mvv"), b"\xff\xff\xff\xff" + zlib.compress(b"{}", 9))

    # A project alone whose Versions folder holds two identity folders.
    multi = os.path.join(root, "Multi")
    write(os.path.join(multi, "Song.morvellan"), document("Multi", "m1"))
    write(os.path.join(multi, "Versions", "m1", "20250301-100000-000Z.mvv"), mvv(document("mine", "m1")))
    write(os.path.join(multi, "Versions", "m2", "20250302-100000-000Z.mvv"), mvv(document("theirs", "m2")))

    # A folder outside that a crafted identity would point at.
    write(os.path.join(root, "Music", "20250301-100000-000Z.mvv"), mvv(document("private")))
    write(os.path.join(root, "Evil", "Evil.morvellan"), document("Evil", "../../Music"))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_version_fixtures.py <root>")
    main(sys.argv[1])
