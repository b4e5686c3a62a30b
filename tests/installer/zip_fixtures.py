#!/usr/bin/python3
"""Makes one test archive with other tools than the launcher's own reader.

usage: zip_fixtures.py KIND OUT_DIR
Writes OUT_DIR/archive.zip and OUT_DIR/expected, which holds the content of
every central directory entry of an archive that should read back, in
order, each after its length as 8 bytes little-endian.
Kinds named lying_*, overlap, crc, truncated, deflate_corrupt, *_cut,
*_damaged, zstd_frames_*, stub_damaged_*, stub_wrapping_* and lzma_header_*
are damaged on purpose; *_boundaries hold one entry for each compressed size
at and just past the reader's input chunks; stub_<writer>_<size> are
archives behind a stub of that many bytes. The kinds of
zip_fixtures_directory.py try the end record and the central directory.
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


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def main():
    # The second module takes its helpers from this one, run as a script,
    # and leaves no compiled copy in the source tree.
    sys.modules.setdefault("zip_fixtures", sys.modules[__name__])
    sys.dont_write_bytecode = True
    import zip_fixtures_checked as checked
    import zip_fixtures_directory as directory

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
        checked.checked_by_others(archive, None)
        expected = [data]
    elif kind == "deflate64_sweep":
        expected = checked.deflate64_sweep(out, archive)
    elif kind == "zstd_frames":
        expected = checked.zstd_frames_archive(archive)
    elif kind.startswith("zstd_frames_"):
        checked.zstd_damaged_frames(kind[len("zstd_frames_"):], archive)
        expected = []
    elif kind.startswith("stub_"):
        expected = checked.stub_archive(kind[len("stub_"):], out, archive)
    elif kind == "gap_before_end":
        expected = checked.gap_before_end(archive)
    elif kind.startswith("lzma_header_"):
        # The reader's own bounds on the header: a dictionary of the memory
        # limit (256 MiB) and one byte more, properties 224 and 225. The
        # declared size is past the limit, so the dictionary is what counts.
        properties, dictionary = {"dictionary_at_limit": (93, 1 << 28), "dictionary_past_limit": (93, (1 << 28) + 1),
                                  "properties_224": (224, 4096), "properties_225": (225, 4096)}[kind[len("lzma_header_"):]]
        checked.lzma_header_archive(archive, properties, dictionary, (1 << 28) + 1)
        expected = []
    elif kind in directory.KINDS:
        expected = directory.KINDS[kind](kind, out, archive)
    elif kind == "plugin_other_names":
        python_zip(archive, [("plugins/voice_win64.dll", b"not the library detect looks for")], zipfile.ZIP_DEFLATED)
        expected = []
    else:
        sys.exit("unknown kind " + kind)

    # One file for them all: an archive may hold tens of thousands.
    with open(os.path.join(out, "expected"), "wb") as f:
        for data in expected:
            f.write(struct.pack("<Q", len(data)) + data)


if __name__ == "__main__":
    main()
