#!/usr/bin/env python3
"""Draws the window icon, pciview_icon.xpm: a 32 x 32, 16-colour picture of a
little register table (label row and column, value cells, a selected cell)
on a card with a gold edge connector. Run it again after changing the drawing."""
import os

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

used = [k for k in PALETTE if any(k in row for row in px)]
lines = ['/* XPM */',
         'static const char *const pciview_icon_xpm[] = {',
         '"%d %d %d 1",' % (size, size, len(used))]
lines += ['"%s c %s",' % (k, PALETTE[k]) for k in used]
lines += ['"%s"%s' % (''.join(row), ',' if i < size - 1 else '') for i, row in enumerate(px)]
lines.append('};')
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'pciview_icon.xpm')
with open(out, 'w') as f:
    f.write('\n'.join(lines) + '\n')
