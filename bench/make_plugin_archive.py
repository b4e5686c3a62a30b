#!/usr/bin/python3
"""Writes a Deflate plugin archive of about 200 MiB: many plugin files under
plugins/, half text and half incompressible bytes each.

usage: make_plugin_archive.py OUT.zip
"""
import random
import sys
import zipfile

FILES = 1300
SIZE = 256 * 1024


def main():
    rnd = random.Random(1)
    words = [b"saltychat", b"teamspeak", b"kestrove", b"plugin", b"voice", b"radio", b"sheriff", b"wagon"]
    with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        archive.writestr("package.ini", b"Name = SaltyChat\n")
        for i in range(FILES):
            text = b" ".join(rnd.choice(words) for _ in range(SIZE // 16))[: SIZE // 2]
            data = text + rnd.randbytes(SIZE - len(text))
            archive.writestr("plugins/saltychat/part%04d/file%04d.bin" % (i // 100, i), data)


if __name__ == "__main__":
    main()
