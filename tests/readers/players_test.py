#!/usr/bin/env python3
"""ruvel --players against the readers' reference models.

    players_test.py RUVEL READERS_DIR [GME_SONG_LENGTH]

Writes a table of files that exercises each reader's rules, and a few
thousand generated ones (random bytes in the tag's fields, random extended
chunks and APE tags), runs `ruvel --players` on them, and compares each
player's line with the one its model gives; and, where they are installed,
what the real espctag and libgme read of the table's files. Exits 77
(skipped) when the models are not there.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
from fractions import Fraction

ruvel, readers = sys.argv[1], sys.argv[2]
# The tool under test, as the other end-to-end tests take it.
command = os.environ.get("RUVEL_LAUNCHER", "").split() + [os.environ.get("RUVEL_BINARY") or ruvel]
if not os.path.isfile(os.path.join(readers, "models.py")):
    print("the readers' models are not in %s" % readers)
    sys.exit(77)
sys.path.insert(0, readers)
import ape  # noqa: E402
import models  # noqa: E402

PLAYERS = [("foobar2000", ape.foobar, True), ("libgme", models.libgme, True), ("Cog", models.cog, True),
           ("DeaDBeeF", models.gme06pre, models.READS_FADE["gme06pre"]),
           ("SPCPlay", models.spcplay, True), ("Rockbox", models.rockbox, True),
           ("Kodi", models.kodi, models.READS_FADE["kodi"]), ("bsnes-plus", models.bsnesplus, False),
           ("ZXTune", models.zxtune, True), ("espctag", models.espctag, True)]


def exact(value):
    """A number of seconds or milliseconds as the tool writes it: exactly."""
    # The models give some times as floats of n / 64000 or n / 1000: the
    # nearest multiple of 1/64000 is the exact one.
    f = Fraction(round(Fraction(value) * 64000), 64000)
    whole, rest = divmod(f.numerator, f.denominator)
    if rest == 0:
        return str(whole)
    digits = ""
    while rest:
        rest *= 10
        digits += str(rest // f.denominator)
        rest %= f.denominator
    return "%d.%s" % (whole, digits)


def where(r):
    xid6 = r.get("xid6", [])
    song = any(x.startswith("song") or x == "intro" for x in xid6)
    fade = "fade" in xid6
    fmt = r["fmt"]
    if fmt == "ape":
        return "the APE tag"
    if fmt == "id3v1":
        return "the ID3v1 tag"
    if fmt == "none":
        return "the extended tag" if xid6 else "no tag"
    layout = "the %s tag" % fmt
    if song and fade:
        return "the extended tag"
    if song or fade:
        return layout + " and the extended tag"
    return layout


def line(name, r, reads_fade):
    song = r.get("song")
    s = "its default length" if song is None or song <= 0 else "song %s s" % exact(song)
    if "fade" not in r or not reads_fade:
        f = "never a file's fade"
    elif r["fade"] is None:
        f = "its default fade"
    elif r["fade"] == 0:
        f = "no fade"
    else:
        f = "fade %s ms" % exact(r["fade"])
    return "  %s: %s, %s, from %s" % (name, s, f, where(r))


def expected(data):
    h, tail = data[:256], data[0x10200:]
    lines = []
    for name, model, reads_fade in PLAYERS:
        r = dict(model(h, tail))
        if name == "foobar2000" and r["fmt"] == "ape" and ape.parse(tail) is None:
            r["fmt"] = "id3v1"  # the trailing tag is a lone ID3v1 tag
        lines.append(line(name, r, reads_fade))
    return lines


SIGNATURE = b"SNES-SPC700 Sound File Data v0.30\x1a\x1a"


def header(fields):
    h = bytearray(256)
    h[:35] = SIGNATURE
    h[0x23] = 26
    h[0x24] = 30
    for at, value in fields.items():
        h[at:at + len(value)] = value
    return bytes(h)


def xid6(items, extra=0):
    body = b"".join(items)
    return b"xid6" + struct.pack("<I", len(body) + extra) + body


def item(cid, value, typ=4):
    if typ == 0:
        return struct.pack("<BBH", cid, 0, value)
    return struct.pack("<BBH", cid, 4, 4) + struct.pack("<I", value)


def text(song, fade, date=b"01/23/2005", artist=b"Someone"):
    return {0x9E: date.ljust(11, b"\0"), 0xA9: song.ljust(3, b"\0")[:3], 0xAC: fade.ljust(5, b"\0")[:5],
            0xB1: artist}


def binary(song, fade, artist=b"Someone"):
    return {0x9E: b"\x17\x01\xd5\x07" + b"\0" * 7, 0xA9: struct.pack("<I", song)[:3],
            0xAC: struct.pack("<I", fade), 0xB0: artist}


def table():
    memory = bytes(0x10200 - 256)
    files = []
    heads = [text(b"180", b"10000"), text(b"180", b"5000"), text(b"5", b"1000"), text(b"5", b""),
             text(b"49", b"5000", artist=b""), text(b"", b""), text(b"000", b"00000"), text(b"999", b"99999"),
             text(b"1:2", b"3,4"), text(b"-5", b"7"), text(b"12", b"1234"), text(b"1", b"12345"),
             binary(180, 10000), binary(0x1FFE, 0x7FFE), binary(0x1FFF, 0x7FFF), binary(1000, 100000),
             binary(16777215, 2147483647), binary(0, 0), binary(999, 99999), binary(65535, 4294967295),
             binary(180, 10000, artist=b"Artist Name"), binary(60, 5000, artist=b"")]
    for fields in heads:
        for marker in (26, 27, 0):
            h = bytearray(header(fields))
            h[0x23] = marker
            files.append(bytes(h) + memory)
    base = header(text(b"180", b"10000"))
    chunks = [xid6([item(0x30, 63 * 64000), item(0x33, 7830 * 64)]), xid6([item(0x31, 60 * 64000)]),
              xid6([item(0x30, 10 * 64000), item(0x31, 20 * 64000), item(0x35, 2, 0)]),
              xid6([item(0x32, 5 * 64000)]), xid6([item(0x33, 0)]), xid6([item(0x33, 4000000 * 64)]),
              xid6([item(0x34, 1), item(0x36, 0x10000)]), xid6([item(0x30, 63 * 64000)], extra=8),
              xid6([struct.pack("<BBH", 1, 1, 5) + b"abcd\0" + item(0x30, 64000)])]
    for chunk in chunks:
        files.append(base + memory + chunk)
        files.append(header(binary(0, 0)) + memory + chunk)
    tags = [ape.build([(b"Title", 0, b"t"), (b"Spc_length", 0, b"83000"), (b"Spc_fade", 0, b"7000")]),
            ape.build([(b"Title", 0, b"t")]), ape.build([(b"spc_length", 0, b"-5")], header=False),
            ape.build([(b"SPC_LENGTH", 0, b"+20904"), (b"spc_fade", 0, b" 12")]),
            # Past 32 bits, as a 32-bit atoi wraps them.
            ape.build([(b"Spc_length", 0, b"4294968296"), (b"Spc_fade", 0, b"4294967297")]),
            ape.build([(b"Spc_length", 0, b"-4294966296"), (b"Spc_fade", 0, b"2147483648")]),
            ape.build([(b"Spc_length", 0, b"2147483647"), (b"Spc_fade", 0, b"-2147483649")]),
            ape.build([(b"Spc_length", 0, b"98765432109876543210"), (b"Spc_fade", 0, b"+ 5")])]
    for tag in tags:
        files.append(base + memory + tag)
        files.append(base + memory + tag + b"TAG" + bytes(125))
    files.append(base + memory + b"TAG" + bytes(125))
    # An end longer than the 64 KiB read at once: an extended tag, then 100 KiB
    # of cover art in an APE tag.
    cover = ape.build([(b"Cover Art (Front)", 2, bytes(100 * 1024)), (b"Spc_length", 0, b"83000")])
    files.append(base + memory + chunks[0] + cover)
    files.append(header(binary(0, 0)) + memory + chunks[2] + cover + b"TAG" + bytes(125))
    return files


def generated(count, seed):
    rng = random.Random(seed)
    pick = [b"\0", b"0", b"1", b"5", b"9", b"/", b":", b",", b"-", b" ", b"A", b"\x01", b"\x7f", b"\x80", b"\xff"]
    memory = bytes(0x10200 - 256)
    files = []
    for _ in range(count):
        h = bytearray(header({}))
        h[0x23] = rng.choice((26, 26, 26, 27, 0))
        for at in range(0x9E, 0xD4):
            if rng.random() < 0.8:
                h[at] = rng.choice(pick)[0] if rng.random() < 0.7 else rng.randrange(256)
        for at in (0x2E, 0x4E, 0x6E, 0x7E):
            if rng.random() < 0.2:
                h[at] = rng.randrange(256)
        tail = b""
        if rng.random() < 0.4:
            items = []
            for _ in range(rng.randrange(4)):
                cid = rng.choice((0x30, 0x31, 0x32, 0x33, 0x35, 0x01))
                if cid == 0x35:
                    items.append(item(cid, rng.randrange(256), 0))
                elif cid == 0x01:
                    s = bytes(rng.randrange(0x20, 0x7F) for _ in range(rng.randrange(1, 9))) + b"\0"
                    items.append(struct.pack("<BBH", 1, 1, len(s)) + s + bytes(-len(s) % 4))
                else:
                    items.append(item(cid, rng.choice((0, 64000, 180 * 64000, rng.randrange(1 << 32)))))
            tail = xid6(items, extra=rng.choice((0, 0, 8, -4 if items else 0)))
        if rng.random() < 0.2:
            fields = [(b"Spc_length", 0, str(rng.randrange(-2000, 400000)).encode())]
            if rng.random() < 0.6:
                fields.append((b"Spc_fade", 0, str(rng.randrange(0, 20000)).encode()))
            tail += ape.build(fields, header=rng.random() < 0.5)
        if rng.random() < 0.05:
            tail += b"TAG" + bytes(125)
        files.append(bytes(h) + memory + tail)
    return files


def real_readers(names, lines_of, gme_song_length):
    """The table's files as the real espctag and libgme read them, where
    installed: the song and fade espctag prints, and the song length libgme
    gives, against the lines of --players."""
    espctag_cmd = shutil.which("espctag")
    failures = 0
    compared = [0, 0]
    for name in names:
        got = lines_of[name]
        if espctag_cmd:
            run = subprocess.run([espctag_cmd, "-n", "-L", "-F", name], capture_output=True)
            printed = run.stdout.split(b"\n")
            if run.returncode == 0 and len(printed) >= 2:
                r = {"fmt": "text", "xid6": []}
                for key, text in (("song", printed[0]), ("fade", printed[1])):
                    digits = len(text) - len(text.lstrip(b"0123456789"))
                    r[key] = int(text) if text and digits == len(text) else (None if text else 0)
                compared[0] += 1
                want = line("espctag", r, True).split(", from ")[0]
                if not got[9].startswith(want + ", from "):
                    failures += 1
                    print("%s: espctag prints %r, --players says %s" % (name, printed[:2], got[9]))
        if gme_song_length:
            run = subprocess.run([gme_song_length, name], capture_output=True)
            if run.returncode == 0:
                compared[1] += 1
                ms = int(run.stdout)
                want = "its default length" if ms <= 0 else "song %s s" % exact(Fraction(ms, 1000))
                if not got[1].startswith("  libgme: " + want + ", "):
                    failures += 1
                    print("%s: libgme reads %d ms, --players says %s" % (name, ms, got[1]))
    print("the real espctag read %d of the table's files, libgme %d" % (compared[0], compared[1]))
    return failures


def main():
    files = table() + generated(int(os.environ.get("PLAYERS_FILES", "3000")), 20261224)
    table_size = len(table())
    lines_of = {}
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        names = []
        for i, data in enumerate(files):
            name = os.path.join(scratch, "%d.spc" % i)
            with open(name, "wb") as out:
                out.write(data)
            names.append(name)
        for start in range(0, len(names), 250):
            batch = names[start:start + 250]
            run = subprocess.run(command + ["--players"] + batch, capture_output=True)
            lines = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
            if run.returncode != 0 or run.stderr:
                print("ruvel --players exited %d: %s" % (run.returncode, run.stderr[:300]))
                return 1
            at = 0
            for k, name in enumerate(batch):
                got = lines[at + 1:at + 11]
                at += 11
                lines_of[name] = got
                want = expected(files[start + k])
                for g, w in zip(got, want):
                    if g != w:
                        failures += 1
                        if failures <= 20:
                            print("%s (file %d):\n   got %s\n  want %s" % (name, start + k, g, w))
        # The real readers, where installed, on the table's files (the native
        # tool alone: they read the files as Linux programs).
        if not os.environ.get("RUVEL_LAUNCHER"):
            failures += real_readers(names[:table_size], lines_of, sys.argv[3] if len(sys.argv) > 3 else "")
    print("%d files, %d players each: %d lines differ" % (len(files), len(PLAYERS), failures))
    return 1 if failures else 0


sys.exit(main())
