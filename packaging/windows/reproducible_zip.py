#!/usr/bin/env python3
"""Writes a zip again so that the same files always give the same bytes:
each entry once, in name order, dated EPOCH, with its permission bits and
nothing else of the file it was made from. (The zip CPack writes also
carries each staged file's access and change times and its owner, which
differ from one build to the next.)

    reproducible_zip.py ZIP EPOCH

EPOCH is in seconds since 1970 (UTC), as SOURCE_DATE_EPOCH; a zip holds no
time before 1980, so an earlier one becomes 1980-01-01.
"""
import os
import sys
import time
import zipfile

EARLIEST = 315532800  # 1980-01-01 00:00:00 UTC
MSDOS_DIRECTORY = 0x10


def rewrite(path, epoch):
    stamp = time.gmtime(max(epoch, EARLIEST))[:6]
    entries = {}
    with zipfile.ZipFile(path) as source:
        for info in source.infolist():
            # Each component's files come with their folders: a folder may
            # be listed more than once, a file may not.
            if info.filename in entries and not info.is_dir():
                raise SystemExit("%s: %s is in it twice" % (path, info.filename))
            entries[info.filename] = (info, source.read(info))
    temporary = path + ".tmp"
    with zipfile.ZipFile(temporary, "w") as target:
        for name in sorted(entries):
            old, data = entries[name]
            info = zipfile.ZipInfo(old.filename, date_time=stamp)
            info.create_system = 3  # Unix, so that the permission bits count
            if old.is_dir():
                # A folder's bits came from the umask of whoever built it.
                info.external_attr = 0o40755 << 16 | MSDOS_DIRECTORY
            else:
                # Set by the install rules: 0644, or 0755 for the programs.
                info.external_attr = old.external_attr & 0xFFFF0000
                info.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(info, data)
    os.replace(temporary, path)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 64
    rewrite(argv[1], int(argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
