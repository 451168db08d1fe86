#!/usr/bin/env python3
"""Writes a zip of the files and folders named on standard input, one a line, in that order,
every one with the time SOURCE_DATE_EPOCH and its mode, so that the same files give the
same bytes. Each entry carries its time in UTC too (the "UT" extra field): a zip's own
times are local times without a zone, which unzip would take in the unpacker's zone.
    tools/make_zip.py ZIP SOURCE_DATE_EPOCH <NAMES"""
import os
import stat
import struct
import sys
import time
import zipfile


def entry(name, epoch):
    mode = os.lstat(name).st_mode
    is_dir = stat.S_ISDIR(mode)
    info = zipfile.ZipInfo(name.rstrip("/") + ("/" if is_dir else ""),
                           time.gmtime(epoch)[:6])
    info.create_system = 3  # Unix: the mode below is read
    info.external_attr = (stat.S_IFMT(mode) | stat.S_IMODE(mode)) << 16
    if is_dir:
        info.external_attr |= 0x10  # MS-DOS's folder flag
    # "UT": flags (the modification time alone), then that time in seconds since 1970, UTC.
    info.extra = struct.pack("<2sHBl", b"UT", 5, 1, epoch)
    info.compress_type = zipfile.ZIP_STORED if is_dir else zipfile.ZIP_DEFLATED
    return info, is_dir


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_zip.py ZIP SOURCE_DATE_EPOCH <NAMES")
    epoch = int(sys.argv[2])
    with zipfile.ZipFile(sys.argv[1], "w") as archive:
        for name in sys.stdin.read().splitlines():
            info, is_dir = entry(name, epoch)
            if is_dir:
                archive.writestr(info, b"")
            else:
                with open(name, "rb") as source:
                    archive.writestr(info, source.read(), compresslevel=9)


if __name__ == "__main__":
    main()
