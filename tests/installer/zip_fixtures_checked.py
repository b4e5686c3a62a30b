#!/usr/bin/python3
"""The archives of zip_fixtures.py that other readers check as they are made
(Info-ZIP's unzip, 7-Zip, bsdtar, the zstd command): Deflate64 streams of
many sizes, Zstandard data of several frames, archives behind a stub, and
LZMA headers at the reader's own bounds."""
import os
import random
import re
import struct
import subprocess
import sys
import zipfile
import zlib

from zip_fixtures import archive_entries, deflated, end_record, raw_zip, text_payload


def checked_by_others(archive, expected, unzip=True):
    """Info-ZIP's unzip (which has no Zstandard), 7-Zip and, given
    `expected`, bsdtar must each read every entry of the archive as its
    writer meant it (unzip and 7-Zip by its CRC-32)."""
    if unzip:
        tested = subprocess.run(["unzip", "-t", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # unzip ends with 1 for a warning, as for bytes in front of an archive.
        if tested.returncode not in (0, 1) or not re.search(rb"No errors detected|: ok\n", tested.stdout) or \
                re.search(rb"skipping|zero files", tested.stdout):
            sys.exit("unzip -t: " + tested.stdout.decode(errors="replace")[-2000:])
    # Told the type, 7-Zip also looks past bytes in front of the archive.
    subprocess.run(["7zz", "t", "-tzip", archive], check=True, stdout=subprocess.DEVNULL)
    if expected is not None:
        extracted = subprocess.run(["bsdtar", "-xOf", archive], check=True, stdout=subprocess.PIPE).stdout
        if extracted != b"".join(expected):
            sys.exit("bsdtar reads other bytes from " + archive)


def sweep_payload(kind, size, seed):
    rnd = random.Random(seed)
    if kind == "text":
        return text_payload(size, seed)
    if kind == "nibbles":
        # Few distinct bytes and hardly a repeat: literal codes of every length.
        return bytes(rnd.choice(b"0123456789abcdef\x00\xff") for _ in range(size))
    if kind == "runs":
        # Long runs and copies from up to 64 KiB back: length code 285 with
        # its 16 extra bits and distance codes 30 and 31.
        out = bytearray(rnd.randbytes(min(size, 300)))
        while len(out) < size:
            if rnd.random() < 0.3:
                out += bytes([rnd.getrandbits(8)]) * rnd.randint(3, 70000)
            elif len(out) > 33000:
                start = len(out) - rnd.randint(32769, min(len(out), 65536))
                out += out[start:start + rnd.randint(3, 40000)]
            else:
                out += rnd.randbytes(rnd.randint(1, 2000))
        return bytes(out[:size])
    return rnd.randbytes(size)


SWEEP_SMALL = list(range(1, 25)) + [31, 40, 47, 64, 77, 100, 128, 150, 200, 255, 256, 257, 258]
SWEEP_LARGE = {
    "text": [300, 1000, 1500, 4096, 10000, 32767, 32768, 32769, 65535, 65536, 65537, 100000, 200000, 500000,
             1 << 20, 3 << 20],
    "nibbles": [300, 1000, 4096, 65536, 70000, 300000, 1 << 20],
    "runs": [1000, 40000, 65536, 70000, 140000, 300000, 1 << 20, 3 << 20],
    "random": [300, 5000, 70000, 300000],
}


def deflate64_sweep(out, archive):
    """Deflate64 entries of many kinds and sizes, at a fast and a thorough
    level: 7-Zip's streams, and below 259 bytes zlib's, whose raw Deflate
    means the same in Deflate64 (no match is 258 long). 7-Zip stores what
    it cannot shrink; those entries are left out."""
    entries = []
    for level in (1, 9):
        for kind in ("text", "nibbles", "runs", "random"):
            for size in SWEEP_SMALL:
                data = sweep_payload(kind, size, size * 7 + level)
                packer = zlib.compressobj(level, zlib.DEFLATED, -15)
                entries.append(("zlib-%d/%s-%d" % (level, kind, size), data, packer.compress(data) + packer.flush()))
        folder = os.path.join(out, "mx%d" % level)
        os.makedirs(folder)
        datas = {}
        for kind, sizes in SWEEP_LARGE.items():
            for size in sizes:
                name = "%s-%d" % (kind, size)
                datas[name] = sweep_payload(kind, size, size * 5 + level)
                open(os.path.join(folder, name), "wb").write(datas[name])
        subprocess.run(["7zz", "a", "-tzip", "-mm=Deflate64", "-mx=%d" % level, "packed.zip", *datas],
                       cwd=folder, check=True, stdout=subprocess.DEVNULL)
        for name, method, flags, stream in archive_entries(open(os.path.join(folder, "packed.zip"), "rb").read()):
            if method == 9:
                entries.append(("7zz-mx%d/%s" % (level, name.decode()), datas[name.decode()], stream))
    raw_zip(archive, [(name.encode(), 9, 0, zlib.crc32(data), stream, len(data), None)
                      for name, data, stream in entries], 21)
    checked_by_others(archive, None)
    return [data for _, data, _ in entries]


def zstd_frame(data, *options):
    return subprocess.run(["zstd", "-q", "-c", *options], input=data, check=True, stdout=subprocess.PIPE).stdout


def skippable_frame(content, variant=0):
    return struct.pack("<II", 0x184D2A50 + variant, len(content)) + content


def zstd_frames_archive(archive):
    """Entries of several Zstandard frames, as `zstd -c a; zstd -c b` writes
    them, with skippable and empty frames among them."""
    a, b = text_payload(5000, 91), text_payload(3000, 92)
    big_a, big_b = text_payload(200000, 93), random.Random(94).randbytes(300000)
    empty = zstd_frame(b"")
    entries = [
        (b"two", zstd_frame(a) + zstd_frame(b, "-19")),
        (b"skippable-first", skippable_frame(b"a note of the writer") + zstd_frame(a)),
        (b"skippable-last", zstd_frame(b) + skippable_frame(b"", 15)),
        (b"empty-between", zstd_frame(a) + empty + empty + zstd_frame(b)),
        (b"empty", empty),
        # Frames that end and begin across the reader's input chunks.
        (b"across-chunks", zstd_frame(big_a) + skippable_frame(bytes(70000)) + zstd_frame(big_b) + zstd_frame(big_a)),
    ]
    expected = []
    for name, stream in entries:
        expected.append(subprocess.run(["zstd", "-dc"], input=stream, check=True, stdout=subprocess.PIPE).stdout)
    if expected[0] != a + b or expected[5] != big_a + big_b + big_a:
        sys.exit("zstd -dc reads the frames otherwise")
    raw_zip(archive, [(name, 93, 0, zlib.crc32(data), stream, len(data), None)
                      for (name, stream), data in zip(entries, expected)])
    checked_by_others(archive, expected, unzip=False)
    return expected


def zstd_damaged_frames(variant, archive):
    """A frame and what follows it, which `zstd -t` refuses; the entry
    declares what the frames before the damage hold."""
    a, b = text_payload(5000, 95), text_payload(3000, 96)
    stream, data = {
        "garbage": (zstd_frame(a) + b"not a Zstandard frame", a),
        "short_garbage": (zstd_frame(a) + b"PK", a),
        "second_cut": (zstd_frame(a) + zstd_frame(b)[:-3], a + b),
        "skippable_cut": (zstd_frame(a) + skippable_frame(bytes(100))[:-1], a),
    }[variant]
    if subprocess.run(["zstd", "-t", "-q"], input=stream, stderr=subprocess.DEVNULL).returncode == 0:
        sys.exit("zstd reads the damaged frames")
    raw_zip(archive, [(b"plugins/s.dll", 93, 0, zlib.crc32(data), stream, len(data), None)])


def written_by(writer, out, archive, files):
    """`files` packed by Python's zipfile (also with ZIP64 records), Info-ZIP
    zip (also -fz) or 7-Zip."""
    if writer in ("python", "python64"):
        if writer == "python64":
            zipfile.ZIP64_LIMIT = 0
            zipfile.ZIP_FILECOUNT_LIMIT = 0
        # No comment: zipfile itself takes a false end record in one for the real one.
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in files:
                z.writestr(name, data)
        return
    src = os.path.join(out, "src")
    archive = os.path.abspath(archive)
    for name, data in files:
        os.makedirs(os.path.dirname(os.path.join(src, name)), exist_ok=True)
        open(os.path.join(src, name), "wb").write(data)
    names = [name for name, _ in files]
    if writer == "7zz":
        subprocess.run(["7zz", "a", "-tzip", archive, *names], cwd=src, check=True, stdout=subprocess.DEVNULL)
    else:
        subprocess.run(["zip", "-q", "-X", *(["-fz"] if writer == "zipfz" else []), archive, *names], cwd=src,
                       check=True)


def stub_archive(variant, out, archive):
    """An archive of `writer` behind a stub of `size` bytes put in front with
    cat, offsets left as they were (or, for "adjusted", mended by zip -A)."""
    writer, size = variant.rsplit("_", 1)
    files = [("plugins/a.txt", text_payload(70000, 101)), ("plugins/b.bin", random.Random(102).randbytes(3000)),
             ("package.ini", b"Name = SaltyChat\n")]
    plain = os.path.join(out, "plain.zip")
    written_by({"adjusted": "zip", "damaged": "zip", "decoy": "zip", "wrapping": "python64"}.get(writer, writer), out,
               plain, files)
    stub = (b"MZ" + random.Random(int(size)).randbytes(int(size)))[:int(size)]
    if writer == "decoy":
        # Where the end record says the directory starts, the stub holds a
        # directory record's signature: the moved place still wins.
        plain_data = open(plain, "rb").read()
        stated = struct.unpack_from("<I", plain_data, end_record(plain_data) + 16)[0]
        stub = stub[:stated] + b"PK\x01\x02" + stub[stated + 4:]
    data = stub + open(plain, "rb").read()
    if writer == "damaged":
        # The first central directory record loses its signature.
        data = bytearray(data)
        data[data.find(b"PK\x01\x02")] ^= 0x20
    elif writer == "wrapping":
        # The second entry's ZIP64 offset, moved by the stub, passes 2^64
        # and would come round to 10, where the stub holds a copy of that
        # entry: wrapped, it would read.
        data = bytearray(data)
        record = data.find(b"PK\x01\x02", data.find(b"PK\x01\x02") + 1)
        name_length, extra_length = struct.unpack_from("<HH", data, record + 28)
        field = record + 46 + name_length + extra_length - 8
        start = struct.unpack_from("<Q", data, field)[0] + len(stub)
        end = data.find(b"PK\x03\x04", start + 4)
        data[10:10 + end - start] = data[start:end]
        struct.pack_into("<Q", data, field, 2 ** 64 - len(stub) + 10)
    open(archive, "wb").write(data)
    if writer == "adjusted":
        subprocess.run(["zip", "-q", "-A", archive], check=True)
    if writer in ("damaged", "wrapping"):
        return []
    with zipfile.ZipFile(plain) as z:
        expected = [dict(files)[info.filename] for info in z.infolist()]
    with zipfile.ZipFile(archive) as z:
        if [z.read(info) for info in z.infolist()] != expected:
            sys.exit("zipfile reads other bytes")
    # libarchive 3.6.2 finds no ZIP64 archive behind a stub.
    checked_by_others(archive, None if writer in ("python64", "zipfz") else expected)
    return expected


def gap_before_end(archive):
    """Right offsets, and a digital signature record between the central
    directory and its end record."""
    files = [(b"plugins/a.txt", text_payload(5000, 111)), (b"plugins/b.txt", text_payload(700, 112))]
    raw_zip(archive, [(name, 8, 0, zlib.crc32(data), deflated(data), len(data), None) for name, data in files], 20)
    data = bytearray(open(archive, "rb").read())
    pos = end_record(data)
    data[pos:pos] = struct.pack("<IH", 0x05054B50, 0)
    open(archive, "wb").write(data)
    # unzip reads each entry and complains of the record in between;
    # zipfile and 7-Zip take the directory to end at the record and refuse it.
    tested = subprocess.run(["unzip", "-t", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
    if tested.count(b" OK\n") != len(files):
        sys.exit("unzip -t: " + tested.decode(errors="replace"))
    return [content for _, content in files]


def lzma_header_archive(archive, properties, dictionary, size):
    """An LZMA entry of its header and a range coder whose first byte is
    not 0, which liblzma refuses at once; it declares `size` bytes."""
    stream = struct.pack("<BBHBI", 16, 2, 5, properties, dictionary) + b"\xff\0\0\0\0"
    raw_zip(archive, [(b"plugins/a.dll", 14, 0, 0, stream, size, None)])
