#!/usr/bin/python3
"""The archives of zip_fixtures.py that try how the reader finds the end
record and reads the central directory: entry counts that wrap past 65,535
or disagree with the headers, comments and appended bytes that hold the end
record's signature, and damaged ZIP64 end records. Other readers check
those that should read as they are made."""
import io
import os
import struct
import subprocess
import sys
import zipfile
import zlib

from zip_fixtures import end_record, python_zip, raw_zip, text_payload
from zip_fixtures_checked import checked_by_others

END = struct.Struct("<IHHHHIIH")  # signature, disks, entries on this disk and in all, size, offset, comment
LOCATOR = struct.Struct("<IIQI")  # signature, disk, offset of the ZIP64 end record, disks
WRAPPED_ENTRIES = 70002


def refused_by_7zip(archive):
    tested = subprocess.run(["7zz", "t", "-tzip", archive], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if tested.returncode == 0:
        sys.exit("7-Zip reads " + archive)


def read_by_zipfile(data):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        return [z.read(info) for info in z.infolist()]


def wrapped_payload(i):
    # Small entries of every kind a web tool packs: empty, short, repeated
    # text, and now and then a larger one.
    if i % 1000 == 999:
        return text_payload(3000, i)
    return b"entry %d of the package\n" % i * (i % 5)


class Check:
    """Another reader run on its own, its output kept in a file so that it
    never waits for this one to read a pipe."""

    def __init__(self, out, name, command):
        self.path = os.path.join(out, name + ".out")
        with open(self.path, "wb") as f:
            self.process = subprocess.Popen(command, stdout=f, stderr=subprocess.DEVNULL)

    def output(self, codes=(0,)):
        self.process.wait()
        out = open(self.path, "rb").read()
        os.remove(self.path)
        if self.process.returncode not in codes:
            sys.exit(" ".join(self.process.args) + " ended with %d" % self.process.returncode)
        return out


def wrapped_count(kind, out, archive):
    """70,002 entries without ZIP64 records and a count left to wrap to
    70,002 mod 65,536 = 4,466, as jszip writes them: Python's zipfile
    writes the archive with its ZIP64 end record and locator (kept as
    zip64.zip), which then lose both. Beside it: count0.zip, its first
    65,536 entries under a count of 0, and count0_gap.zip, the same with
    a record between the directory and its end record. zipfile, unzip,
    7-Zip and bsdtar read the first two; unzip reads the third."""
    files = [("plugins/data/file-%06d.txt" % i, wrapped_payload(i)) for i in range(WRAPPED_ENTRIES)]
    written = io.BytesIO()
    with zipfile.ZipFile(written, "w") as z:
        for i, (name, data) in enumerate(files):
            z.writestr(name, data, compress_type=zipfile.ZIP_STORED if i % 3 == 0 else zipfile.ZIP_DEFLATED)
    zip64 = written.getvalue()
    open(out + "/zip64.zip", "wb").write(zip64)

    end = len(zip64) - END.size
    signature, _, record_offset, _ = LOCATOR.unpack_from(zip64, end - LOCATOR.size)
    if signature != 0x07064B50 or record_offset != end - LOCATOR.size - 56:
        sys.exit("zipfile wrote no ZIP64 end record just before its locator")
    _, _, _, _, _, size, offset, _ = END.unpack_from(zip64, end)
    if offset + size != record_offset:
        sys.exit("zipfile's end record does not hold the directory's own size and offset")
    count = WRAPPED_ENTRIES % 0x10000
    data = zip64[:record_offset] + END.pack(0x06054B50, 0, 0, count, count, size, offset, 0)
    open(archive, "wb").write(data)

    # The first 65,536 headers; the data of the others stays in its place.
    directory_end = offset
    for _ in range(0x10000):
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, directory_end + 28)
        directory_end += 46 + name_length + extra_length + comment_length
    first = data[:directory_end] + END.pack(0x06054B50, 0, 0, 0, 0, directory_end - offset, offset, 0)
    open(out + "/count0.zip", "wb").write(first)
    # A digital signature record of no bytes between them: unzip reads
    # each entry and complains of it, as of gap_before_end.
    gap = struct.pack("<IH", 0x05054B50, 0)
    open(out + "/count0_gap.zip", "wb").write(first[:directory_end] + gap + first[directory_end:])

    # The other readers run side by side while zipfile reads.
    checks = {
        "unzip": Check(out, "unzip", ["unzip", "-p", archive]),
        "7-Zip": Check(out, "7zz", ["7zz", "t", "-tzip", archive]),
        "bsdtar": Check(out, "bsdtar", ["bsdtar", "-xOf", archive]),
        "7-Zip count 0": Check(out, "7zz-count0", ["7zz", "t", "-tzip", out + "/count0.zip"]),
        "unzip count 0": Check(out, "unzip-count0", ["unzip", "-t", out + "/count0.zip"]),
        "unzip gap": Check(out, "unzip-gap", ["unzip", "-t", out + "/count0_gap.zip"]),
    }
    expected = [content for _, content in files]
    if read_by_zipfile(data) != expected:
        sys.exit("zipfile reads other entries")
    for reader in ("unzip", "bsdtar"):
        if checks[reader].output() != b"".join(expected):
            sys.exit(reader + " reads other bytes")
    checks["7-Zip"].output()
    checks["7-Zip count 0"].output()
    # unzip ends with an error for the record in between, yet tests every entry.
    for name, codes in (("unzip count 0", (0,)), ("unzip gap", (0, 1, 2))):
        tested = checks[name].output(codes)
        if tested.count(b" OK\n") != 0x10000:
            sys.exit("unzip -t: " + tested.decode(errors="replace")[-2000:])
    return expected


def wrong_count(kind, out, archive):
    """Three entries whose end record counts one fewer, or one more, than
    the headers that fill the directory."""
    files = [("plugins/%s-%d.dll" % ("a-name-long-enough-for-a-fourth-header", i), text_payload(300, 120 + i))
             for i in range(3)]
    python_zip(archive, files, zipfile.ZIP_DEFLATED)
    data = bytearray(open(archive, "rb").read())
    count = {"count_short": 2, "count_large": 4}[kind]
    struct.pack_into("<HH", data, end_record(data) + 8, count, count)
    open(archive, "wb").write(data)
    return []


def directory_junk(kind, out, archive):
    """Bytes that are no header after the last one, inside the directory's
    stated size, under a count that matches the headers. zipfile and 7-Zip
    refuse it; unzip (with a warning) and bsdtar read the headers the
    count says."""
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr("plugins/a.txt", text_payload(3000, 131), compress_type=zipfile.ZIP_DEFLATED)
    data = bytearray(open(archive, "rb").read())
    pos = end_record(data)
    junk = b"not a central directory header"
    struct.pack_into("<I", data, pos + 12, struct.unpack_from("<I", data, pos + 12)[0] + len(junk))
    data[pos:pos] = junk
    open(archive, "wb").write(data)
    try:
        zipfile.ZipFile(archive).close()
        sys.exit("zipfile reads " + archive)
    except zipfile.BadZipFile:
        pass
    refused_by_7zip(archive)
    return []


def comment_signature(kind, out, archive):
    """A comment of the end record's signature and 30,000 letters, as
    Java's ZipOutputStream writes it: the false record in the comment
    states a comment of 0x6161 bytes, which fits in what follows it, and
    only the real one's comment ends at the end of the file. zipfile takes
    the false one, and unzip and 7-Zip 26 refuse it; bsdtar reads it."""
    data = b"the plugin library " * 100
    with zipfile.ZipFile(archive, "w") as z:
        z.comment = b"PK\x05\x06" + b"a" * 30000
        z.writestr("plugins/saltychat_win64.dll", data, compress_type=zipfile.ZIP_DEFLATED)
    if subprocess.run(["bsdtar", "-xOf", archive], check=True, stdout=subprocess.PIPE).stdout != data:
        sys.exit("bsdtar reads other bytes from " + archive)
    return [data]


def trailing_bytes(kind, out, archive):
    """Bytes appended after the end record, and an empty archive stored as
    an entry within the file's last 64 KiB: neither record's comment ends
    at the end of the file, and the last one is the real one."""
    files = [("plugins/a.txt", text_payload(3000, 141)),
             ("plugins/empty.zip", END.pack(0x06054B50, 0, 0, 0, 0, 0, 0, 0))]
    written = io.BytesIO()
    with zipfile.ZipFile(written, "w") as z:
        for name, content in files:
            z.writestr(name, content, compress_type=zipfile.ZIP_STORED)
    data = written.getvalue() + b"appended by a download tool\n" * 3
    open(archive, "wb").write(data)
    expected = [content for _, content in files]
    if read_by_zipfile(data) != expected:
        sys.exit("zipfile reads other bytes")
    checked_by_others(archive, expected)
    return expected


def zip64_damaged(kind, out, archive):
    """A ZIP64 end record whose signature is damaged, just before its
    locator; for zip64_outside the locator also names a place past the
    end of the file."""
    zipfile.ZIP64_LIMIT = 0
    zipfile.ZIP_FILECOUNT_LIMIT = 0
    python_zip(archive, [("plugins/a.txt", text_payload(2000, 151))], zipfile.ZIP_DEFLATED)
    data = bytearray(open(archive, "rb").read())
    locator = end_record(data) - LOCATOR.size
    signature, _, record_offset, _ = LOCATOR.unpack_from(data, locator)
    if signature != 0x07064B50 or record_offset != locator - 56:
        sys.exit("zipfile wrote no ZIP64 end record just before its locator")
    data[record_offset + 3] ^= 0x20
    if kind == "zip64_outside":
        struct.pack_into("<Q", data, locator + 8, len(data) + (1 << 32))
    open(archive, "wb").write(data)
    return []


def zstd_empty(kind, out, archive):
    """A Zstandard entry of no compressed bytes, which holds no frame at
    all; the zstd command refuses such data, and 7-Zip the entry."""
    if subprocess.run(["zstd", "-t", "-q"], input=b"", stderr=subprocess.DEVNULL).returncode == 0:
        sys.exit("zstd reads no bytes as a stream")
    raw_zip(archive, [(b"plugins/z.dll", 93, 0, zlib.crc32(b""), b"", 0, None)])
    refused_by_7zip(archive)
    return []


# kind: makes OUT/archive.zip (and the archives its maker names beside it)
# and returns what its entries read back as.
KINDS = {
    "wrapped_count": wrapped_count,
    "count_short": wrong_count,
    "count_large": wrong_count,
    "directory_junk": directory_junk,
    "comment_signature": comment_signature,
    "trailing_bytes": trailing_bytes,
    "zip64_bad_signature": zip64_damaged,
    "zip64_outside": zip64_damaged,
    "zstd_empty": zstd_empty,
}
