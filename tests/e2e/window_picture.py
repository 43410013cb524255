"""A window's own pixels, as `xwd -id` takes them: XGetImage on the X window itself, not on
the screen. Under a compositing manager each window draws into a picture of its own, so what
comes back is exactly what the program painted, whatever lies above or below it.

    python3 window_picture.py XID OUT.png      (with DISPLAY set) saves one for a look
"""

from __future__ import annotations

import ctypes
import os
import struct
import sys
import zlib
from dataclasses import dataclass

X = ctypes.CDLL("libX11.so.6")

Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(-1).value


class XImage(ctypes.Structure):
    # Only the leading fields are read; the function table that follows is left alone.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XCloseDisplay.argtypes = [ctypes.c_void_p]
X.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                           ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
                           ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
X.XGetImage.restype = ctypes.POINTER(XImage)
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
X.XFree.argtypes = [ctypes.c_void_p]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

# Xlib's default handler ends the process on any error; reading an unmapped window is one.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_errors: list[int] = []
_on_error = _ERROR_HANDLER(lambda display, event: _errors.append(1) or 0)
X.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
X.XSetErrorHandler.restype = ctypes.c_void_p


@dataclass
class Picture:
    """RGBA rows, top to bottom; alpha is 255 for a window without an alpha channel. The
    colour channels of a see-through window are premultiplied, as X keeps them."""
    width: int
    height: int
    depth: int
    rgba: bytes

    def pixel(self, x: int, y: int) -> tuple[int, int, int, int]:
        i = (y * self.width + x) * 4
        r, g, b, a = self.rgba[i:i + 4]
        return r, g, b, a

    def crop(self, x: int, y: int, width: int, height: int) -> "Picture":
        rows = [self.rgba[((y + row) * self.width + x) * 4:((y + row) * self.width + x + width) * 4]
                for row in range(height)]
        return Picture(width, height, self.depth, b"".join(rows))

    def png(self) -> bytes:
        raw = b"".join(b"\0" + self.rgba[row * self.width * 4:(row + 1) * self.width * 4]
                       for row in range(self.height))

        def chunk(kind: bytes, data: bytes) -> bytes:
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6))
                + chunk(b"IEND", b""))

    def save(self, path: str) -> None:
        with open(path, "wb") as f:
            f.write(self.png())


class PictureError(RuntimeError):
    pass


def take(display_name: str, xid: int) -> Picture:
    """The window's pixels; PictureError when the window cannot be read (unmapped, gone)."""
    X.XSetErrorHandler(_on_error)
    _errors.clear()
    display = X.XOpenDisplay(display_name.encode())
    if not display:
        raise PictureError(f"cannot open display {display_name}")
    try:
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not X.XGetGeometry(display, xid, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                              ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                              ctypes.byref(depth)):
            raise PictureError(f"no window {xid:#x}")
        image = X.XGetImage(display, xid, 0, 0, width.value, height.value, ALL_PLANES, Z_PIXMAP)
        X.XSync(display, 0)
        if not image or _errors:
            raise PictureError(f"window {xid:#x} cannot be read (not mapped?)")
        try:
            img = image.contents
            if img.bits_per_pixel != 32 or img.byte_order != 0:
                raise PictureError(f"unexpected image format: {img.bits_per_pixel} bpp, order {img.byte_order}")
            stride = img.bytes_per_line
            data = ctypes.string_at(img.data, stride * img.height)
            has_alpha = img.depth == 32
            out = bytearray(img.width * img.height * 4)
            for row in range(img.height):
                line = data[row * stride:row * stride + img.width * 4]
                # Little-endian 0xAARRGGBB: bytes B, G, R, A.
                out[row * img.width * 4 + 0:(row + 1) * img.width * 4:4] = line[2::4]
                out[row * img.width * 4 + 1:(row + 1) * img.width * 4:4] = line[1::4]
                out[row * img.width * 4 + 2:(row + 1) * img.width * 4:4] = line[0::4]
                out[row * img.width * 4 + 3:(row + 1) * img.width * 4:4] = (
                    line[3::4] if has_alpha else b"\xff" * img.width)
            return Picture(img.width, img.height, img.depth, bytes(out))
        finally:
            X.XFree(img.data)
            X.XFree(image)
    finally:
        X.XCloseDisplay(display)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    take(os.environ["DISPLAY"], int(sys.argv[1], 0)).save(sys.argv[2])
