#!/usr/bin/env python3
"""Writes the GIF fixtures of the decoder tests into tests/core/data/gif/.

The images are encoded by Pillow (Debian: python3-pil), an encoder independent
of ours; one image needs an LZW stream Pillow never writes (a dictionary that
stays full without a clear code), so this script encodes that one itself and
lets Pillow's decoder confirm it.  Each NAME.gif gets NAME.idx: the palette
indices the decoder must deliver for the whole screen, one byte per pixel, rows
from the top, after every image of the file has been placed.

The fixtures are committed; the tests need neither Pillow nor this script.
Run it again only to change them:  /usr/bin/python3 tools/make_gif_fixtures.py
"""

import io
import os
import random
import struct
import sys

from PIL import GifImagePlugin, Image

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "core", "data", "gif")


def palette(n):
    """n distinct RGB colours, as a flat list."""
    return [c for i in range(n) for c in ((i * 37) % 256, (i * 91) % 256, (255 - i) % 256)]


def p_image(width, height, indices, colours):
    im = Image.new("P", (width, height))
    im.putpalette(palette(colours))
    im.putdata(indices)
    return im


# ---------------------------------------------------------------- inspection


def sub_blocks(data, pos):
    out = bytearray()
    while True:
        n = data[pos]
        pos += 1
        if n == 0:
            return bytes(out), pos
        out += data[pos : pos + n]
        pos += n


def lzw_stats(min_code_size, stream):
    """Walks the code stream; returns (largest dictionary size, clear codes,
    codes read while the dictionary was full)."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    nxt, width, prev = clear + 2, min_code_size + 1, None
    bits = nbits = pos = 0
    largest = nxt
    clears = full_codes = 0
    while True:
        while nbits < width:
            if pos == len(stream):
                return largest, clears, full_codes
            bits |= stream[pos] << nbits
            pos += 1
            nbits += 8
        code = bits & ((1 << width) - 1)
        bits >>= width
        nbits -= width
        if code == clear:
            clears += 1
            nxt, width, prev = clear + 2, min_code_size + 1, None
            continue
        if code == end:
            return largest, clears, full_codes
        if nxt == 4096:
            full_codes += 1
        if prev is not None and nxt < 4096:
            nxt += 1
            largest = max(largest, nxt)
            if nxt == 1 << width and width < 12:
                width += 1
        prev = code


def inspect(data):
    """The block structure of a GIF file, for the checks below."""
    info = {"version": data[:6].decode(), "extensions": [], "images": []}
    flags = data[10]
    info["global_table"] = 2 << (flags & 7) if flags & 0x80 else 0
    pos = 13 + (3 * info["global_table"])
    while True:
        b = data[pos]
        pos += 1
        if b == 0x3B:
            return info
        if b == 0x21:
            info["extensions"].append(data[pos])
            _, pos = sub_blocks(data, pos + 1)
        elif b == 0x2C:
            left, top, w, h, f = struct.unpack("<HHHHB", data[pos : pos + 9])
            pos += 9
            local = 2 << (f & 7) if f & 0x80 else 0
            pos += 3 * local
            mcs = data[pos]
            stream, pos = sub_blocks(data, pos + 1)
            largest, clears, full = lzw_stats(mcs, stream)
            info["images"].append(
                dict(left=left, top=top, width=w, height=h, interlaced=bool(f & 0x40), local_table=local,
                     min_code_size=mcs, largest_dictionary=largest, clears=clears, codes_at_full=full))
        else:
            raise ValueError("unexpected byte %#x" % b)


def pillow_agrees(data, frame, expected, colours):
    """Pillow's decoder sees the expected indices (or, for a later image it
    composes in RGB, their distinct colours)."""
    GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_AFTER_DIFFERENT_PALETTE_ONLY
    im = Image.open(io.BytesIO(data))
    im.seek(frame)
    if im.mode == "P":
        return list(im.getdata()) == expected
    rgb = palette(colours)
    return list(im.convert("RGB").getdata()) == [tuple(rgb[3 * i : 3 * i + 3]) for i in expected]


# ----------------------------------------------- our own encoder, one image only


def lzw_encode_without_clear(indices, min_code_size):
    """Plain GIF LZW that keeps using the full dictionary instead of clearing it."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    nxt, width = clear + 2, min_code_size + 1
    out = bytearray()
    bits = nbits = 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    current = b""
    for i in indices:
        candidate = current + bytes([i])
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if nxt < 4096:
            table[candidate] = nxt
            nxt += 1
            # The decoder adds its entry one code later, so the width grows
            # once the code just written's successor no longer fits.
            if nxt == (1 << width) + 1 and width < 12:
                width += 1
        current = bytes([i])
    emit(table[current])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def own_gif(width, height, indices, min_code_size):
    colours = 1 << min_code_size
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | (min_code_size - 1), 0, 0)
    head += bytes(palette(colours))
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + bytes([min_code_size])
    stream = lzw_encode_without_clear(indices, min_code_size)
    blocks = b"".join(bytes([len(stream[i : i + 255])]) + stream[i : i + 255] for i in range(0, len(stream), 255))
    return head + image + blocks + b"\0;"


# -------------------------------------------------------------------- fixtures


def save_pillow(im, **options):
    buf = io.BytesIO()
    im.save(buf, "GIF", optimize=False, **options)
    return buf.getvalue()


def main():
    rng = random.Random(20240611)
    fixtures = {}

    # Small, GIF87a, 5 colours (a colour table of 8), no extensions.
    w, h = 7, 5
    small = [(r * 3 + c) % 5 for r in range(h) for c in range(w)]
    data = save_pillow(p_image(w, h, small, 5), interlace=False)
    fixtures["small_87a"] = (data, small, 0, 5)

    # Noise over all 256 indices (255 included): the dictionary fills again and again.
    w, h = 256, 256
    noise = [rng.randrange(256) for _ in range(w * h)]
    data = save_pillow(p_image(w, h, noise, 256), interlace=False)
    fixtures["noise_256x256"] = (data, noise, 0, 256)

    # Interlaced, 37 colours (a table of 64), with graphic control, comment and
    # application (loop) extensions.
    w, h = 23, 37
    inter = [(r * 5 + c * 2 + (r * c) % 7) % 37 for r in range(h) for c in range(w)]
    data = save_pillow(p_image(w, h, inter, 37), interlace=True, comment=b"vandra fixture", duration=100, loop=0)
    fixtures["interlaced_89a"] = (data, inter, 0, 37)

    # Two images: the second differs only inside a rectangle, so it is written
    # cropped to it at an offset, with a local colour table.
    w, h = 20, 16
    first = [(r + c) % 12 for r in range(h) for c in range(w)]
    second = list(first)
    for r in range(5, 11):
        for c in range(3, 17):
            second[r * w + c] = 12 + (r * c) % 4
    im1, im2 = p_image(w, h, first, 16), p_image(w, h, second, 16)
    buf = io.BytesIO()
    im1.save(buf, "GIF", save_all=True, append_images=[im2], optimize=False, interlace=False, duration=50, loop=0)
    fixtures["two_frames"] = (buf.getvalue(), second, 1, 16)

    # A dictionary that stays full: 12-bit codes without a clear, 32 colours.
    w, h = 160, 120
    full = [rng.randrange(32) for _ in range(w * h)]
    fixtures["full_dictionary"] = (own_gif(w, h, full, 5), full, 0, 32)

    os.makedirs(OUT, exist_ok=True)
    for name, (data, expected, frame, colours) in fixtures.items():
        info = inspect(data)
        assert pillow_agrees(data, frame, expected, colours), name
        print(name, len(data), "bytes", info["version"], "global table", info["global_table"],
              "extensions", [hex(e) for e in info["extensions"]])
        for image in info["images"]:
            print("   ", image)
        with open(os.path.join(OUT, name + ".gif"), "wb") as f:
            f.write(data)
        with open(os.path.join(OUT, name + ".idx"), "wb") as f:
            f.write(bytes(expected))

    # What the tests rely on each fixture to show.
    i = {name: inspect(f[0]) for name, f in fixtures.items()}
    assert i["small_87a"]["version"] == "GIF87a" and i["small_87a"]["global_table"] == 8
    assert i["noise_256x256"]["images"][0]["largest_dictionary"] == 4096
    assert i["noise_256x256"]["images"][0]["clears"] > 2
    assert i["interlaced_89a"]["images"][0]["interlaced"] and i["interlaced_89a"]["global_table"] == 64
    assert {0xF9, 0xFE, 0xFF} <= set(i["interlaced_89a"]["extensions"])
    second = i["two_frames"]["images"][1]
    assert second["local_table"] and (second["left"], second["top"]) != (0, 0) and second["width"] < 20
    assert i["full_dictionary"]["images"][0]["codes_at_full"] > 1000
    assert i["full_dictionary"]["images"][0]["min_code_size"] == 5
    return 0


if __name__ == "__main__":
    sys.exit(main())
