#!/usr/bin/env python3
"""Writes a copy of a PE file with one field damaged, for the fixtures that
the system's own loader or lookup faults on.

Usage: damage_pe.py <in> <out> <damage>
  name-count     the export directory's NumberOfNames becomes 0x7fffffff,
                 far beyond the tables the file holds
  import-name    the first import descriptor's Name points 0x7ff00000 bytes
                 into an image that is much smaller
  image-size     SizeOfImage ends where the last section begins, short of
                 what the sections reach: the system's loader refuses the
                 file (error 193) and maps nothing of it
  export-name-empty
                 the first name of the export name table becomes empty (its
                 first byte a NUL), as no linker writes one; the table stays
                 sorted when that name sorted first
  import-rename=NAME
                 the first imported module's name becomes NAME, written over
                 the old one in place, for names no linker writes: NAME with
                 Python's backslash escapes (\\x1b, \\r, \\xc3\\xa9 for the
                 UTF-8 of an e acute), at most as long as the old one
"""
import struct
import sys


def rva_offset(data, sections, rva):
    for virtual_address, size, raw in sections:
        if virtual_address <= rva < virtual_address + size:
            return raw + rva - virtual_address
    sys.exit("rva 0x%x lies in no section" % rva)


def main():
    source, target, damage = sys.argv[1:4]
    data = bytearray(open(source, "rb").read())
    nt = struct.unpack_from("<I", data, 0x3C)[0]
    if data[nt:nt + 4] != b"PE\0\0":
        sys.exit("%s: no PE header" % source)
    section_count, optional_size = struct.unpack_from("<H12xH", data, nt + 6)
    optional = nt + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    sections = []
    for i in range(section_count):
        at = optional + optional_size + 40 * i
        virtual_size, virtual_address, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
        sections.append((virtual_address, max(virtual_size, raw_size), raw))
    if damage == "name-count":
        exports = struct.unpack_from("<I", data, directories)[0]
        struct.pack_into("<I", data, rva_offset(data, sections, exports) + 0x18, 0x7FFFFFFF)
    elif damage == "import-name":
        imports = struct.unpack_from("<I", data, directories + 8)[0]
        struct.pack_into("<I", data, rva_offset(data, sections, imports) + 12, 0x7FF00000)
    elif damage == "image-size":
        struct.pack_into("<I", data, optional + 56, max(va for va, _, _ in sections))
    elif damage == "export-name-empty":
        exports = rva_offset(data, sections, struct.unpack_from("<I", data, directories)[0])
        names = struct.unpack_from("<I", data, exports + 0x20)[0]
        first = struct.unpack_from("<I", data, rva_offset(data, sections, names))[0]
        data[rva_offset(data, sections, first)] = 0
    elif damage.startswith("import-rename="):
        escaped = damage[len("import-rename="):]
        name = escaped.encode("latin-1").decode("unicode_escape").encode("latin-1")
        imports = struct.unpack_from("<I", data, directories + 8)[0]
        name_rva = struct.unpack_from("<I", data, rva_offset(data, sections, imports) + 12)[0]
        at = rva_offset(data, sections, name_rva)
        old = data[at:data.index(b"\0", at)]
        if len(name) > len(old) or b"\0" in name:
            sys.exit("%r does not fit over %r" % (name, bytes(old)))
        data[at:at + len(old)] = name + b"\0" * (len(old) - len(name))
    else:
        sys.exit("unknown damage %s" % damage)
    open(target, "wb").write(data)


main()
