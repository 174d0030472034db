#!/usr/bin/env python3
"""The local sites of bench/run-continuation-bench, and the figures of a run.

Servers that cut, stall, trickle, change and lie while a picture comes, so
that the bench can see how kv-crawl continues a download:

  continuation-site.py serve MODE --port-file F --log F [options]
      serves one scenario's site on 127.0.0.1 (a free port, written to the
      port file once it listens) and writes one JSON line per answer to the
      log: its path, Range and If-Range, status, bytes announced and sent,
      whether it was cut, and when it began and ended (seconds since 1970).
      GET /_control/change changes the site's picture (mode pause).
  continuation-site.py report MODE [options]
      reads the log, the project's picture list (KestInfo.dat), its error
      database (Project.log), its picture folder and kv-crawl's output, and
      prints the scenario's figures.
  continuation-site.py watch DATA_FOLDER OUT
      notes every 0.1 s the files of the picture folder (size, and whether
      their bytes are a picture of the stall site) and the records of the
      picture list, with the time each state was first seen, until killed.
  continuation-site.py picture MODE NAME
      writes a picture as the site serves it to standard output.

Every picture is a real baseline JPEG, encoded here (Python's library has no
JPEG encoder): a few grey images made of smooth patterns, each picture one of
them with comment segments of seeded random bytes (one near the start, so
that every picture differs in its first bytes, and the rest up to the
picture's size), so that every picture is distinct, decodes, and ends with
its end marker. Everything follows from the names and the seed: the same
options give the same bytes on every machine.

Python 3 standard library only.
"""

import argparse
import hashlib
import json
import math
import os
import random
import signal
import socket
import socketserver
import sqlite3
import statistics
import struct
import sys
import textwrap
import threading
import time
from email.utils import formatdate

# ---------------------------------------------------------------------------
# A baseline JPEG encoder (one grey component, the standard tables).

ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
]
LUMA_QUANT = [
    16, 11, 10, 16, 24, 40, 51, 61,
    12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77,
    24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99,
]
DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALS = list(range(12))
AC_BITS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
AC_VALS = [
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
    0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA,
]


def huffman_codes(bits, vals):
    """symbol -> (code, length), the canonical codes of a DHT table."""
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[vals[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


DC_CODES = huffman_codes(DC_BITS, DC_VALS)
AC_CODES = huffman_codes(AC_BITS, AC_VALS)
COS = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1.0) for x in range(8)]
       for u in range(8)]


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        self.acc = (self.acc << length) | (value & ((1 << length) - 1))
        self.n += length
        while self.n >= 8:
            self.n -= 8
            byte = (self.acc >> self.n) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)  # stuffed
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def magnitude(v):
    """(category, bits) of a coefficient as the entropy coder writes it."""
    size = abs(v).bit_length()
    return size, (v if v >= 0 else v + (1 << size) - 1)


def segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


class BaseJpeg:
    """A grey picture of width x height, encoded once; make() gives it its
    distinct comment bytes and its size."""

    def __init__(self, width, height, pattern):
        rng = random.Random("pattern/%d" % pattern)
        fx, fy, phase = rng.uniform(9, 31), rng.uniform(7, 29), rng.uniform(0, 6.28)
        spots = [(rng.uniform(0, width), rng.uniform(0, height), rng.uniform(20, 90), rng.uniform(-70, 70))
                 for _ in range(6)]

        def pixel(x, y):
            v = 128 + 45 * math.sin(x / fx + phase) * math.cos(y / fy) + 20 * math.sin((x + y) / 5.0)
            for sx, sy, r, a in spots:
                d = (x - sx) ** 2 + (y - sy) ** 2
                v += a * math.exp(-d / (2 * r * r))
            return min(255, max(0, int(v)))

        bw = BitWriter()
        dc_prev = 0
        for by in range(0, height, 8):
            for bx in range(0, width, 8):
                block = [[pixel(min(bx + x, width - 1), min(by + y, height - 1)) - 128 for x in range(8)]
                         for y in range(8)]
                # Separable DCT: rows, then columns.
                rows = [[sum(COS[u][x] * block[y][x] for x in range(8)) / 2 for u in range(8)] for y in range(8)]
                coef = [0] * 64
                for v in range(8):
                    for u in range(8):
                        c = sum(COS[v][y] * rows[y][u] for y in range(8)) / 2
                        coef[v * 8 + u] = int(round(c / LUMA_QUANT[v * 8 + u]))
                zz = [coef[i] for i in ZIGZAG]
                diff = zz[0] - dc_prev
                dc_prev = zz[0]
                size, bits = magnitude(diff)
                bw.put(*DC_CODES[size])
                if size:
                    bw.put(bits, size)
                run = 0
                for k in range(1, 64):
                    if zz[k] == 0:
                        run += 1
                        continue
                    while run > 15:
                        bw.put(*AC_CODES[0xF0])
                        run -= 16
                    size, bits = magnitude(zz[k])
                    bw.put(*AC_CODES[(run << 4) | size])
                    bw.put(bits, size)
                    run = 0
                if run:
                    bw.put(*AC_CODES[0x00])
        bw.flush()
        self.head = b"\xff\xd8" + segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
        quant = bytes([0]) + bytes(LUMA_QUANT[i] for i in ZIGZAG)
        sof = struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0])
        dht = (bytes([0x00]) + bytes(DC_BITS) + bytes(DC_VALS) + bytes([0x10]) + bytes(AC_BITS) + bytes(AC_VALS))
        self.tables = segment(0xDB, quant) + segment(0xC0, sof) + segment(0xC4, dht)
        sos = bytes([1, 1, 0x00, 0, 63, 0])
        self.scan = segment(0xDA, sos) + bytes(bw.out) + b"\xff\xd9"
        self.width, self.height = width, height

    def make(self, tag, size):
        """The picture `tag` of exactly `size` bytes: this image with 64
        seeded bytes in a comment at the start and seeded comment bytes to
        the size after the tables."""
        rng = random.Random("bytes/" + tag)
        first = segment(0xFE, rng.randbytes(64))
        fill = size - len(self.head) - len(first) - len(self.tables) - len(self.scan)
        if fill < 4:
            raise ValueError("picture %s: %d bytes is too small for its image" % (tag, size))
        count = -(-fill // 65537)
        payload = fill - 4 * count
        parts = []
        for i in range(count):
            n = payload // count + (1 if i < payload % count else 0)
            parts.append(segment(0xFE, rng.randbytes(n)))
        return self.head + first + self.tables + b"".join(parts) + self.scan


_bases = {}
_bases_lock = threading.Lock()


def base(pattern):
    with _bases_lock:
        if pattern not in _bases:
            _bases[pattern] = BaseJpeg(320, 240, pattern)
        return _bases[pattern]


def md5(data):
    return hashlib.md5(data).hexdigest()


# ---------------------------------------------------------------------------
# The sites. A Version is what the site serves for a path at a time.

EPOCH = 1700000000  # the sites' Last-Modified times count from here


class Version:
    def __init__(self, key, number, data):
        self.key = key
        self.number = number
        self.data = data
        self.etag = '"%s-v%d"' % (key, number)
        self.last_modified = formatdate(EPOCH + number * 86400 + len(key), usegmt=True)


def cuts_size(i):
    return 95000 + random.Random("size/%d" % i).randrange(10000)


def cuts_picture(i):
    return base(0).make("p%05d" % i, cuts_size(i))


LIES_SIZE = 120000
LIES_CUT = 20000
LIES_EXTRA = 40 * 1024 * 1024


def lies_pictures():
    """first, changed (longer), changed (same length), other."""
    return {
        "first": base(1).make("a/1", LIES_SIZE),
        "longer": base(1).make("a/2", LIES_SIZE + 20000),
        "same-length": base(1).make("a/3", LIES_SIZE),
        "other": base(2).make("b/1", LIES_SIZE + 10000),
    }


STALL_SIZE = 120000
STALL_FIRST = 20000


def stall_picture():
    return base(3).make("stall", STALL_SIZE)


def trickle_picture(seconds, rate):
    return base(4).make("slow", max(20000, int(seconds * rate)))


def trickle_other(i):
    return base(0).make("o%02d" % i, 90000 + random.Random("osize/%d" % i).randrange(20000))


def two_runs_picture(i):
    return base(0).make("t%03d" % i, 60000 + random.Random("tsize/%d" % i).randrange(20000))


PAUSE_SIZE = 2000000
PAUSE_SAME_START = 8192


def pause_pictures():
    """old, changed (new bytes throughout, longer), changed after its first
    8 KB (same start, same length)."""
    old = base(5).make("big/1", PAUSE_SIZE)
    other = base(5).make("big/2", PAUSE_SIZE)
    return {
        "old": old,
        "changed": base(5).make("big/3", PAUSE_SIZE + 100000),
        "changed-after-8k": old[:PAUSE_SAME_START] + other[PAUSE_SAME_START:],
    }


def pause_small(i):
    return base(0).make("s%d" % i, 100000 + 1000 * i)


def page(links):
    return ("<html><body>\n" + "".join(links) + "</body></html>\n").encode()


def img(path):
    return '<img src="%s">\n' % path


class Request:
    def __init__(self, method, path, headers):
        self.method = method
        self.path = path
        self.headers = headers
        self.t0 = time.time()

    def range_start(self):
        """N of "bytes=N-" or "bytes=N-M"; None for no such range."""
        return self.byte_range()[0]

    def byte_range(self):
        """(N, M) of "bytes=N-M", M None for "bytes=N-"; (None, None) for
        no range of that form (a suffix or a list is answered whole)."""
        value = self.headers.get("range", "").strip()
        if not value.startswith("bytes=") or "," in value:
            return None, None
        start, _, end = value[6:].strip().partition("-")
        if not start.isdigit() or (end and not end.isdigit()):
            return None, None
        if end and int(end) < int(start):
            return None, None
        return int(start), (int(end) if end else None)


class Answer:
    """What goes out: status, headers, body, and how it is sent."""

    def __init__(self, status, body=b"", headers=(), ctype="text/html"):
        self.status = status
        self.body = body
        self.headers = list(headers)
        self.ctype = ctype
        self.length = len(body)   # the Content-Length announced; None for none
        self.cut = None           # close after this many bytes of the body
        self.delay = 0.0          # before the head
        self.trickle = None       # bytes per second of the body (after the quick part)
        self.quick = 0            # bytes sent at once before the trickle
        self.stall_after = None   # (bytes, seconds): send, stand still, close
        self.note = ""
        self.sent = 0             # body bytes sent so far
        self.wait_for = None      # an event to wait for (30 s at most) before the delay
        self.started = None       # an event set once the body's first bytes are sent


REASONS = {200: "OK", 206: "Partial Content", 404: "Not Found", 416: "Range Not Satisfiable"}


def picture_answer(req, version, ranges=True):
    """The honest answer for a picture: its validators on every answer, a
    range as a 206 when ranges are on and If-Range (if sent) names the
    current version, the whole picture otherwise."""
    data = version.data
    headers = [("ETag", version.etag), ("Last-Modified", version.last_modified)]
    if ranges:
        headers.append(("Accept-Ranges", "bytes"))
    start, end = req.byte_range() if ranges else (None, None)
    if_range = req.headers.get("if-range")
    if start is not None and if_range is not None and if_range not in (version.etag, version.last_modified):
        start = None
    if start is None:
        return Answer(200, data, headers, "image/jpeg")
    if start >= len(data):
        return Answer(416, b"", headers + [("Content-Range", "bytes */%d" % len(data))])
    last = len(data) - 1 if end is None else min(end, len(data) - 1)
    return Answer(206, data[start:last + 1],
                  headers + [("Content-Range", "bytes %d-%d/%d" % (start, last, len(data)))], "image/jpeg")


def cut_choice(seed, path, k, rate):
    """Whether the k-th answer for path is cut, and where (a fraction of its body)."""
    h = hashlib.sha256(("%s/%s/%d" % (seed, path, k)).encode()).digest()
    cut = int.from_bytes(h[:4], "big") / 2 ** 32 < rate
    return cut, int.from_bytes(h[4:12], "big") / 2 ** 64


class Site:
    def __init__(self, args):
        self.args = args
        self.mode = args.mode
        self.lock = threading.Lock()
        self.counts = {}
        self.changed = False
        if self.mode == "lies":
            self.pics = {k: Version("a" if k != "other" else "b", {"first": 1, "longer": 2, "same-length": 3,
                                                                   "other": 1}[k], v)
                         for k, v in lies_pictures().items()}
        elif self.mode == "stall":
            data = stall_picture()
            self.stall = {"a": Version("a", 1, data), "b": Version("b", 1, data)}
        elif self.mode == "trickle":
            self.slow = Version("slow", 1, trickle_picture(args.trickle_seconds, args.trickle_rate))
        elif self.mode == "pause":
            self.pause = {k: Version("big", n, v) for n, (k, v) in enumerate(pause_pictures().items(), 1)}
            self.big_started = threading.Event()
        # Built before the first request, so that no answer waits for it.
        base(0)

    def count(self, path):
        with self.lock:
            self.counts[path] = self.counts.get(path, 0) + 1
            return self.counts[path]

    def answer(self, req):
        path = req.path.split("?")[0]
        if path == "/_control/change":
            with self.lock:
                self.changed = True
            return Answer(200, b"changed\n", ctype="text/plain")
        handler = getattr(self, "answer_" + self.mode.replace("-", "_"))
        a = handler(req, path)
        return a if a else Answer(404, b"not here\n", ctype="text/plain")

    # -- cuts: many pictures, one answer in ten cut anywhere -----------------
    def answer_cuts(self, req, path):
        n, per = self.args.pictures, 200
        pages = -(-n // per)
        if path in ("/", "/index.html"):
            return Answer(200, page('<a href="/list/%03d.html">list %d</a>\n' % (g, g) for g in range(pages)))
        if path.startswith("/list/") and path.endswith(".html"):
            g = int(path[6:-5])
            return Answer(200, page(img("/pic/p%05d.jpg" % i) for i in range(g * per, min(n, (g + 1) * per))))
        if path.startswith("/pic/p") and path.endswith(".jpg"):
            i = int(path[6:-4])
            if i >= n:
                return None
            a = picture_answer(req, Version("p%05d" % i, 1, cuts_picture(i)), self.args.ranges)
            cut, where = cut_choice(self.args.seed, path, self.count(path), self.args.cut_rate)
            if cut and a.body:
                a.cut = int(where * len(a.body))
            return a
        return None

    # -- lies: one picture, cut, then a range answered by the variant -------
    def answer_lies(self, req, path):
        if path in ("/", "/index.html"):
            return Answer(200, page([img("/pic/a.jpg")]))
        if path != "/pic/a.jpg":
            return None
        k = self.count(path)
        variant = self.args.variant
        first, other = self.pics["first"], self.pics["other"]
        current = first
        if variant == "changed-longer" and k > 1:
            current = self.pics["longer"]
        elif variant == "changed-same-length" and k > 1:
            current = self.pics["same-length"]
        if k == 1:
            a = picture_answer(req, first)
            a.cut = LIES_CUT
            return a
        start = req.range_start()
        if k > 2 or start is None or variant.startswith("changed"):
            a = picture_answer(req, current)
            if k == 2 and start is None:
                a.note = "no range asked"
            return a
        if variant == "too-many":
            # The range's start and the total are the truth; the body and
            # its Content-Length go 40 MB past the picture's end.
            data = first.data
            filler = (b"\x00\x11\x22\x33\x44\x55\x66\x77" * 8192)
            extra = filler * (LIES_EXTRA // len(filler))
            a = Answer(206, data[start:] + extra,
                       [("ETag", first.etag), ("Last-Modified", first.last_modified), ("Accept-Ranges", "bytes"),
                        ("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))], "image/jpeg")
            a.note = "Content-Range true (total %d), Content-Length %d" % (len(data), a.length)
            return a
        if variant == "other-200":
            a = Answer(200, other.data, [("ETag", other.etag), ("Last-Modified", other.last_modified),
                                         ("Accept-Ranges", "bytes")], "image/jpeg")
            a.note = "another picture, whole"
            return a
        if variant == "other-206-same-etag":
            data = first.data
            a = Answer(206, other.data[start:len(data)],
                       [("ETag", first.etag), ("Last-Modified", first.last_modified), ("Accept-Ranges", "bytes"),
                        ("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))], "image/jpeg")
            a.note = "another picture's bytes under the first's validators"
            return a
        raise ValueError("unknown variant " + variant)

    # -- stall: the link asked first (A) stands still after 20,000 bytes on
    # every try; the other (B, the same bytes) answers whole at once --------
    def answer_stall(self, req, path):
        links = ["/pic/x.jpg", "/pic/y.jpg"]
        if path in ("/", "/index.html"):
            return Answer(200, page(img(p) for p in links))
        if path not in links:
            return None
        with self.lock:
            if not hasattr(self, "stalling"):
                self.stalling = path
        if path == self.stalling:
            a = picture_answer(req, self.stall["a"])
            if len(a.body) > STALL_FIRST:
                a.stall_after = (STALL_FIRST, self.args.stall_seconds)
            a.note = "A"
        else:
            a = picture_answer(req, self.stall["b"])
            a.delay = self.args.b_delay
            a.note = "B"
        return a

    # -- trickle: ten links to one picture whose first answer trickles, 60 others at once --
    def answer_trickle(self, req, path):
        slow = ["/slow/s%d.jpg" % i for i in range(10)]
        others = ["/pic/o%02d.jpg" % i for i in range(60)]
        if path in ("/", "/index.html"):
            return Answer(200, page([img(p) for p in slow] + ['<a href="/more.html">more</a>\n']))
        if path == "/more.html":
            # A moment late, so that the slow links are known and asked first.
            a = Answer(200, page(img(p) for p in others))
            a.delay = 1
            return a
        if path in slow:
            # The first answer trickles; every later one (another link to the
            # same picture) comes at once.
            a = picture_answer(req, self.slow)
            with self.lock:
                first = not getattr(self, "slow_answered", False)
                self.slow_answered = True
            if first:
                # Its first 20,000 bytes at once: the picture is known (and
                # claimed) before the other links ask for it.
                a.quick = 20000
                a.trickle = self.args.trickle_rate
            return a
        if path in others:
            i = others.index(path)
            return picture_answer(req, Version("o%02d" % i, 1, trickle_other(i)))
        return None

    # -- two-runs: 200 pictures from a slow-ish server -----------------------
    def answer_two_runs(self, req, path):
        n = 200
        if path in ("/", "/index.html"):
            return Answer(200, page('<a href="/list/%d.html">list</a>\n' % g for g in range(4)))
        if path.startswith("/list/") and path.endswith(".html"):
            g = int(path[6:-5])
            return Answer(200, page(img("/pic/t%03d.jpg" % i) for i in range(g * 50, (g + 1) * 50)))
        if path.startswith("/pic/t") and path.endswith(".jpg"):
            i = int(path[6:-4])
            if i >= n:
                return None
            a = picture_answer(req, Version("t%03d" % i, 1, two_runs_picture(i)))
            a.delay = 0.2
            a.trickle = 200000
            return a
        return None

    # -- pause: a large picture that trickles, then changes -----------------
    def answer_pause(self, req, path):
        small = ["/pic/s%d.jpg" % i for i in range(1, 4)]
        if path in ("/", "/index.html"):
            return Answer(200, page([img("/pic/big.jpg")] + [img(p) for p in small]))
        with self.lock:
            changed = self.changed
        if path == "/pic/big.jpg":
            self.count(path)
            version = self.pause[self.args.variant] if changed else self.pause["old"]
            a = picture_answer(req, version)
            if not changed:
                a.quick = 200000
                a.trickle = self.args.trickle_rate
                a.started = self.big_started
            return a
        if path in small:
            a = picture_answer(req, Version(path[5:7], 1, pause_small(small.index(path) + 1)))
            if not changed:
                # Saved only once the large one is well under way, whichever
                # the client asked first.
                a.wait_for = self.big_started
                a.delay = 1.5
            return a
        return None


class Log:
    """One row per answer, written when it ends; the answers still going
    when the server is stopped are written then, as unfinished."""

    def __init__(self, path):
        self.file = open(path, "a", buffering=1)
        self.lock = threading.Lock()
        self.going = {}

    @staticmethod
    def row(req, a, sent, broken, ended):
        row = {"t0": round(req.t0, 3), "t1": round(time.time(), 3) if ended else None, "method": req.method,
               "path": req.path, "range": req.headers.get("range"), "if_range": req.headers.get("if-range"),
               "status": a.status, "length": a.length, "sent": sent, "cut": a.cut is not None,
               "client_gone": broken}
        if not ended:
            row["unfinished"] = True
        if a.note:
            row["note"] = a.note
        for h, v in a.headers:
            if h == "ETag":
                row["etag"] = v
            elif h == "Content-Range":
                row["content_range"] = v
        return row

    def begin(self, req, a):
        with self.lock:
            self.going[id(a)] = (req, a)

    def end(self, req, a, sent, broken):
        with self.lock:
            self.going.pop(id(a), None)
            self.file.write(json.dumps(self.row(req, a, sent, broken, True)) + "\n")

    def close(self):
        with self.lock:
            for req, a in sorted(self.going.values(), key=lambda ra: ra[0].t0):
                self.file.write(json.dumps(self.row(req, a, a.sent, False, False)) + "\n")
            self.going.clear()
            self.file.flush()


def send_answer(sock, req, a, log):
    """Sends the answer as it is meant to go; False when the connection is
    to end after it."""
    head = ["HTTP/1.1 %d %s" % (a.status, REASONS.get(a.status, "Answer")),
            "Date: " + formatdate(usegmt=True), "Server: continuation-site", "Content-Type: " + a.ctype]
    if a.length is not None:
        head.append("Content-Length: %d" % a.length)
    if a.status == 200 and not any(h == "ETag" for h, _ in a.headers):
        # Pages carry validators too, made from their bytes.
        a.headers += [("ETag", '"%s"' % md5(a.body)[:16]), ("Last-Modified", formatdate(EPOCH, usegmt=True))]
    head += ["%s: %s" % kv for kv in a.headers]
    keep = a.cut is None and a.stall_after is None and a.length is not None
    head.append("Connection: " + ("keep-alive" if keep else "close"))
    head_bytes = ("\r\n".join(head) + "\r\n\r\n").encode("latin-1")
    body = a.body if req.method != "HEAD" else b""
    limit = len(body) if a.cut is None else min(a.cut, len(body))
    sent = 0
    broken = False
    log.begin(req, a)
    try:
        if a.wait_for is not None:
            a.wait_for.wait(30)
        if a.delay:
            time.sleep(a.delay)
        sock.sendall(head_bytes)
        if a.stall_after is not None:
            n, seconds = a.stall_after
            sock.sendall(body[:n])
            sent = a.sent = n
            time.sleep(seconds)
            keep = False
        elif a.trickle is not None:
            rate = a.trickle
            step = max(1, rate // 10)
            if a.quick:
                sock.sendall(body[:min(a.quick, limit)])
                sent = a.sent = min(a.quick, limit)
            if a.started is not None:
                a.started.set()
            began = time.time()
            while sent < limit:
                n = min(step, limit - sent)
                sock.sendall(body[sent:sent + n])
                sent += n
                a.sent = sent
                # Paced on the clock, so that the rate holds however long a send took.
                wait = began + (sent - min(a.quick, limit)) / rate - time.time()
                if wait > 0:
                    time.sleep(wait)
        else:
            view = memoryview(body)
            while sent < limit:
                n = min(1 << 20, limit - sent)
                sock.sendall(view[sent:sent + n])
                sent += n
                a.sent = sent
    except OSError:
        broken = True
        keep = False
    log.end(req, a, sent, broken)
    if not keep:
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass
    return keep


def serve(args):
    site = Site(args)
    log = Log(args.log)

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            sock = self.request
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            reader = sock.makefile("rb")
            while True:
                try:
                    line = reader.readline(65537)
                except OSError:
                    return
                if not line:
                    return
                if not line.strip():
                    continue
                parts = line.decode("latin-1").split()
                if len(parts) < 2:
                    return
                headers = {}
                while True:
                    h = reader.readline(65537)
                    if not h.strip():
                        break
                    name, _, value = h.decode("latin-1").partition(":")
                    headers[name.strip().lower()] = value.strip()
                req = Request(parts[0], parts[1], headers)
                if not send_answer(sock, req, site.answer(req), log):
                    return
                if headers.get("connection", "").lower() == "close":
                    return

    class Server(socketserver.ThreadingTCPServer):
        allow_reuse_address = True
        daemon_threads = True
        request_queue_size = 512

    server = Server(("127.0.0.1", 0), Handler)
    def stop(*_):
        log.close()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    with open(args.port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


# ---------------------------------------------------------------------------
# What a run left.

def read_records(data):
    """The records of the picture list: a dict of element letter -> text."""
    try:
        text = open(os.path.join(data, "KestInfo.dat"), "rb").read().decode("latin-1")
    except OSError:
        return []
    records, current = [], None
    for line in text.split("\r\n"):
        if line == "<r>":
            current = {}
        elif line == "</r>":
            if current is not None:
                records.append(current)
            current = None
        elif current is not None and len(line) >= 7 and line[0] == "<" and line[2] == ">":
            current[line[1]] = line[3:-4]
    return records


def record_path(data, r):
    folder = r.get("k", "")
    if not folder:
        folder = os.path.join(data, "Pictures") + "/"
    return folder + r.get("l", "")


def read_rows(data):
    try:
        db = sqlite3.connect("file:%s?mode=ro" % os.path.join(data, "Project.log"), uri=True)
        rows = db.execute("select url, err from err order by id").fetchall()
        db.close()
        return rows
    except sqlite3.Error:
        return []


def picture_files(data):
    root = os.path.join(data, "Pictures")
    out = []
    for folder, _, names in os.walk(root):
        out += [os.path.join(folder, n) for n in names]
    return sorted(out)


def file_md5(path):
    try:
        with open(path, "rb") as f:
            return md5(f.read())
    except OSError:
        return None


def read_log(path):
    rows = []
    try:
        for line in open(path):
            if line.strip():
                rows.append(json.loads(line))
    except OSError:
        pass
    return rows


def crawl_figures(path):
    """kv-crawl's last line as a dict, and its whole output."""
    try:
        text = open(path, errors="replace").read()
    except OSError:
        return {}, ""
    figures = {}
    for line in text.splitlines():
        if line.startswith("pictures="):
            figures = dict(kv.split("=", 1) for kv in line.split())
    return figures, text


def project_data(project):
    return project[:-4] + ".files" if project.endswith(".kvp") else project + ".files"


def short(name, data):
    return os.path.relpath(name, os.path.join(data, "Pictures"))


def report_cuts(a):
    data = project_data(a.project)
    figures, _ = crawl_figures(a.output)
    records = read_records(data)
    rows = read_rows(data)
    files = picture_files(data)
    log = [r for r in read_log(a.log) if r["path"].startswith("/pic/")]
    wanted = {("p%05d.jpg" % i): md5(cuts_picture(i)) for i in range(a.pictures)}
    named = set()
    exact = 0
    names = set()
    for r in records:
        path = record_path(data, r)
        named.add(os.path.realpath(path))
        names.add(r.get("q", ""))
        if wanted.get(r.get("q")) is not None and file_md5(path) == wanted[r.get("q")]:
            exact += 1
    every = set(wanted.values())
    stray = [f for f in files if os.path.realpath(f) not in named]
    foreign = [f for f in files if file_md5(f) not in every]
    missing_files = sum(1 for r in records if not os.path.isfile(record_path(data, r)))
    mb = sum(r["sent"] for r in log) / 1e6
    need = sum(len(cuts_picture(i)) for i in range(a.pictures)) / 1e6 if a.bytes_needed else None
    cells = [a.label, figures.get("pictures", "-"), str(len(records)), str(len(names & set(wanted))), str(len(log)),
             str(sum(1 for r in log if r.get("range"))), str(sum(1 for r in log if r["cut"])),
             str(sum(1 for r in log if r["cut"] and r["status"] == 200 and r["sent"] < 8192)), str(len(rows)),
             str(len(files)), "%d/%d" % (exact, len(records)), str(len(stray)), str(len(foreign)),
             str(missing_files), "%.0f" % mb, figures.get("seconds", "-")]
    print(" ".join(c.rjust(w) for c, w in zip(cells, CUTS_WIDTHS)))
    if a.verbose:
        for f in stray[:10]:
            print("    file named by no record: %s (%d bytes)" % (short(f, data), os.path.getsize(f)))
        for f in foreign[:10]:
            print("    file that is no picture of the site: %s (%d bytes)" % (short(f, data), os.path.getsize(f)))
        errs = {}
        for url, err in rows:
            errs[err] = errs.get(err, 0) + 1
        for err, n in sorted(errs.items()):
            print("    rows with error %s: %d" % (err, n))
    if need is not None:
        print("    picture bytes of the site: %.0f MB" % need)


CUTS_WIDTHS = [16, 6, 7, 8, 6, 6, 5, 7, 5, 6, 11, 6, 8, 8, 6, 8]
CUTS_HEADER = ["run", "saved", "records", "distinct", "asked", "ranges", "cuts", "cut<8K", "rows", "files",
               "exact/rec", "stray", "foreign", "nofile", "MB", "seconds"]
CUTS_LEGEND = ("saved: kv-crawl's count; records: KestInfo.dat's; distinct: site pictures among them; asked, ranges: "
               "picture requests, those with a Range; cuts: answers cut; cut<8K: whole answers cut in their first "
               "8 KB; rows: error rows; files: in the picture folder; exact/rec: records whose file is byte for byte "
               "its URL's picture; stray: files named by no record; foreign: files that are no picture of the site; "
               "nofile: records whose file is missing; MB: picture bytes sent")


def describe(content, known, cut=None):
    """Which picture the bytes are: a name of `known`, or how they mix two."""
    if content is None:
        return "no file"
    for name, data in known.items():
        if content == data:
            return "= " + name
    if cut:
        for name, data in known.items():
            for name2, data2 in known.items():
                if name != name2 and content[:cut] == data[:cut] and content[cut:] == data2[cut:len(content)]:
                    return "%s[:%d] + %s[%d:%d]" % (name, cut, name2, cut, len(content))
                if name != name2 and content[:cut] == data[:cut] and content[cut:cut + 1000] == data2[cut:cut + 1000]:
                    return "%s[:%d] + %s[%d:...] + %d other bytes" % (name, cut, name2, cut, max(0, len(content) - len(data2)))
    for name, data in known.items():
        if content.startswith(data):
            return "%s + %d bytes more" % (name, len(content) - len(data))
        if data.startswith(content):
            return "the first %d bytes of %s" % (len(content), name)
    return "no picture of the site (md5 %s)" % md5(content)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def print_requests(log, prefix, start=None):
    """The answers in the order they were asked, times from `start`."""
    log = sorted(log, key=lambda r: r["t0"])
    t_ref = start if start else (log[0]["t0"] if log else 0)
    for n, r in enumerate(log, 1):
        extra = []
        if r.get("cut"):
            extra.append("cut")
        if r.get("client_gone"):
            extra.append("the client left")
        if r.get("unfinished"):
            extra.append("still going when the server stopped")
        if r.get("note"):
            extra.append(r["note"])
        ended = "%.1f" % (r["t1"] - t_ref) if r.get("t1") else "..."
        print("%s#%d %.1f-%ss %s Range=%s If-Range=%s -> %d%s, %s of %s bytes sent%s" % (
            prefix, n, r["t0"] - t_ref, ended, r["path"], r.get("range") or "-", r.get("if_range") or "-",
            r["status"], (" " + r["content_range"]) if r.get("content_range") else "", r["sent"],
            r["length"] if r["length"] is not None else "?", (" (" + "; ".join(extra) + ")") if extra else ""))


def print_records(data, records, known, cut=None, prefix="  ", every=None):
    for r in records:
        path = record_path(data, r)
        content = read_bytes(path)
        print("%srecord: %s, recorded size %s, file on disk %s bytes: %s" % (
            prefix, r.get("l"), r.get("m"), len(content) if content is not None else "-",
            describe(content, known, cut)))
    if not records:
        print(prefix + "record: none")
    named = {os.path.realpath(record_path(data, r)) for r in (records if every is None else every)}
    for f in picture_files(data):
        if os.path.realpath(f) not in named:
            content = read_bytes(f)
            print("%sfile named by no record: %s, %d bytes: %s" % (prefix, short(f, data), len(content),
                                                                   describe(content, known, cut)))


def print_rows(data, prefix="  "):
    rows = read_rows(data)
    print("%serror rows: %d%s" % (prefix, len(rows), "".join("\n%s  %s %s" % (prefix, u, e) for u, e in rows)))


def report_lies(a):
    data = project_data(a.project)
    figures, text = crawl_figures(a.output)
    pics = lies_pictures()
    known = {"first": pics["first"], "other": pics["other"]}
    if a.variant == "changed-longer":
        known = {"first": pics["first"], "changed": pics["longer"]}
    elif a.variant == "changed-same-length":
        known = {"first": pics["first"], "changed": pics["same-length"]}
    log = [r for r in read_log(a.log) if r["path"] == "/pic/a.jpg"]
    print("%s: kv-crawl pictures=%s failed=%s seconds=%s" % (a.variant, figures.get("pictures", "-"),
                                                             figures.get("failed", "-"), figures.get("seconds", "-")))
    print_requests(log, "  ")
    print_records(data, read_records(data), known, LIES_CUT)
    print_rows(data)
    for line in text.splitlines():
        if line.startswith("kv-crawl:"):
            print("  " + line)


def report_stall(a):
    data = project_data(a.project)
    figures, _ = crawl_figures(a.output)
    log = [r for r in read_log(a.log) if r["path"].startswith("/pic/")]
    start = a.start
    links = {r["note"]: r["path"] for r in log}
    print("stall: kv-crawl seconds=%s pictures=%s failed=%s (TIMEOUT %s s, RETRY 3, DELAY 5; A = %s stands still "
          "%s s after 20,000 bytes on every try, B = %s answers whole%s)" % (
              figures.get("seconds", "-"), figures.get("pictures", "-"), figures.get("failed", "-"), a.timeout,
              links.get("A", "-"), a.stall_seconds, links.get("B", "-"),
              " %s s after its request" % a.b_delay if a.b_delay not in ("", "0") else ""))
    print_requests(log, "  ", start)
    picture = stall_picture()
    print_records(data, read_records(data), {"the picture": picture})
    print_rows(data)
    for event in read_log(a.watch):
        print("  %.1fs %s" % (event["t"] - start, event["what"]))


def report_trickle(a):
    data = project_data(a.project)
    figures, _ = crawl_figures(a.output)
    log = read_log(a.log)
    start = a.start
    first = {}
    done = {}
    for r in log:
        if r["path"].startswith("/pic/o"):
            first.setdefault(r["path"], r["t0"] - start)
            if r["status"] in (200, 206) and not r["cut"] and r.get("t1"):
                done.setdefault(r["path"], r["t1"] - start)
    asked = sorted(first.values())
    slow = [r for r in log if r["path"].startswith("/slow/")]
    records = read_records(data)
    rows = read_rows(data)
    cells = [a.label, "%d/60" % len(asked)]
    if asked:
        cells += ["%.1f" % asked[0], "%.1f" % statistics.median(asked), "%.1f" % asked[-1]]
    else:
        cells += ["-", "-", "-"]
    cells += [str(len(slow)), str(sum(1 for r in slow if r.get("client_gone"))), figures.get("seconds", "-"),
              str(len(records)), str(len(rows))]
    print(" ".join(c.rjust(w) for c, w in zip(cells, TRICKLE_WIDTHS)))


TRICKLE_WIDTHS = [12, 7, 9, 9, 9, 6, 8, 9, 8, 5]
TRICKLE_HEADER = ["run", "others", "first s", "median s", "last s", "slow", "dropped", "seconds", "records", "rows"]


def report_two_runs(a):
    data = project_data(a.project)
    first = json.load(open(a.first_records))
    exist = [r for r in first if os.path.isfile(r["path"])]
    records = read_records(data)
    print("two-runs: the first run's records name %d files: %d exist afterwards, %d missing" % (
        len(first), len(exist), len(first) - len(exist)))
    for r in [r for r in first if not os.path.isfile(r["path"])][:10]:
        print("  missing: %s" % r["name"])
    files = picture_files(data)
    wanted = {md5(two_runs_picture(i)) for i in range(200)}
    named = {os.path.realpath(record_path(data, r)) for r in records}
    print("  afterwards: %d records, %d files, %d named by no record, %d records without their file, "
          "%d files that are no picture of the site" % (
              len(records), len(files), sum(1 for f in files if os.path.realpath(f) not in named),
              sum(1 for r in records if not os.path.isfile(record_path(data, r))),
              sum(1 for f in files if file_md5(f) not in wanted)))
    errs = {}
    for _, err in read_rows(data):
        errs[err] = errs.get(err, 0) + 1
    print("  rows of the project's error database afterwards (the run that ended last wrote it): %d%s" % (
        sum(errs.values()), "".join(
        "\n    %s: %d" % (e, n) for e, n in sorted(errs.items()))))
    for label, path in (("first run", a.output), ("second run", a.output2)):
        _, text = crawl_figures(path)
        print("  %s printed:" % label)
        for line in text.strip().splitlines()[-6:]:
            print("    " + line)


def snapshot_records(a):
    data = project_data(a.project)
    out = [{"name": r.get("l"), "path": record_path(data, r)} for r in read_records(data)]
    json.dump(out, open(a.out, "w"))


def report_pause(a):
    data = project_data(a.project)
    pics = pause_pictures()
    known = {"old": pics["old"], "new": pics[a.variant]}
    print("pause/%s (the new picture: %s)" % (a.variant, {
        "changed": "new bytes throughout, %d bytes" % len(pics["changed"]),
        "changed-after-8k": "the old one's first %d bytes and length, other bytes after" % PAUSE_SAME_START}[
        a.variant]))
    figures, text = crawl_figures(a.output)
    log = [r for r in read_log(a.log) if r["path"] == "/pic/big.jpg"]
    first = [r for r in log if r["t0"] < a.changed_at]
    second = [r for r in log if r["t0"] >= a.changed_at]
    print("  first run: pictures=%s seconds=%s%s" % (figures.get("pictures", "-"), figures.get("seconds", "-"),
                                                      "".join("; " + l for l in text.splitlines()
                                                              if l.startswith("kv-crawl:"))))
    print_requests(first, "    ", a.start)
    for f in json.load(open(a.kept)):
        print("    after the pause: %s, %d bytes%s" % (f["name"], f["size"], f["note"]))
    figures2, text2 = crawl_figures(a.output2)
    print("  second run: pictures=%s failed=%s seconds=%s%s" % (
        figures2.get("pictures", "-"), figures2.get("failed", "-"), figures2.get("seconds", "-"),
        "".join("; " + l for l in text2.splitlines() if l.startswith("kv-crawl:"))))
    print_requests(second, "    ", a.changed_at)
    every = read_records(data)
    records = [r for r in every if r.get("q", "").startswith("big")]
    cut = None
    for f in json.load(open(a.kept)):
        if f["name"].startswith("big"):
            cut = f["size"]
    print("    %d records in all, %d of the large picture" % (len(every), len(records)))
    print_records(data, records, known, cut, "    ", every)
    print_rows(data, "    ")


def list_kept(a):
    """The picture files after the first run, and whether the pause files list them."""
    data = project_data(a.project)
    partials = read_bytes(os.path.join(data, "Pause.m03")) or b""
    out = []
    for f in picture_files(data):
        listed = os.path.basename(f).encode() in partials
        out.append({"name": short(f, data), "size": os.path.getsize(f),
                    "note": " (listed in the pause files)" if listed else ""})
    out.append({"name": "pause files", "size": sum(os.path.getsize(os.path.join(data, n)) for n in os.listdir(data)
                                                   if n.startswith("Pause.")),
                "note": ": " + " ".join(sorted(n for n in os.listdir(data) if n.startswith("Pause.")))})
    usual = {"KestInfo.dat", "Thumbnail.dat", "Project.log", "Pictures"}
    for n in sorted(os.listdir(data)):
        if n not in usual and not n.startswith("Pause."):
            out.append({"name": "in the data folder: " + n, "size": os.path.getsize(os.path.join(data, n)), "note": ""})
    json.dump(out, open(a.out, "w"))


def watch(a):
    """Notes each new state of the picture folder and the picture list."""
    picture = stall_picture()
    wanted = md5(picture)
    out = open(a.out, "a", buffering=1)
    last = {}
    while True:
        state = {}
        root = os.path.join(a.data, "Pictures")
        for folder, _, names in os.walk(root):
            for n in names:
                p = os.path.join(folder, n)
                try:
                    size = os.path.getsize(p)
                except OSError:
                    continue
                whole = size == len(picture) and file_md5(p) == wanted
                state["file " + os.path.relpath(p, root)] = "%d bytes%s" % (size, ", the whole picture" if whole else "")
        for r in read_records(a.data):
            state["record " + r.get("l", "")] = "size %s" % r.get("m")
        for key, value in state.items():
            if last.get(key) != value:
                out.write(json.dumps({"t": time.time(), "what": "%s: %s" % (key, value)}) + "\n")
        for key in last:
            if key not in state:
                out.write(json.dumps({"t": time.time(), "what": "%s: gone" % key}) + "\n")
        last = state
        time.sleep(0.1)


def write_picture(a):
    if a.mode == "cuts":
        data = cuts_picture(int(a.name))
    elif a.mode == "lies":
        data = lies_pictures()[a.name]
    elif a.mode == "pause":
        data = pause_pictures()[a.name]
    else:
        data = stall_picture()
    sys.stdout.buffer.write(data)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = p.add_subparsers(dest="command", required=True)
    s = sub.add_parser("serve")
    s.add_argument("mode", choices=["cuts", "lies", "stall", "trickle", "two-runs", "pause"])
    s.add_argument("--port-file", required=True)
    s.add_argument("--log", required=True)
    s.add_argument("--pictures", type=int, default=2000)
    s.add_argument("--seed", type=int, default=1)
    s.add_argument("--ranges", type=int, default=1)
    s.add_argument("--cut-rate", type=float, default=0.1)
    s.add_argument("--variant", default="")
    s.add_argument("--stall-seconds", type=float, default=8)
    s.add_argument("--b-delay", type=float, default=0)
    s.add_argument("--trickle-seconds", type=float, default=150)
    s.add_argument("--trickle-rate", type=int, default=1300)
    r = sub.add_parser("report")
    r.add_argument("mode", choices=["cuts", "cuts-header", "lies", "stall", "trickle", "trickle-header", "two-runs",
                                    "pause", "records", "kept"])
    r.add_argument("--project", default="")
    r.add_argument("--log", default="")
    r.add_argument("--output", default="")
    r.add_argument("--output2", default="")
    r.add_argument("--label", default="")
    r.add_argument("--pictures", type=int, default=2000)
    r.add_argument("--variant", default="")
    r.add_argument("--start", type=float, default=0)
    r.add_argument("--changed-at", type=float, default=0)
    r.add_argument("--timeout", default="")
    r.add_argument("--stall-seconds", default="")
    r.add_argument("--b-delay", default="")
    r.add_argument("--watch", default="")
    r.add_argument("--first-records", default="")
    r.add_argument("--kept", default="")
    r.add_argument("--out", default="")
    r.add_argument("--bytes-needed", action="store_true")
    r.add_argument("--verbose", action="store_true")
    w = sub.add_parser("watch")
    w.add_argument("data")
    w.add_argument("out")
    g = sub.add_parser("picture")
    g.add_argument("mode")
    g.add_argument("name")
    a = p.parse_args()
    if a.command == "serve":
        serve(a)
    elif a.command == "watch":
        watch(a)
    elif a.command == "picture":
        write_picture(a)
    elif a.mode == "cuts-header":
        print(textwrap.fill(CUTS_LEGEND, 118))
        print(" ".join(c.rjust(w) for c, w in zip(CUTS_HEADER, CUTS_WIDTHS)))
    elif a.mode == "trickle-header":
        print(" ".join(c.rjust(w) for c, w in zip(TRICKLE_HEADER, TRICKLE_WIDTHS)))
    else:
        {"cuts": report_cuts, "lies": report_lies, "stall": report_stall, "trickle": report_trickle,
         "two-runs": report_two_runs, "pause": report_pause, "records": snapshot_records,
         "kept": list_kept}[a.mode](a)


if __name__ == "__main__":
    main()
