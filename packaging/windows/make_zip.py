#!/usr/bin/env python3
"""Zips one folder reproducibly: the same files give the same bytes.

    make_zip.py EPOCH ROOT FOLDER ZIP

Stores ROOT/FOLDER and everything below it under the name FOLDER/, in sorted
order, every entry with the time EPOCH (seconds since 1970, as
SOURCE_DATE_EPOCH gives it; UTC), permissions 0644 for files and 0755 for
folders, and the same compression. Nothing of the machine, the user or the
moment of the run goes into the archive.
"""

import os
import sys
import time
import zipfile

# The earliest time a zip entry can hold.
ZIP_EPOCH = (1980, 1, 1, 0, 0, 0)


def entry_time(epoch):
    moment = time.gmtime(epoch)[:6]
    return max(moment, ZIP_EPOCH)


def entry(name, date_time, mode):
    info = zipfile.ZipInfo(name, date_time)
    info.create_system = 3  # Unix, so that the permissions below are read
    info.external_attr = mode << 16
    return info


def folder_entries(root, folder):
    """Every folder and file below root/folder, as archive names, sorted."""
    names = [folder + "/"]
    for current, folders, files in os.walk(os.path.join(root, folder)):
        folders.sort()
        relative = os.path.relpath(current, root).replace(os.sep, "/")
        names += [relative + "/" + name + "/" for name in folders]
        names += [relative + "/" + name for name in files]
    return sorted(set(names))


def write_zip(epoch, root, folder, zip_path):
    date_time = entry_time(epoch)
    with zipfile.ZipFile(zip_path, "w") as archive:
        for name in folder_entries(root, folder):
            if name.endswith("/"):
                archive.writestr(entry(name, date_time, 0o40755), b"")
                continue
            with open(os.path.join(root, name), "rb") as source:
                data = source.read()
            info = entry(name, date_time, 0o100644)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)


def main(arguments):
    if len(arguments) != 4:
        sys.exit(__doc__)
    epoch, root, folder, zip_path = arguments
    write_zip(int(epoch), root, folder, zip_path)


if __name__ == "__main__":
    main(sys.argv[1:])
