#!/usr/bin/env python3
"""Starts one program and polls the X screen until its first frame shows:
bright pixels in the rectangle 20,10 300x28 of the root window (the start
menu's title row; the LOVE game draws a white box there). Prints the seconds
from exec to that frame. One poller for both programs, Python and Xlib only.

  startup_poll.py WORKDIR PROGRAM [ARGS...]
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import time

LEFT, TOP, WIDTH, HEIGHT = 20, 10, 300, 28
ZPIXMAP = 2

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]


class XImage_head(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int)]


def bright_pixels(display, root):
    image = x11.XGetImage(display, root, LEFT, TOP, WIDTH, HEIGHT, 0xFFFFFFFF, ZPIXMAP)
    if not image:
        return 0
    count = 0
    for y in range(0, HEIGHT, 2):
        for x in range(0, WIDTH, 2):
            pixel = x11.XGetPixel(image, x, y)
            if ((pixel >> 16) & 255) + ((pixel >> 8) & 255) + (pixel & 255) > 600:
                count += 1
    # XDestroyImage is a macro; the image's destroy function is its first method.
    x11.XFree(ctypes.c_void_p(ctypes.cast(image, ctypes.POINTER(ctypes.c_void_p))[2]))
    x11.XFree(ctypes.c_void_p(image))
    return count


def main():
    work, program = sys.argv[1], sys.argv[2:]
    display = x11.XOpenDisplay(None)
    if not display:
        print("no display", file=sys.stderr)
        return 2
    root = x11.XDefaultRootWindow(display)
    start = time.monotonic()
    process = subprocess.Popen(program, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - start < 60:
            if bright_pixels(display, root) > 20:
                print("%.4f" % (time.monotonic() - start))
                return 0
            if process.poll() is not None:
                print("ended before its first frame", file=sys.stderr)
                return 1
        print("no frame within 60 s", file=sys.stderr)
        return 1
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


if __name__ == "__main__":
    sys.exit(main())
