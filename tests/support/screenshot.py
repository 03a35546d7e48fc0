"""PNG screenshots of an X display for Python harnesses (standard library only): `xwd` dumps the
screen or one window, and the dump is converted here to a PNG.

    path = take_screenshot(":5", "/build/artifacts/first_screen.png", window=0x400001)
"""
import struct
import subprocess
import zlib

XWD_HEADER = struct.Struct(">25I")
TRUE_COLOR, DIRECT_COLOR = 4, 5


class ScreenshotError(RuntimeError):
    pass


def _shift_and_width(mask):
    if mask == 0:
        raise ScreenshotError("colour mask is zero")
    shift = (mask & -mask).bit_length() - 1
    return shift, (mask >> shift).bit_length()


def _scale(value, width):
    """A channel of width bits to 8 bits."""
    maximum = (1 << width) - 1
    return (value * 255 + maximum // 2) // maximum


def xwd_to_rgb(data):
    """(width, height, RGB bytes top-down) of an XWD dump of a TrueColor or DirectColor image."""
    if len(data) < XWD_HEADER.size:
        raise ScreenshotError("not an xwd dump")
    h = XWD_HEADER.unpack_from(data)
    header_size, version, pixmap_format = h[0], h[1], h[2]
    width, height, byte_order = h[4], h[5], h[7]
    bits_per_pixel, bytes_per_line, visual_class = h[11], h[12], h[13]
    masks = h[14:17]
    colors = h[19]
    if version != 7 or pixmap_format != 2:
        raise ScreenshotError("xwd version %d, format %d not read" % (version, pixmap_format))
    if visual_class not in (TRUE_COLOR, DIRECT_COLOR) or bits_per_pixel not in (16, 24, 32):
        raise ScreenshotError("visual class %d at %d bits not read" % (visual_class,
                                                                       bits_per_pixel))
    start = header_size + colors * 12
    if len(data) < start + bytes_per_line * height:
        raise ScreenshotError("xwd dump is cut short")
    pixel_bytes = bits_per_pixel // 8
    rgb = bytearray(width * height * 3)
    fast = (bits_per_pixel == 32 and byte_order == 0 and masks == (0xFF0000, 0xFF00, 0xFF))
    channels = [_shift_and_width(m) for m in masks]
    endian = "little" if byte_order == 0 else "big"
    for y in range(height):
        row = data[start + y * bytes_per_line: start + y * bytes_per_line + width * pixel_bytes]
        out = y * width * 3
        if fast:  # B, G, R, pad in memory
            line = bytearray(width * 3)
            line[0::3], line[1::3], line[2::3] = row[2::4], row[1::4], row[0::4]
            rgb[out:out + width * 3] = line
            continue
        for x in range(width):
            pixel = int.from_bytes(row[x * pixel_bytes:(x + 1) * pixel_bytes], endian)
            for c, (mask, (shift, bits)) in enumerate(zip(masks, channels)):
                rgb[out + x * 3 + c] = _scale((pixel & mask) >> shift, bits)
    return width, height, bytes(rgb)


def write_png(path, width, height, rgb):
    """An 8-bit RGB PNG of top-down rows."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    png = b"\x89PNG\r\n\x1a\n" + \
        chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
    return path


def read_png(path):
    """(width, height, RGB bytes) of a PNG that write_png wrote (filter 0 rows only)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ScreenshotError("not a PNG")
    position, idat, width, height = 8, b"", 0, 0
    while position < len(data):
        length, kind = struct.unpack_from(">I4s", data, position)
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack_from(">II", body)
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    rows = [raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)] for y in range(height)]
    return width, height, b"".join(rows)


def take_screenshot(display, path, window=None, timeout=30):
    """The whole screen, or one window (its contents as the server has them), as a PNG."""
    command = ["xwd", "-silent", "-display", display]
    command += ["-id", str(window)] if window else ["-root"]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, timeout=timeout)
    if result.returncode != 0:
        raise ScreenshotError("xwd failed: %s" % result.stderr.decode(errors="replace"))
    width, height, rgb = xwd_to_rgb(result.stdout)
    return write_png(path, width, height, rgb)
