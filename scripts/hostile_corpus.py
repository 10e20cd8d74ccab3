#!/usr/bin/env python3
"""Writes a corpus of damaged PE files for scripts/hostile_corpus.sh: copies of
the given DLLs, each with one targeted damage (a header field, the section
table, a data directory, a field of the export or import directory, the
machine), two to four of them at once, or a few random bytes changed, or cut
short. The same seed writes
the same corpus.

Usage: hostile_corpus.py SEED COUNT OUT_DIR LIST_FILE SOURCE[=MODE]...
  MODE is how the driver picks the name it types for copies of that source:
  L (one of the names listed, the default) or R (a name of its own making).
Writes OUT_DIR/NNNN_<kind>_<source>.dll and appends a line a file to
LIST_FILE: the file's path, a tab, the mode.
"""
import os
import random
import struct
import sys

HUGE = [0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0, 0x7FF00000, 0x10000000]


class Pe:
    def __init__(self, data):
        self.data = data
        self.nt = struct.unpack_from("<I", data, 0x3C)[0]
        self.ok = len(data) >= self.nt + 24 and data[self.nt:self.nt + 4] == b"PE\0\0"
        if not self.ok:
            return
        self.sections_count, self.optional_size = struct.unpack_from("<H12xH", data, self.nt + 6)
        self.optional = self.nt + 24
        self.magic = struct.unpack_from("<H", data, self.optional)[0]
        self.pe32 = self.magic == 0x10B
        self.directories = self.optional + (96 if self.pe32 else 112)
        self.section_table = self.optional + self.optional_size
        self.sections = []
        for i in range(self.sections_count):
            at = self.section_table + 40 * i
            if at + 40 > len(data):
                break
            vsize, va, rsize, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((va, max(vsize, rsize), raw, rsize))

    def offset(self, rva):
        for va, size, raw, rsize in self.sections:
            if va <= rva < va + size and rva - va < rsize:
                return raw + rva - va
        return None

    def directory(self, index):
        at = self.directories + 8 * index
        if at + 8 > len(self.data):
            return 0, 0, at
        rva, size = struct.unpack_from("<II", self.data, at)
        return rva, size, at

    def u32(self, at, value):
        if at is not None and 0 <= at and at + 4 <= len(self.data):
            struct.pack_into("<I", self.data, at, value & 0xFFFFFFFF)
            return True
        return False

    def u16(self, at, value):
        if at is not None and 0 <= at and at + 2 <= len(self.data):
            struct.pack_into("<H", self.data, at, value & 0xFFFF)
            return True
        return False


def export_dir(pe):
    rva, _, _ = pe.directory(0)
    return pe.offset(rva) if rva else None


def import_dir(pe):
    rva, _, _ = pe.directory(1)
    return pe.offset(rva) if rva else None


# Each damage changes pe.data in place and gives False when it does not
# apply to this file (the caller falls back to random bytes).
def d_dos_magic(pe, rng):
    return pe.u16(0, rng.choice([0, 0x4D5A, rng.randrange(0x10000)]))


def d_lfanew(pe, rng):
    return pe.u32(0x3C, rng.choice([0, 4, len(pe.data) - 2, len(pe.data) + 100, 0x80000000,
                                    0xFFFFFFFF, rng.randrange(len(pe.data))]))


def d_signature(pe, rng):
    return pe.u32(pe.nt, rng.choice([0, 0x00004550 ^ (1 << rng.randrange(32)), 0x00014550]))


def d_machine(pe, rng):
    return pe.u16(pe.nt + 4, rng.choice([0xAA64, 0x01C4, 0x01C0, 0x0200, 0x8664, 0x014C, 0xA641,
                                         0x5064, 0, rng.randrange(0x10000)]))


def d_machine_arm64(pe, rng):
    return pe.u16(pe.nt + 4, 0xAA64)


def d_machine_arm(pe, rng):
    return pe.u16(pe.nt + 4, 0x01C4)


def d_machine_ia64(pe, rng):
    return pe.u16(pe.nt + 4, 0x0200)


def d_section_count(pe, rng):
    return pe.u16(pe.nt + 6, rng.choice([0, 1, 0xFFFF, 96, 97, pe.sections_count + 1,
                                         max(pe.sections_count - 1, 0)]))


def d_optional_size(pe, rng):
    return pe.u16(pe.nt + 20, rng.choice([0, 2, 0x60, 0xE0, 0xF0, 0xFFFF, rng.randrange(0x10000)]))


def d_magic(pe, rng):
    return pe.u16(pe.optional, rng.choice([0x20B if pe.pe32 else 0x10B, 0x107,
                                           rng.randrange(0x10000)]))


def d_size_of_image(pe, rng):
    at = pe.optional + 56
    now = struct.unpack_from("<I", pe.data, at)[0]
    return pe.u32(at, rng.choice([0, 1, 0x1000, now // 2, now - 1, now + 0x100000, 0x7FFFFFFF,
                                  0xFFFFFFFF]))


def d_size_of_headers(pe, rng):
    return pe.u32(pe.optional + 60, rng.choice([0, 1, 0x10000000, 0xFFFFFFFF, len(pe.data) + 1]))


def d_section_alignment(pe, rng):
    at = pe.optional + 32 + rng.choice([0, 4])
    return pe.u32(at, rng.choice([0, 1, 3, 0x200, 0x80000000, 0xFFFFFFFF]))


def d_rva_count(pe, rng):
    return pe.u32(pe.directories - 4, rng.choice([0, 1, 2, 17, 0x100, 0xFFFFFFFF]))


def d_directory(pe, rng):
    index = rng.choice([0, 0, 0, 1, 1, 2, 5, 9, 12, 13, 14])
    _, _, at = pe.directory(index)
    field = at + rng.choice([0, 4])
    return pe.u32(field, rng.choice(HUGE + [rng.randrange(1 << 32)]))


def d_section_field(pe, rng):
    if not pe.sections:
        return False
    at = pe.section_table + 40 * rng.randrange(len(pe.sections))
    field = rng.choice([8, 12, 16, 20, 36])  # VirtualSize, VirtualAddress, raw size, raw, flags
    return pe.u32(at + field, rng.choice(HUGE + [rng.randrange(1 << 32), len(pe.data)]))


EXPORT_FIELDS = {"functions": 0x14, "names": 0x18, "function_table": 0x1C, "name_table": 0x20,
                 "ordinal_table": 0x24, "name": 0x0C, "base": 0x10}


def export_field(name):
    def damage(pe, rng):
        at = export_dir(pe)
        if at is None:
            return False
        values = HUGE + [0x3EB, 0x10000, rng.randrange(1 << 32)]
        if name == "base":
            # Ordinals that run past 65,535, and a Base of 0.
            values += [0xFFFF, 0xFFFE, 0xFFF0, 0x10001, 0]
        if name in ("function_table", "name_table", "ordinal_table", "name"):
            size_of_image = struct.unpack_from("<I", pe.data, pe.optional + 56)[0]
            rva, size, _ = pe.directory(0)
            # Into the headers, at the image's end, into the directory itself.
            values += [0x40, size_of_image - 2, size_of_image - 4, rva, rva + size - 2]
        return pe.u32(at + EXPORT_FIELDS[name], rng.choice(values))
    return damage


def d_export_name_rva(pe, rng):
    at = export_dir(pe)
    if at is None:
        return False
    count, _, names = struct.unpack_from("<III", pe.data, at + 0x18)
    table = pe.offset(names)
    if table is None or count == 0:
        return False
    size_of_image = struct.unpack_from("<I", pe.data, pe.optional + 56)[0]
    for _ in range(rng.choice([1, 1, 3])):
        i = rng.randrange(min(count, 4096))
        pe.u32(table + 4 * i, rng.choice(HUGE + [size_of_image - 1, size_of_image,
                                                 rng.randrange(1 << 32)]))
    return True


def d_export_ordinal(pe, rng):
    at = export_dir(pe)
    if at is None:
        return False
    count, _, _, ordinals = struct.unpack_from("<IIII", pe.data, at + 0x18)
    table = pe.offset(ordinals)
    if table is None or count == 0:
        return False
    i = rng.randrange(min(count, 4096))
    return pe.u16(table + 2 * i, rng.choice([0xFFFF, 0x8000, count, rng.randrange(0x10000)]))


def d_export_function_rva(pe, rng):
    at = export_dir(pe)
    if at is None:
        return False
    count, _, functions = struct.unpack_from("<III", pe.data, at + 0x14)
    table = pe.offset(functions)
    if table is None or count == 0:
        return False
    rva, size, _ = pe.directory(0)
    i = rng.randrange(min(count, 4096))
    # Outside the image, into the headers, a forwarder string that is none.
    return pe.u32(table + 4 * i, rng.choice(HUGE + [0x40, rva + 4, rva + size - 1]))


def d_import_entry(pe, rng):
    at = import_dir(pe)
    if at is None:
        return False
    entry = at + 20 * rng.randrange(2)
    field = rng.choice([0, 12, 16])  # OriginalFirstThunk, Name, FirstThunk
    return pe.u32(entry + field, rng.choice(HUGE + [rng.randrange(1 << 32)]))


def d_import_thunk(pe, rng):
    at = import_dir(pe)
    if at is None:
        return False
    first = struct.unpack_from("<I", pe.data, at)[0] or struct.unpack_from("<I", pe.data, at + 16)[0]
    table = pe.offset(first)
    if table is None:
        return False
    if pe.pe32:
        return pe.u32(table, rng.choice([0x7FFFFFFF, 0x80000000 | rng.randrange(0x10000),
                                         0x0FFFFFFF, rng.randrange(1 << 32)]))
    struct.pack_into("<Q", pe.data, table, rng.choice([0x7FFFFFFF, 1 << 63 | 0xFFFF,
                                                       rng.randrange(1 << 64)]))
    return True


def d_random_header_bytes(pe, rng):
    limit = min(len(pe.data), 0x400)
    for _ in range(rng.choice([1, 2, 4, 8])):
        pe.data[rng.randrange(limit)] = rng.randrange(256)
    return True


def d_random_bytes(pe, rng):
    for _ in range(rng.choice([4, 16, 64])):
        pe.data[rng.randrange(len(pe.data))] = rng.randrange(256)
    return True


def d_export_bytes(pe, rng):
    at = export_dir(pe)
    if at is None:
        return False
    _, size, _ = pe.directory(0)
    span = max(min(size, len(pe.data) - at), 1)
    for _ in range(rng.choice([1, 4, 16])):
        i = at + rng.randrange(span)
        if i < len(pe.data):
            pe.data[i] = rng.randrange(256)
    return True


DAMAGES = [
    ("dosmagic", d_dos_magic), ("lfanew", d_lfanew), ("signature", d_signature),
    ("machine", d_machine), ("arm64", d_machine_arm64), ("arm", d_machine_arm),
    ("ia64", d_machine_ia64), ("nsections", d_section_count), ("optsize", d_optional_size),
    ("magic", d_magic), ("imagesize", d_size_of_image), ("headersize", d_size_of_headers),
    ("alignment", d_section_alignment), ("rvacount", d_rva_count), ("directory", d_directory),
    ("section", d_section_field), ("section2", d_section_field),
    ("nfunctions", export_field("functions")), ("nnames", export_field("names")),
    ("nnames2", export_field("names")), ("functable", export_field("function_table")),
    ("nametable", export_field("name_table")), ("ordtable", export_field("ordinal_table")),
    ("dllname", export_field("name")), ("base", export_field("base")),
    ("namerva", d_export_name_rva), ("namerva2", d_export_name_rva),
    ("ordinal", d_export_ordinal), ("funcrva", d_export_function_rva),
    ("funcrva2", d_export_function_rva), ("import", d_import_entry),
    ("import2", d_import_entry), ("thunk", d_import_thunk), ("hdrbytes", d_random_header_bytes),
    ("bytes", d_random_bytes), ("expbytes", d_export_bytes), ("expbytes2", d_export_bytes),
    ("truncate", None), ("truncate2", None), ("combo", "combo"), ("combo2", "combo"),
]
SINGLE = [damage for _, damage in DAMAGES if callable(damage)]


def truncate(data, rng):
    pe = Pe(bytearray(data))
    points = [0, 1, 2, 63, 64, 0x3C + 2, len(data) // 2, len(data) - 1, rng.randrange(len(data))]
    if pe.ok:
        points += [pe.nt + 4, pe.nt + 24, pe.optional + 60, pe.section_table + 20]
        points += [raw + rng.randrange(max(rsize, 1)) for _, _, raw, rsize in pe.sections]
    return bytes(data[:max(0, min(rng.choice(points), len(data)))])


def main():
    seed, count, out_dir, list_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    sources = []
    for arg in sys.argv[5:]:
        path, _, mode = arg.partition("=")
        sources.append((path, open(path, "rb").read(), mode or "L"))
    rng = random.Random(seed)
    os.makedirs(out_dir, exist_ok=True)
    with open(list_file, "a") as listing:
        for i in range(count):
            kind, damage = DAMAGES[i % len(DAMAGES)]
            path, data, mode = sources[rng.randrange(len(sources))]
            if damage is None:
                out = truncate(data, rng)
            elif damage == "combo":
                # Two to four damages at once: each alone may be refused
                # early, together they reach further.
                pe = Pe(bytearray(data))
                if pe.ok:
                    for _ in range(rng.randrange(2, 5)):
                        rng.choice(SINGLE)(pe, rng)
                else:
                    d_random_bytes(pe, rng)
                out = bytes(pe.data)
            else:
                pe = Pe(bytearray(data))
                if not pe.ok or not damage(pe, rng):
                    kind = "bytes"
                    d_random_bytes(pe, rng)
                out = bytes(pe.data)
            base = os.path.splitext(os.path.basename(path))[0]
            name = os.path.join(out_dir, "%04d_%s_%s.dll" % (i, kind, base))
            with open(name, "wb") as f:
                f.write(out)
            listing.write("%s\t%s\n" % (os.path.abspath(name), mode))


main()
