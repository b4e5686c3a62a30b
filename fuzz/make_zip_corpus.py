#!/usr/bin/python3
"""Makes the ZIP reader fuzzer's seed archives (small, every entry form).

usage: make_zip_corpus.py OUT_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

TEXT = b"".join(b"plugin %d saltychat teamspeak kestrove\n" % i for i in range(60))


def python_zip(path, method, **kwargs):
    with zipfile.ZipFile(path, "w", **kwargs) as archive:
        archive.writestr("plugins/a.dll", TEXT, compress_type=method)
        archive.writestr("plugins/", b"")
        archive.writestr("b.txt", b"short", compress_type=method)


def raw_entry(path, method, data, packed, flags=0):
    name = b"plugins/z.dll"
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, flags, method, 0, 0x21, crc, len(packed), len(data),
                        len(name), 0) + name + packed
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, flags, method, 0, 0x21, crc, len(packed),
                          len(data), len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    with open(path, "wb") as f:
        f.write(local + central + end)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, method in (("stored", zipfile.ZIP_STORED), ("deflate", zipfile.ZIP_DEFLATED),
                         ("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)):
        python_zip(os.path.join(out, name + ".zip"), method)
    zipfile.ZIP64_LIMIT = 0
    python_zip(os.path.join(out, "zip64.zip"), zipfile.ZIP_DEFLATED)
    zipfile.ZIP64_LIMIT = (1 << 31) - 1
    zstd = subprocess.run(["zstd", "-q", "-c"], input=TEXT, check=True, stdout=subprocess.PIPE).stdout
    raw_entry(os.path.join(out, "zstd.zip"), 93, TEXT, zstd)
    xz = subprocess.run(["xz", "-c"], input=TEXT, check=True, stdout=subprocess.PIPE).stdout
    raw_entry(os.path.join(out, "xz.zip"), 95, TEXT, xz)
    # Zstandard data of several frames: a skippable one, an empty one, two with data.
    frames = (struct.pack("<II", 0x184D2A50, 4) + b"note" + zstd +
              subprocess.run(["zstd", "-q", "-c"], input=b"", check=True, stdout=subprocess.PIPE).stdout + zstd)
    raw_entry(os.path.join(out, "zstd_frames.zip"), 93, TEXT + TEXT, frames)
    # The smallest Deflate64 stream whose last code ends in its last byte.
    raw_entry(os.path.join(out, "deflate64_small.zip"), 9, b"bbbaaabba", bytes.fromhex("4b4a4a4a4c4c041200"))
    # Archives behind a stub, their offsets as written (also with ZIP64 records).
    for name, limit in (("stub.zip", (1 << 31) - 1), ("stub_zip64.zip", 0)):
        zipfile.ZIP64_LIMIT = limit
        with tempfile.TemporaryDirectory() as folder:
            plain = os.path.join(folder, "plain.zip")
            with zipfile.ZipFile(plain, "w") as archive:
                archive.writestr("plugins/a.dll", TEXT, compress_type=zipfile.ZIP_DEFLATED)
                archive.writestr("b.txt", b"short")
            with open(os.path.join(out, name), "wb") as f:
                f.write(b"MZ stub " * 8 + open(plain, "rb").read())
    zipfile.ZIP64_LIMIT = (1 << 31) - 1
    # A comment holding an end record whose own comment fits in what
    # follows it; only the real one's ends at the end of the file.
    with zipfile.ZipFile(os.path.join(out, "comment_end_record.zip"), "w") as archive:
        archive.comment = b"PK\x05\x06" + bytes(16) + struct.pack("<H", 5) + b"x" * 10
        archive.writestr("plugins/a.dll", TEXT, compress_type=zipfile.ZIP_DEFLATED)
    with tempfile.TemporaryDirectory() as src:
        with open(os.path.join(src, "a.dll"), "wb") as f:
            f.write(TEXT + bytes(range(256)) * 4 + b"A" * 3000)
        for name, options in (("deflate64", ["-mm=Deflate64"]), ("lzma_eos", ["-mm=LZMA"])):
            subprocess.run(["7zz", "a", "-tzip", *options, os.path.abspath(os.path.join(out, name + ".zip")),
                            "a.dll"], cwd=src, check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
