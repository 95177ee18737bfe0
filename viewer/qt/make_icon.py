#!/usr/bin/env python3
"""Draws the window icon, pciview_icon.xpm: a 32 x 32, 16-colour picture of a
little register table (label row and column, value cells, a selected cell)
on a card with a gold edge connector. Run it again after changing the drawing.

With --theme DIR it writes the same picture for the desktop's icon theme
instead: DIR/SIZExSIZE/apps/pciview.png at 32 (pixel for pixel the window's
icon), 64, 128 and 256 (each pixel a square block), and
DIR/scalable/apps/pciview.svg (each pixel a square of the same colour).
With --xpm FILE it writes the XPM to FILE ('-' for standard output)."""
import os
import struct
import sys
import zlib

# The 16 colours of the standard VGA palette.
PALETTE = {
    '.': 'None', 'k': '#000000', 'w': '#FFFFFF', 's': '#C0C0C0', 'g': '#808080',
    'b': '#000080', 'B': '#0000FF', 'n': '#008000', 'G': '#00FF00', 'c': '#008080',
    'C': '#00FFFF', 'r': '#800000', 'R': '#FF0000', 'y': '#808000', 'Y': '#FFFF00',
}

size = 32
px = [['.'] * size for _ in range(size)]

def rect(x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            px[y][x] = c

# The card, with its edge connector below.
rect(1, 2, 30, 25, 'n')
rect(1, 2, 30, 2, 'G')
rect(1, 2, 1, 25, 'G')
rect(1, 25, 30, 25, 'k')
rect(30, 2, 30, 25, 'k')
for x in range(4, 28, 3):
    rect(x, 26, x + 1, 29, 'Y')
    rect(x, 29, x + 1, 29, 'y')

# The table: 5 x 5 cells of 4 pixels and 1-pixel lines.
x0, y0 = 4, 5
rect(x0 - 1, y0 - 1, x0 + 25, y0 + 18, 'k')
for row in range(4):
    for col in range(5):
        x, y = x0 + col * 5, y0 + row * 5
        if row == 0 or col == 0:
            c = 's'
        elif (col, row) == (3, 2):
            c = 'B'
        else:
            c = 'w'
        rect(x, y, x + 3, y + 3, c)
        if c == 'w':
            px[y + 1][x + 1] = 'b'   # a digit
            px[y + 2][x + 2] = 'b'
        if c == 's':
            px[y][x] = 'w'
            px[y + 3][x + 3] = 'g'


def xpm_text():
    used = [k for k in PALETTE if any(k in row for row in px)]
    lines = ['/* XPM */',
             'static const char *const pciview_icon_xpm[] = {',
             '"%d %d %d 1",' % (size, size, len(used))]
    lines += ['"%s c %s",' % (k, PALETTE[k]) for k in used]
    lines += ['"%s"%s' % (''.join(row), ',' if i < size - 1 else '') for i, row in enumerate(px)]
    lines.append('};')
    return '\n'.join(lines) + '\n'


def png_bytes(scale):
    """An 8-bit RGBA PNG, each pixel a scale x scale block; no time stamp or
    other varying chunk, so the same drawing always gives the same file."""
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b''
    for row in px:
        line = b''
        for c in row:
            colour = PALETTE[c]
            rgba = b'\0\0\0\0' if colour == 'None' else bytes.fromhex(colour[1:]) + b'\xff'
            line += rgba * scale
        rows += (b'\0' + line) * scale
    side = size * scale
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) +
            chunk(b'IEND', b''))


def svg_text():
    """One rectangle per horizontal run of a colour, on a 32 x 32 grid."""
    rects = []
    for y, row in enumerate(px):
        x = 0
        while x < size:
            c = row[x]
            run = 1
            while x + run < size and row[x + run] == c:
                run += 1
            if PALETTE[c] != 'None':
                rects.append('  <rect x="%d" y="%d" width="%d" height="1" fill="%s"/>' % (x, y, run, PALETTE[c]))
            x += run
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32" '
            'shape-rendering="crispEdges">\n' + '\n'.join(rects) + '\n</svg>\n')


def write(path, data):
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


args = sys.argv[1:]
if args[:1] == ['--theme'] and len(args) == 2:
    for scale in (1, 2, 4, 8):
        side = size * scale
        write(os.path.join(args[1], '%dx%d' % (side, side), 'apps', 'pciview.png'), png_bytes(scale))
    write(os.path.join(args[1], 'scalable', 'apps', 'pciview.svg'), svg_text().encode())
elif args[:1] == ['--xpm'] and len(args) == 2:
    if args[1] == '-':
        sys.stdout.write(xpm_text())
    else:
        write(args[1], xpm_text().encode())
elif not args:
    write(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'pciview_icon.xpm'), xpm_text().encode())
else:
    sys.exit('usage: make_icon.py [--theme DIR | --xpm FILE]')

