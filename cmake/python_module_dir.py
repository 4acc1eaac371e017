"""Prints the folder, relative to the install prefix given, where the
interpreter running this imports modules from: the shortest of its
sys.path's package folders that lie under the prefix (of two as short,
the one searched first). For a prefix it
imports nothing from, the folder it would take under /usr/local, or else
the one its install scheme names for any prefix."""
import os
import sys
import sysconfig


def imported_under(prefix):
    prefix = os.path.normpath(prefix)
    folders = [os.path.relpath(entry, prefix) for entry in sys.path
               if os.path.isabs(entry) and entry.endswith("-packages")
               and os.path.commonpath([os.path.normpath(entry), prefix]) == prefix]
    return min(folders, key=lambda folder: folder.count(os.sep)) if folders else None


folder = imported_under(sys.argv[1]) or imported_under("/usr/local")
if folder is None:
    base = os.path.normpath(sys.argv[1])
    folder = os.path.relpath(sysconfig.get_path("purelib", "posix_prefix", vars={"base": base, "platbase": base}), base)
print(folder)
