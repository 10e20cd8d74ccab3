#!/usr/bin/env python3
"""Writes the header of what the real libraries' calls must show, worked out
here without the tool or the DLLs: zlib's version and compress from Python's
zlib, the SHA-256 hash from hashlib, libgcrypt's version from the Debian
package's. Usage: real_library_rows.py OUTPUT"""
import hashlib
import subprocess
import sys
import zlib

TEXT = b"hello hello hello hello"  # compressed into a buffer of 32 bytes
BUFFER = 32


def hex_row(data):
    return " ".join("%02X" % b for b in data)


def main():
    compressed = zlib.compress(TEXT)  # compress() uses the default level too
    if len(compressed) > BUFFER:
        sys.exit("the compressed text does not fit its buffer")
    version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "libgcrypt-mingw-w64-dev"],
                             check=True, capture_output=True, text=True).stdout
    upstream = version.split("-")[0].split(":")[-1]
    rows = {
        "REAL_ZLIB_VERSION": zlib.ZLIB_RUNTIME_VERSION,
        "REAL_COMPRESS_TEXT": TEXT.decode(),
        "REAL_COMPRESS_LENGTH": str(len(compressed)),
        "REAL_COMPRESS_SOURCE_LENGTH": str(len(TEXT)),
        "REAL_COMPRESS_HEX": hex_row(compressed + bytes(BUFFER - len(compressed))),
        "REAL_SHA256_HEX": hex_row(hashlib.sha256(b"abc").digest()),
        "REAL_GCRYPT_VERSION": upstream,
    }
    with open(sys.argv[1], "w") as out:
        out.write("// Written by real_library_rows.py: what the calls must show.\n#pragma once\n")
        for name, value in rows.items():
            out.write('#define %s "%s"\n' % (name, value))


main()
