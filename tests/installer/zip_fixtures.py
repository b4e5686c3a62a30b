#!/usr/bin/python3
"""Makes one test archive with other tools than the launcher's own reader.

usage: zip_fixtures.py KIND OUT_DIR
Writes OUT_DIR/archive.zip and, for archives that should read back,
OUT_DIR/entry<N> holding the content of the N-th central directory entry.
Kinds named lying_*, overlap, crc, truncated, deflate_corrupt, *_cut,
*_damaged, zstd_frames_*, stub_damaged_*, stub_wrapping_* and lzma_header_*
are damaged on purpose; *_boundaries hold one entry for each compressed size
at and just past the reader's input chunks; stub_<writer>_<size> are
archives behind a stub of that many bytes.
"""
import bz2
import io
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib


def text_payload(size, seed):
    rnd = random.Random(seed)
    words = [b"kestrove", b"saltychat", b"plugin", b"teamspeak", b"canyon", b"sheriff", b"\x00\xff", b"wagon"]
    out = bytearray()
    while len(out) < size:
        out += rnd.choice(words) + (b" " if rnd.random() < 0.8 else b"\n")
        if rnd.random() < 0.05:
            out += bytes(rnd.getrandbits(8) for _ in range(rnd.randint(1, 300)))
    return bytes(out[:size])


def mixed_payload():
    # Text, incompressible bytes and one long run: dynamic, stored and
    # fixed blocks, matches longer than 258 and distances beyond 32 KiB.
    rnd = random.Random(7)
    block = text_payload(40000, 3)
    return (text_payload(150000, 1) + bytes(rnd.getrandbits(8) for _ in range(70000)) + b"A" * 200000 +
            block + text_payload(50000, 9) + block)


def stream_payload():
    # Exactly two of the reader's 256 KiB output buffers, so the second fills
    # just as the stream ends, and incompressible bytes enough that every
    # codec's stream is longer than one 256 KiB input chunk.
    rnd = random.Random(61)
    return text_payload(100000, 62) + rnd.randbytes(330000) + text_payload(2 * 262144 - 430000, 63)


def deflated(data):
    packer = zlib.compressobj(6, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def python_zip(path, entries, method, **kwargs):
    with zipfile.ZipFile(path, "w", **kwargs) as archive:
        # A comment holding a false end-record signature: the real one must still be found.
        archive.comment = b"PK\x05\x06 not the end record"
        for name, data in entries:
            archive.writestr(name, data, compress_type=method)


def seven_zip(out, entries, *options):
    src = os.path.join(out, "src")
    os.makedirs(src, exist_ok=True)
    names = []
    for name, data in entries:
        os.makedirs(os.path.dirname(os.path.join(src, name)), exist_ok=True)
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
        names.append(name)
    subprocess.run(["7zz", "a", "-tzip", *options, os.path.join(out, "archive.zip"), *names],
                   cwd=src, check=True, stdout=subprocess.DEVNULL)


def raw_zip(path, entries, version=63):
    """entries: (name bytes, method, flags, crc, compressed, size, header index or None);
    `version` is the one needed to extract (unzip skips entries past 4.6)."""
    body = bytearray()
    offsets = []
    for name, method, flags, crc, data, size, _ in entries:
        offsets.append(len(body))
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, version, flags, method, 0, 0x21, crc, len(data), size,
                            len(name), 0) + name + data
    directory = bytearray()
    for i, (name, method, flags, crc, data, size, shared) in enumerate(entries):
        offset = offsets[i if shared is None else shared]
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, version, flags, method, 0, 0x21, crc, len(data),
                                 size, len(name), 0, 0, 0, 0, 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + directory + end)


def end_record(data):
    """Offset of the real end record: the one whose comment runs to the end."""
    pos = len(data)
    while True:
        pos = data.rfind(b"PK\x05\x06", 0, pos)
        if pos + 22 + struct.unpack_from("<H", data, pos + 20)[0] == len(data):
            return pos


def patch_directory(path, field_offset, fmt, value, entry=0):
    """Overwrites a field of the entry-th central directory record."""
    data = bytearray(open(path, "rb").read())
    pos = end_record(data)
    cd = struct.unpack_from("<I", data, pos + 16)[0]
    for _ in range(entry):
        n, e, c = struct.unpack_from("<HHH", data, cd + 28)
        cd += 46 + n + e + c
    struct.pack_into(fmt, data, cd + field_offset, value)
    open(path, "wb").write(data)


def archive_entries(data):
    """(name, method, flags, compressed bytes) of every entry, as its writer stored them."""
    pos = end_record(data)
    count, = struct.unpack_from("<H", data, pos + 10)
    cd, = struct.unpack_from("<I", data, pos + 16)
    entries = []
    for _ in range(count):
        flags, method = struct.unpack_from("<HH", data, cd + 8)
        size, = struct.unpack_from("<I", data, cd + 20)
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, cd + 28)
        offset, = struct.unpack_from("<I", data, cd + 42)
        name = data[cd + 46:cd + 46 + name_length]
        local_name_length, local_extra_length = struct.unpack_from("<HH", data, offset + 26)
        start = offset + 30 + local_name_length + local_extra_length
        entries.append((name, method, flags, data[start:start + size]))
        cd += 46 + name_length + extra_length + comment_length
    return entries


def first_entry(path):
    """(method, flags, compressed bytes) of an archive's first entry."""
    return archive_entries(open(path, "rb").read())[0][1:]


def codec_stream(codec, data, out):
    """(method, flags, compressed bytes) of `data` packed by another tool with `codec`."""
    if codec == "zstd":
        return 93, 0, subprocess.run(["zstd", "-q", "-c"], input=data, check=True, stdout=subprocess.PIPE).stdout
    tool = os.path.join(out, "tool")
    if codec == "xz":
        seven_zip(tool, [("s.dll", data)], "-mm=XZ")
    else:
        method = {"deflate": zipfile.ZIP_DEFLATED, "bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA}[codec]
        os.makedirs(tool)
        python_zip(os.path.join(tool, "archive.zip"), [("s.dll", data)], method)
    return first_entry(os.path.join(tool, "archive.zip"))


# The reader takes an entry's compressed data 256 KiB at a time. These sizes
# end an entry's data on such a chunk and up to 8 bytes past it, where an end
# marker or a trailer falls across two reads. An xz stream is a whole number
# of 4-byte words long.
CHUNK = 262144


def boundary_sizes(step=1):
    return [k * CHUNK + d for k in (1, 2) for d in range(0, 9, step)]


# Data of a chosen stream size: a compressible head (so that 7-Zip keeps its
# stream instead of storing the entry), then incompressible bytes that cost
# about a byte each.
BOUNDARY_HEAD = b"kestrove canyon sheriff wagon " * 600


def random_without_runs(size, seed):
    # bzip2 shortens runs of four bytes or more, which would move where its blocks end.
    data = bytearray(random.Random(seed).randbytes(size))
    while run := re.search(rb"(.)\1{3}", data, re.S):
        data[run.start() + 3] ^= 1
    return bytes(data)


BOUNDARY_RANDOM = random_without_runs(2 * CHUNK + 65536, 81)


def sized_stream(target, count):
    """Searches data whose stream is exactly `target` bytes, starting from
    `count` incompressible bytes: yields data, is sent (method, flags, stream),
    returns (count, data, that entry)."""
    for head in range(len(BOUNDARY_HEAD), len(BOUNDARY_HEAD) // 2, -61):
        sizes = {}
        while count not in sizes:
            data = BOUNDARY_HEAD[:head] + BOUNDARY_RANDOM[:count]
            entry = yield data
            sizes[count] = len(entry[2])
            if sizes[count] == target:
                return count, data, entry
            count += target - sizes[count]
        # A byte more made the stream jump over the target (a block's or a
        # range coder's own bytes); with another head the jumps fall elsewhere.
    sys.exit("no data packs to %d bytes" % target)


def run_searches(pack, searches):
    """Runs the searches side by side: `pack` packs each round's data at once."""
    found = [None] * len(searches)
    pending = {i: next(search) for i, search in enumerate(searches)}
    while pending:
        keys = list(pending)
        for i, entry in zip(keys, pack([pending[i] for i in keys])):
            try:
                pending[i] = searches[i].send(entry)
            except StopIteration as done:
                found[i] = done.value
                del pending[i]
    return found


def boundary_entries(pack, expansion, sizes):
    """(data, (method, flags, stream)) for each of `sizes`. `expansion` is
    about what the codec makes of a byte of random data."""
    def consecutive(targets):
        # Each size is mostly met with one random byte more than the last.
        count = int(targets[0] / expansion)
        found = []
        for target in targets:
            found.append((yield from sized_stream(target, count)))
            count = found[-1][0] + 1
        return found

    chains = run_searches(pack, [consecutive([size for size in sizes if size // CHUNK == k]) for k in (1, 2)])
    return [(data, entry) for chain in chains for _, data, entry in chain]


def python_packer(method):
    def pack(datas):
        entries = []
        for data in datas:
            archive = io.BytesIO()
            with zipfile.ZipFile(archive, "w") as z:
                z.writestr("s.dll", data, compress_type=method)
            entries.append(archive_entries(archive.getvalue())[0][1:])
        return entries
    return pack


def tool_packer(out, pack_files):
    """A packer over a command that packs many files in one run."""
    folder = os.path.join(out, "pack")

    def pack(datas):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        names = ["r%d" % i for i in range(len(datas))]
        for name, data in zip(names, datas):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        return pack_files(folder, names)
    return pack


def seven_zip_files(*options):
    def pack_files(folder, names):
        subprocess.run(["7zz", "a", "-tzip", *options, "packed.zip", *names], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        entries = {name.decode(): entry for name, *entry in
                   archive_entries(open(os.path.join(folder, "packed.zip"), "rb").read())}
        return [tuple(entries[name]) for name in names]
    return pack_files


def zstd_files(folder, names):
    subprocess.run(["zstd", "-q", *names], cwd=folder, check=True)
    return [(93, 0, open(os.path.join(folder, name + ".zst"), "rb").read()) for name in names]


def bzip2_bits(stream):
    """Bit length of a bzip2 stream's blocks: without its header, end mark, CRC and padding."""
    value = int.from_bytes(stream, "big")
    for pad in range(8):
        if (value >> (pad + 32)) & (2 ** 48 - 1) == 0x177245385090:
            return len(stream) * 8 - pad - 80 - 32
    sys.exit("no bzip2 end mark")


def bzip2_boundary_entries():
    """As boundary_entries, for bzip2. A block's size moves by tens of bytes
    with any change to it, so the sizes are met with the bit lengths of
    blocks, which bzip2 packs one by one: whole blocks of known length first
    (100,000 - 19 bytes at level 1, none with a run of four bytes), then a
    small last block, of which many are tried."""
    block = 100000 - 19
    filler = BOUNDARY_HEAD * (2 * CHUNK // len(BOUNDARY_HEAD))
    tails = random.Random(83).randbytes(65536)
    tail_cost = bzip2_bits(bz2.compress(tails[:300], 1)) // 8 - 300
    found = {}
    for k in (1, 2):
        low, high = k * CHUNK, k * CHUNK + 8
        random_part = int(low / 1.0055) - 1000
        while True:
            whole = random_part // block + 1
            head = BOUNDARY_RANDOM[:random_part] + filler[:whole * block - random_part]
            head_bits = bzip2_bits(bz2.compress(head, 1))
            room = low - (32 + head_bits + 80) // 8
            if 300 <= room <= 700:
                break
            random_part += room - 500
        sizes = set(range(low, high + 1))
        length = room - tail_cost
        for start in range(0, len(tails) - 2048, 7):
            length = max(1, length - 24)
            while True:
                tail = tails[start:start + length]
                size = (32 + head_bits + bzip2_bits(bz2.compress(tail, 1)) + 80 + 7) // 8
                if size > high:
                    break
                if size in sizes:
                    sizes.remove(size)
                    found[size] = head + tail
                length += 1
            if not sizes:
                break
        if sizes:
            sys.exit("no bzip2 last block packs to %s bytes" % sorted(sizes))
    entries = []
    for size in boundary_sizes():
        stream = bz2.compress(found[size], 1)
        if len(stream) != size:
            sys.exit("bzip2 packed %d bytes, not %d" % (len(stream), size))
        entries.append((found[size], (12, 0, stream)))
    return entries


def boundary_archive(kind, out, archive):
    """One entry of each of boundary_sizes(), named by its size; returns what
    each reads back as: for the codecs Python's zipfile knows, what it reads."""
    seven_zip_pack = lambda *options: tool_packer(out, seven_zip_files(*options))
    if kind == "bzip2_boundaries":
        entries = bzip2_boundary_entries()
    else:
        pack, expansion, step = {
            "deflate_boundaries": (python_packer(zipfile.ZIP_DEFLATED), 1.0, 1),
            "deflate64_boundaries": (seven_zip_pack("-mm=Deflate64"), 1.0, 1),
            # Python's zipfile ends every LZMA stream with the end marker;
            # 7-Zip writes one unless told not to.
            "lzma_marked_boundaries": (python_packer(zipfile.ZIP_LZMA), 1.014, 1),
            "lzma_unmarked_boundaries": (seven_zip_pack("-mm=LZMA:eos=off"), 1.014, 1),
            "xz_boundaries": (seven_zip_pack("-mm=XZ"), 1.0, 4),
            "zstd_boundaries": (tool_packer(out, zstd_files), 1.0, 1),
        }[kind]
        entries = boundary_entries(pack, expansion, boundary_sizes(step))
    raw_zip(archive, [(b"%d.bin" % len(stream), method, flags, zlib.crc32(data), stream, len(data), None)
                      for data, (method, flags, stream) in entries])
    expected = [data for data, _ in entries]
    if entries[0][1][0] in (zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA):
        with zipfile.ZipFile(archive) as z:
            expected = [z.read(info) for info in z.infolist()]
    return expected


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


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def main():
    kind, out = sys.argv[1], sys.argv[2]
    codec, _, variant = kind.partition("_")
    os.makedirs(out, exist_ok=True)
    archive = os.path.join(out, "archive.zip")
    two = [("plugins/a.txt", text_payload(70000, 11)), ("plugins/b.bin", text_payload(1234, 12))]
    expected = [data for _, data in two]

    if kind in ("stored", "deflate", "bzip2", "lzma"):
        method = {"stored": zipfile.ZIP_STORED, "deflate": zipfile.ZIP_DEFLATED, "bzip2": zipfile.ZIP_BZIP2,
                  "lzma": zipfile.ZIP_LZMA}[kind]
        python_zip(archive, two + [("empty.txt", b"")], method)
        expected.append(b"")
    elif kind == "lzma_eos":
        seven_zip(out, two, "-mm=LZMA")
    elif kind == "deflate64":
        entries = [("mixed.bin", mixed_payload()), ("small.txt", b"short text, fixed codes")]
        seven_zip(out, entries, "-mm=Deflate64", "-mx=9")
        expected = [data for _, data in entries]
    elif kind == "xz":
        seven_zip(out, two, "-mm=XZ")
    elif kind == "zstd":
        data = text_payload(300000, 21)
        frame = subprocess.run(["zstd", "-q", "-c", "-19"], input=data, check=True, stdout=subprocess.PIPE).stdout
        raw_zip(archive, [(b"plugins/z.dll", 93, 0, zlib.crc32(data), frame, len(data), None)])
        expected = [data]
    elif codec in ("deflate", "bzip2", "lzma", "xz", "zstd") and variant in ("chunks", "trailing", "cut"):
        data = stream_payload()
        method, flags, stream = codec_stream(codec, data, out)
        if variant == "trailing":
            # A whole second stream after the first: a reader that went on
            # past the end would decode it too.
            stream += stream
        elif variant == "cut":
            stream = stream[:-100]
        raw_zip(archive, [(b"plugins/s.dll", method, flags, zlib.crc32(data), stream, len(data), None)])
        expected = [] if variant == "cut" else [data]
    elif codec in ("bzip2", "lzma", "xz", "zstd") and variant == "damaged":
        # One bit flipped inside the tool's stream; its length, the sizes and
        # the CRC stay as the tool wrote them, so the codec is what notices.
        # Where it falls matters: bzip2 checks a block only once it is out,
        # and a damaged block may run past the entry's size first.
        data = text_payload(200000, 71)
        method, flags, stream = codec_stream(codec, data, out)
        stream = bytearray(stream)
        stream[len(stream) * 4 // 10] ^= 0x01
        raw_zip(archive, [(b"plugins/s.dll", method, flags, zlib.crc32(data), bytes(stream), len(data), None)])
        expected = []
    elif kind == "descriptor":
        stream = Unseekable()
        with zipfile.ZipFile(stream, "w") as z:
            for name, data in two:
                z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)
        open(archive, "wb").write(stream.data)
    elif kind == "zip64":
        zipfile.ZIP64_LIMIT = 0
        zipfile.ZIP_FILECOUNT_LIMIT = 0
        python_zip(archive, two, zipfile.ZIP_DEFLATED)
    elif kind == "empty_names":
        # With no name and no extra field, an entry's data ends exactly where
        # the next local header, or the central directory, begins.
        files = [(b"", text_payload(3000, 14)), (b"plugins/b.bin", text_payload(1234, 15)),
                 (b"", text_payload(2000, 16))]
        raw_zip(archive, [(name, 8, 0, zlib.crc32(data), deflated(data), len(data), None) for name, data in files])
        expected = [data for _, data in files]
    elif kind == "names":
        high = bytes(range(0x80, 0x100))
        raw_zip(archive, [(b"cp437-" + high, 0, 0, zlib.crc32(b"1"), b"1", 1, None),
                          ("utf8-ação-🤠".encode(), 0, 0x800, zlib.crc32(b"2"), b"2", 1, None)])
        expected = [b"1", b"2"]
        open(os.path.join(out, "name0"), "wb").write(("cp437-" + high.decode("cp437")).encode())
        open(os.path.join(out, "name1"), "wb").write("utf8-ação-🤠".encode())
    elif kind == "ppmd":
        seven_zip(out, two, "-mm=PPMd")
        expected = []
    elif kind == "aes":
        seven_zip(out, two, "-mem=AES256", "-psegredo")
        expected = []
    elif kind == "zipcrypto":
        src = os.path.join(out, "a.txt")
        open(src, "wb").write(text_payload(5000, 5))
        subprocess.run(["zip", "-q", "-j", "-P", "segredo", archive, src], check=True)
        expected = []
    elif kind == "lying_size":
        # A small archive that inflates far beyond what its directory declares.
        python_zip(archive, [("plugins/bomb.dll", b"\0" * (16 << 20))], zipfile.ZIP_DEFLATED)
        patch_directory(archive, 24, "<I", 1000)
        expected = []
    elif kind == "lzma_lying_size":
        # Its end marker is what ends the stream, far past the declared size.
        python_zip(archive, [("plugins/bomb.dll", text_payload(200000, 17))], zipfile.ZIP_LZMA)
        patch_directory(archive, 24, "<I", 1000)
        expected = []
    elif kind == "lying_larger_size":
        # A whole stream, with the CRC of what it holds, that declares a byte more.
        data = text_payload(5000, 13)
        python_zip(archive, [("plugins/short.dll", data)], zipfile.ZIP_DEFLATED)
        patch_directory(archive, 24, "<I", len(data) + 1)
        expected = []
    elif kind == "lzma_huge_dictionary":
        # An LZMA entry whose header and declared size ask for a 4 GiB dictionary.
        python_zip(archive, [("plugins/a.txt", text_payload(5000, 3))], zipfile.ZIP_LZMA)
        data = bytearray(open(archive, "rb").read())
        name_length, extra_length = struct.unpack_from("<HH", data, 26)
        struct.pack_into("<I", data, 30 + name_length + extra_length + 5, 0xFFFFFFFF)
        struct.pack_into("<I", data, 22, 0xFFFFFFF0)
        open(archive, "wb").write(data)
        patch_directory(archive, 24, "<I", 0xFFFFFFF0)
        expected = []
    elif kind == "lying_compressed":
        python_zip(archive, two, zipfile.ZIP_DEFLATED)
        patch_directory(archive, 20, "<I", 0x7FFFFFFF)
        expected = []
    elif kind == "lying_offset":
        python_zip(archive, two[:1], zipfile.ZIP_DEFLATED)
        patch_directory(archive, 42, "<I", 7)
        expected = []
    elif kind == "lying_count":
        python_zip(archive, two, zipfile.ZIP_DEFLATED)
        data = bytearray(open(archive, "rb").read())
        struct.pack_into("<HH", data, end_record(data) + 8, 9, 9)
        open(archive, "wb").write(data)
        expected = []
    elif kind == "overlap":
        kernel = zlib.compressobj(9, zlib.DEFLATED, -15)
        zeros = b"\0" * (1 << 20)
        packed = kernel.compress(zeros) + kernel.flush()
        raw_zip(archive, [(b"plugins/k%d.dll" % i, 8, 0, zlib.crc32(zeros), packed, len(zeros), 0)
                          for i in range(3)])
        expected = []
    elif kind == "crc":
        python_zip(archive, [("plugins/a.txt", b"stored bytes that will be changed")], zipfile.ZIP_STORED)
        data = bytearray(open(archive, "rb").read())
        data[data.find(b"stored bytes") + 3] ^= 0x20
        open(archive, "wb").write(data)
        expected = []
    elif kind == "truncated":
        python_zip(archive, two, zipfile.ZIP_DEFLATED)
        data = open(archive, "rb").read()
        open(archive, "wb").write(data[: len(data) // 2])
        expected = []
    elif kind == "deflate_corrupt":
        data = text_payload(20000, 4)
        raw_zip(archive, [(b"plugins/c.dll", 8, 0, zlib.crc32(data), b"\xff" * 64, len(data), None)])
        expected = []
    elif kind == "plugin":
        # A TeamSpeak 3 plugin package with every kind of name the install meets.
        files = [
            (b"package.ini", b"Name = SaltyChat\n"),
            (b"plugins/", b""),
            (b"plugins/saltychat/", b""),
            (b"Plugins\\saltychat_win64.dll", text_payload(50000, 31)),
            (b"plugins/saltychat/icon.png", text_payload(3000, 32)),
            (b"plugins/saltychat/../../evil.dll", b"evil"),
            (b"plugins/a..b.dll", b"dots"),
            (b"/plugins/absolute.dll", b"abs"),
            (b"C:\\plugins\\drive.dll", b"drive"),
            (b"plugins/stream.dll:hidden", b"stream"),
            (b"plugins\\..\\back.dll", b"back"),
        ]
        raw_zip(archive, [(name, 8, 0, zlib.crc32(data), deflated(data), len(data), None) for name, data in files])
        expected = [files[3][1], files[4][1]]
    elif kind == "plugin_deflate64":
        entries = [("plugins/saltychat_win64.dll", mixed_payload()[:300000])]
        seven_zip(out, entries, "-mm=Deflate64")
        expected = [entries[0][1]]
    elif kind == "plugin_zstd":
        data = text_payload(120000, 41)
        frame = subprocess.run(["zstd", "-q", "-c"], input=data, check=True, stdout=subprocess.PIPE).stdout
        raw_zip(archive, [(b"plugins/saltychat_win64.dll", 93, 0, zlib.crc32(data), frame, len(data), None)])
        expected = [data]
    elif kind == "plugin_encrypted":
        src = os.path.join(out, "plugins")
        os.makedirs(src)
        open(os.path.join(src, "saltychat_win64.dll"), "wb").write(text_payload(5000, 5))
        subprocess.run(["zip", "-q", "-P", "segredo", archive, "plugins/saltychat_win64.dll"], cwd=out, check=True)
        expected = []
    elif kind == "saltychat_package":
        # The package as the server publishes it, made by Info-ZIP's zip: its
        # description and the plugin, just under 2 MiB, so a download shows whole megabytes.
        rnd = random.Random(51)
        files = [("package.ini", b"Name = SaltyChat\nType = Plugin\nVersion = 4.1.0\n"),
                 ("plugins/saltychat_win64.dll", rnd.randbytes((2 << 20) - 4096)),
                 ("plugins/saltychat/icon.png", text_payload(3000, 52))]
        for name, data in files:
            os.makedirs(os.path.dirname(os.path.join(out, name)) or out, exist_ok=True)
            open(os.path.join(out, name), "wb").write(data)
        subprocess.run(["zip", "-q", "-X", archive, *[name for name, _ in files]], cwd=out, check=True)
        expected = [data for _, data in files]
    elif kind.endswith("_boundaries"):
        expected = boundary_archive(kind, out, archive)
    elif kind == "deflate64_smallest":
        # zlib's stream of the nine bytes, which means the same in Deflate64.
        data = b"bbbaaabba"
        raw_zip(archive, [(b"plugins/x.txt", 9, 0, zlib.crc32(data), bytes.fromhex("4b4a4a4a4c4c041200"), len(data),
                           None)], 21)
        # bsdtar has no Deflate64.
        checked_by_others(archive, None)
        expected = [data]
    elif kind == "deflate64_sweep":
        expected = deflate64_sweep(out, archive)
    elif kind == "zstd_frames":
        expected = zstd_frames_archive(archive)
    elif kind.startswith("zstd_frames_"):
        zstd_damaged_frames(kind[len("zstd_frames_"):], archive)
        expected = []
    elif kind.startswith("stub_"):
        expected = stub_archive(kind[len("stub_"):], out, archive)
    elif kind == "gap_before_end":
        expected = gap_before_end(archive)
    elif kind.startswith("lzma_header_"):
        # The reader's own bounds on the header: a dictionary of the memory
        # limit (256 MiB) and one byte more, properties 224 and 225. The
        # declared size is past the limit, so the dictionary is what counts.
        properties, dictionary = {"dictionary_at_limit": (93, 1 << 28), "dictionary_past_limit": (93, (1 << 28) + 1),
                                  "properties_224": (224, 4096), "properties_225": (225, 4096)}[kind[len("lzma_header_"):]]
        lzma_header_archive(archive, properties, dictionary, (1 << 28) + 1)
        expected = []
    elif kind == "plugin_other_names":
        python_zip(archive, [("plugins/voice_win64.dll", b"not the library detect looks for")], zipfile.ZIP_DEFLATED)
        expected = []
    else:
        sys.exit("unknown kind " + kind)

    for i, data in enumerate(expected):
        with open(os.path.join(out, "entry%d" % i), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
