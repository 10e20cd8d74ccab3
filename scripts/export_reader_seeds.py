#!/usr/bin/env python3
"""Writes the seeds of the export-walk fuzz target that this script owns
into tests/fuzz/export_reader/corpus: small images laid out as in memory,
one export directory each. Run once by hand; the seeds are kept in the
repository."""
import os
import struct

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz",
                      "export_reader", "corpus")
NT = 0x40
DIRECTORY = 0x180


def image(size, plus=False, names=(b"AAA", b"BBB", b"CCC"), ordinals=(0, 1, 2), name_at=None,
          function_count=None, slots=None, base=1):
    """An image of `size` bytes exporting `names` with the given ordinals.
    The tables follow the directory; the names follow them, or, for the
    second name, begin at name_at when given. NumberOfFunctions is the
    number of names unless function_count is given. `slots`, when given, is
    the whole address table (0 for a gap), `base` the ordinal of slot 0."""
    b = bytearray(size)
    b[0:2] = b"MZ"
    struct.pack_into("<I", b, 0x3C, NT)
    b[NT:NT + 4] = b"PE\0\0"
    struct.pack_into("<HH", b, NT + 4, 0x8664 if plus else 0x14C, 1)
    struct.pack_into("<HH", b, NT + 0x14, 0xF0 if plus else 0xE0, 0x2102)
    struct.pack_into("<H", b, NT + 0x18, 0x20B if plus else 0x10B)
    struct.pack_into("<I", b, NT + 0x50, size)  # SizeOfImage
    count_at, entry_at = (0x84, 0x88) if plus else (0x74, 0x78)
    struct.pack_into("<III", b, NT + count_at, 16, DIRECTORY, 0x28)
    n = len(names)
    functions = DIRECTORY + 0x28
    table = slots if slots is not None else [0x100 + 4 * i for i in range(n)]
    name_table = functions + 4 * len(table)
    ordinal_table = name_table + 4 * n
    text = ordinal_table + 2 * n
    count = len(table) if function_count is None else function_count
    struct.pack_into("<IIIII", b, DIRECTORY + 0x14, count, n, functions, name_table, ordinal_table)
    struct.pack_into("<I", b, DIRECTORY + 0x10, base)  # ordinal Base
    for i, address in enumerate(table):
        struct.pack_into("<I", b, functions + 4 * i, address)
    for i, name in enumerate(names):
        struct.pack_into("<H", b, ordinal_table + 2 * i, ordinals[i])
        at = name_at if (name_at is not None and i == 1) else text
        struct.pack_into("<I", b, name_table + 4 * i, at)
        b[at:at + len(name) + 1] = name + b"\0"
        if at == text:
            text += len(name) + 1
    return b


def write(name, data):
    with open(os.path.join(CORPUS, name), "wb") as f:
        f.write(data)


write("pe32plus_abc", image(512, plus=True))
write("permuted_ordinals", image(512, ordinals=(2, 0, 1)))
# Two pages; the second name begins 6 bytes before the page boundary and
# ends in the second page, which the steering bytes at the end lock: the
# name's page-boundary probe must refuse it.
across = image(0x2000, names=(b"AAA", b"NAME_ACROSS_THE_PAGE", b"CCC"), name_at=0xFFA)
across[-3:] = bytes([2, 0, 0])  # lock page 1, no probe failures, no cut
write("name_across_locked_page", across)
# NumberOfFunctions 2 under three names: the third name's ordinal 2 lies
# just past the address table, whose end the walk keeps to.
write("ordinal_at_function_count", image(512, function_count=2))
# Exports without names between gaps: Base 5, names on slots 0 and 3,
# nameless exports on slots 2, 4 and 7 (ordinals 7, 9 and 12).
write("nameless_between_gaps",
      image(512, names=(b"AAA", b"BBB"), ordinals=(0, 3),
            slots=(0x100, 0, 0x104, 0x108, 0x10C, 0, 0, 0x110), base=5))
# NumberOfFunctions far beyond the image, Base near the last ordinal.
write("nameless_count_beyond_image",
      image(512, names=(b"AAA",), ordinals=(1,), slots=(0x100, 0x104, 0x108),
            function_count=0xFFFFFFFF, base=65533))
