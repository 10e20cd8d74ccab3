#!/usr/bin/env python3
"""Writes a copy of a PE file whose first imported module has another name,
written over the old one in place, for fixtures whose missing module is
named with bytes no linker writes.

Usage: rename_import.py <in> <out> <name>
  name  the new name with Python's backslash escapes (\\x1b, \\r, \\xc3\\xa9
        for the UTF-8 of an e acute), at most as long as the old one
"""
import struct
import sys


def main():
    source, target, escaped = sys.argv[1:4]
    name = escaped.encode("latin-1").decode("unicode_escape").encode("latin-1")
    data = bytearray(open(source, "rb").read())
    nt = struct.unpack_from("<I", data, 0x3C)[0]
    if data[nt:nt + 4] != b"PE\0\0":
        sys.exit("%s: no PE header" % source)
    section_count, optional_size = struct.unpack_from("<H12xH", data, nt + 6)
    optional = nt + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)

    def offset(rva):
        for i in range(section_count):
            at = optional + optional_size + 40 * i
            virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        sys.exit("rva 0x%x lies in no section" % rva)

    imports = struct.unpack_from("<I", data, directories + 8)[0]
    at = offset(struct.unpack_from("<I", data, offset(imports) + 12)[0])
    old = data[at:data.index(b"\0", at)]
    if len(name) > len(old) or b"\0" in name:
        sys.exit("%r does not fit over %r" % (name, bytes(old)))
    data[at:at + len(old)] = name + b"\0" * (len(old) - len(name))
    open(target, "wb").write(data)


main()
