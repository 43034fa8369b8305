#!/usr/bin/env python3
"""Writes the GIF fixtures of the decoder tests into tests/core/data/gif/.

Standard library only.  The script has its own GIF writer and LZW encoder
(the variable-length LZW of GIF89a: codes LSB first, clear code
2^min_code_size, end code one above it, widths from min_code_size + 1 to 12
bits).  Each NAME.gif gets NAME.idx: the palette indices the decoder must
deliver for the whole screen, one byte per pixel, rows from the top, after
every image of the file has been placed.  The .idx files are written from the
source images the script makes, never from a decoder; a small decoder of the
script's own only confirms that each file decodes to them.

The fixtures are committed; the tests need neither Python nor this script.
Run it again only to change them:  python3 tools/make_gif_fixtures.py
"""

import os
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "core", "data", "gif")

MAX_CODES = 4096  # 12-bit codes


class Lcg:
    """A fixed pseudo-random sequence (64-bit LCG), the same on every Python."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return (self.state >> 33) % n


def colour_table(n, shift=0):
    """n distinct RGB colours."""
    return bytes(c for i in range(n) for c in ((i * 37 + shift) % 256, (i * 91) % 256, (255 - i) % 256))


def table_bits(n):
    """The three size bits of a colour table of n = 2^(bits + 1) entries."""
    bits = n.bit_length() - 2
    assert n == 2 << bits and 0 <= bits <= 7, n
    return bits


# ------------------------------------------------------------------ encoder


def lzw_codes(indices, min_code_size, clear_when_full):
    """The code stream as (code, width) pairs.

    The table maps (prefix code, next index) to a code.  The width grows once
    the next code to be assigned no longer fits (a decoder makes its entry one
    code later than the encoder, so the test comes before the new entry, and
    also after the last data code, ahead of the end code).  With the table
    full: a clear code and a fresh table (clear_when_full), or 12-bit codes
    of the full table until the end."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    codes = []
    table, free, width = {}, clear + 2, min_code_size + 1
    codes.append((clear, width))
    if not indices:
        codes.append((end, width))
        return codes
    prefix = indices[0]
    for k in indices[1:]:
        if (prefix, k) in table:
            prefix = table[(prefix, k)]
            continue
        codes.append((prefix, width))
        if free >= (1 << width) and width < 12:
            width += 1
        if free < MAX_CODES:
            table[(prefix, k)] = free
            free += 1
        elif clear_when_full:
            codes.append((clear, width))
            table, free, width = {}, clear + 2, min_code_size + 1
        prefix = k
    codes.append((prefix, width))
    if free >= (1 << width) and width < 12:
        width += 1
    codes.append((end, width))
    return codes


def pack_codes(codes):
    """Codes packed LSB first; the last byte padded with zero bits."""
    out = bytearray()
    acc = nbits = 0
    for code, width in codes:
        assert 0 <= code < (1 << width)
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data, size=255):
    """Data sub-blocks of at most size bytes, then the zero-length block."""
    out = bytearray()
    for i in range(0, len(data), size):
        part = data[i : i + size]
        out.append(len(part))
        out += part
    out.append(0)
    return bytes(out)


# ------------------------------------------------------------------- writer


def screen(version, width, height, colours):
    """Signature, logical screen descriptor and global colour table."""
    flags = 0x80 | (7 << 4) | table_bits(colours)
    return version + struct.pack("<HHBBB", width, height, flags, 0, 0) + colour_table(colours)


def interlace_order(height):
    """Image rows in the order an interlaced image stores them."""
    return [r for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for r in range(start, height, step)]


def image(left, top, width, height, rows, min_code_size, local_colours=0, interlaced=False, block=255,
          clear_when_full=True):
    """Image descriptor, optional local colour table and LZW data of the rows
    (a list of height lists of width indices, top row first)."""
    order = interlace_order(height) if interlaced else range(height)
    indices = [i for r in order for i in rows[r]]
    flags = (0x40 if interlaced else 0) | ((0x80 | table_bits(local_colours)) if local_colours else 0)
    out = b"," + struct.pack("<HHHHB", left, top, width, height, flags)
    if local_colours:
        out += colour_table(local_colours, shift=101)
    out += bytes([min_code_size])
    out += sub_blocks(pack_codes(lzw_codes(indices, min_code_size, clear_when_full)), block)
    return out


def graphic_control(delay):
    return b"\x21\xF9\x04" + struct.pack("<BHB", 0, delay, 0) + b"\x00"


def comment(text):
    return b"\x21\xFE" + sub_blocks(text)


def loop_forever():
    """Application extension: the animation loops without end."""
    return b"\x21\xFF\x0bNETSCAPE2.0" + b"\x03\x01\x00\x00" + b"\x00"


TRAILER = b";"


# ------------------------------------------------------------------ checking


def lzw_decode(min_code_size, stream, expected_pixels):
    """Decodes one image's code stream; returns the indices and what the
    stream did: the largest table size, the clear codes, and the codes read
    while the table was full."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    roots = [bytes([i]) for i in range(clear)] + [b"", b""]
    table, width, prev = list(roots), min_code_size + 1, None
    out = bytearray()
    acc = nbits = pos = 0
    largest, clears, full = len(table), 0, 0
    while True:
        while nbits < width:
            if pos == len(stream):
                raise ValueError("code stream ends without an end code")
            acc |= stream[pos] << nbits
            pos += 1
            nbits += 8
        code = acc & ((1 << width) - 1)
        acc >>= width
        nbits -= width
        if code == clear:
            clears += 1
            table, width, prev = list(roots), min_code_size + 1, None
            continue
        if code == end:
            break
        if len(table) == MAX_CODES:
            full += 1
        if code < len(table):
            entry = table[code]
        elif code == len(table) and prev is not None:
            entry = prev + prev[:1]
        else:
            raise ValueError("code %d beyond the table (%d entries)" % (code, len(table)))
        out += entry
        if prev is not None and len(table) < MAX_CODES:
            table.append(prev + entry[:1])
            largest = max(largest, len(table))
            if len(table) == (1 << width) and width < 12:
                width += 1
        prev = entry
    if len(out) != expected_pixels:
        raise ValueError("%d pixels decoded, %d expected" % (len(out), expected_pixels))
    if any(stream[pos:]) or acc:
        raise ValueError("data after the end code")
    return bytes(out), dict(largest=largest, clears=clears, codes_at_full=full)


def read_sub_blocks(data, pos):
    out = bytearray()
    while True:
        n = data[pos]
        pos += 1
        if n == 0:
            return bytes(out), pos
        out += data[pos : pos + n]
        pos += n


def decode_file(data):
    """The screen after all images of the file (indices, rows from the top)
    and the file's structure."""
    version = data[:6]
    width, height, flags = struct.unpack("<HHB", data[6:11])
    info = dict(version=version.decode(), width=width, height=height, extensions=[], images=[],
                global_table=(2 << (flags & 7)) if flags & 0x80 else 0)
    pixels = bytearray(width * height)
    pos = 13 + 3 * info["global_table"]
    while True:
        b = data[pos]
        pos += 1
        if b == 0x3B:
            if pos != len(data):
                raise ValueError("bytes after the trailer")
            return bytes(pixels), info
        if b == 0x21:
            info["extensions"].append(data[pos])
            _, pos = read_sub_blocks(data, pos + 1)
        elif b == 0x2C:
            left, top, w, h, f = struct.unpack("<HHHHB", data[pos : pos + 9])
            pos += 9
            local = (2 << (f & 7)) if f & 0x80 else 0
            pos += 3 * local
            mcs = data[pos]
            stream, pos = read_sub_blocks(data, pos + 1)
            indices, stats = lzw_decode(mcs, stream, w * h)
            order = interlace_order(h) if f & 0x40 else list(range(h))
            for k, r in enumerate(order):
                start = (top + r) * width + left
                pixels[start : start + w] = indices[k * w : (k + 1) * w]
            info["images"].append(dict(left=left, top=top, width=w, height=h, interlaced=bool(f & 0x40),
                                       local_table=local, min_code_size=mcs, **stats))
        else:
            raise ValueError("unexpected block introducer %#x" % b)


# ------------------------------------------------------------------ fixtures


def grid(width, height, rule):
    return [[rule(r, c) for c in range(width)] for r in range(height)]


def flat(rows):
    return bytes(i for row in rows for i in row)


def main():
    rng = Lcg(20240611)
    fixtures = {}

    # Small, GIF87a, 5 colours in a table of 8, no extensions.
    small = grid(7, 5, lambda r, c: (r * 3 + c) % 5)
    fixtures["small_87a"] = (screen(b"GIF87a", 7, 5, 8) + image(0, 0, 7, 5, small, 3) + TRAILER, flat(small))

    # Noise over all 256 indices (255 included): the table fills again and
    # again, each time followed by a clear code.
    noise = grid(256, 256, lambda r, c: rng.below(256))
    fixtures["noise_256x256"] = (screen(b"GIF89a", 256, 256, 256) + image(0, 0, 256, 256, noise, 8) + TRAILER,
                                 flat(noise))

    # Interlaced, 37 colours in a table of 64, with graphic control, comment and
    # application (loop) extensions; short sub-blocks, so that codes straddle them.
    inter = grid(23, 37, lambda r, c: (r * 5 + c * 2 + (r * c) % 7) % 37)
    fixtures["interlaced_89a"] = (
        screen(b"GIF89a", 23, 37, 64) + loop_forever() + comment(b"vandra fixture") + graphic_control(10) +
        image(0, 0, 23, 37, inter, 6, interlaced=True, block=37) + TRAILER, flat(inter))

    # Two images: the second covers only a rectangle at an offset, with a
    # local colour table; outside it the first image stays.
    first = grid(20, 16, lambda r, c: (r + c) % 12)
    patch = grid(14, 6, lambda r, c: 12 + ((r + 5) * (c + 3)) % 4)
    both = [list(row) for row in first]
    for r in range(6):
        both[5 + r][3 : 3 + 14] = patch[r]
    fixtures["two_frames"] = (
        screen(b"GIF89a", 20, 16, 16) + loop_forever() + graphic_control(5) + image(0, 0, 20, 16, first, 4) +
        graphic_control(5) + image(3, 5, 14, 6, patch, 4, local_colours=16) + TRAILER, flat(both))

    # A table that stays full: 12-bit codes go on without a clear, 32 colours.
    full = grid(160, 120, lambda r, c: rng.below(32))
    fixtures["full_dictionary"] = (
        screen(b"GIF89a", 160, 120, 32) + image(0, 0, 160, 120, full, 5, clear_when_full=False) + TRAILER,
        flat(full))

    os.makedirs(OUT, exist_ok=True)
    infos = {}
    for name, (data, expected) in fixtures.items():
        decoded, info = decode_file(data)
        assert decoded == expected, name
        infos[name] = info
        print(name, len(data), "bytes", info["version"], "global table", info["global_table"],
              "extensions", [hex(e) for e in info["extensions"]])
        for im in info["images"]:
            print("   ", im)
        with open(os.path.join(OUT, name + ".gif"), "wb") as f:
            f.write(data)
        with open(os.path.join(OUT, name + ".idx"), "wb") as f:
            f.write(expected)

    # What the tests rely on each fixture to show.
    i = infos
    assert i["small_87a"]["version"] == "GIF87a" and i["small_87a"]["global_table"] == 8
    assert i["noise_256x256"]["images"][0]["largest"] == MAX_CODES
    assert i["noise_256x256"]["images"][0]["clears"] > 2
    assert 255 in fixtures["noise_256x256"][1]
    assert i["interlaced_89a"]["images"][0]["interlaced"] and i["interlaced_89a"]["global_table"] == 64
    assert {0xF9, 0xFE, 0xFF} <= set(i["interlaced_89a"]["extensions"])
    second = i["two_frames"]["images"][1]
    assert second["local_table"] and (second["left"], second["top"]) != (0, 0) and second["width"] < 20
    only = i["full_dictionary"]["images"][0]
    assert only["codes_at_full"] > 1000 and only["clears"] == 1 and only["min_code_size"] == 5
    return 0


if __name__ == "__main__":
    sys.exit(main())
