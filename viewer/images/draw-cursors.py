#!/usr/bin/env python3
"""Draws the image view's cursors as 32 x 32 XPM pictures, each cell of the 16 x 16 drawings below two by
two pixels: the hands (open: ready to drag, closed: dragging), the selection tools' cross with a small
frame (select an area) and with a level line (straighten the horizon), whose hot spot is the cross's
centre, cell (4, 4). Run it here after changing a drawing."""

OPEN = [
    ".......XX.......",
    "...XX.XooXXX....",
    "..XooXXooXooX...",
    "..XooXXooXooX.X.",
    "...XooXooXooXXoX",
    "...XooXooXooXooX",
    ".XX.XooooooooooX",
    "XooXXoooooooooX.",
    "XoooXoooooooooX.",
    ".XoooooooooooX..",
    "..XooooooooooX..",
    "..XoooooooooX...",
    "...XooooooooX...",
    "....XoooooooX...",
    ".....XooooooX...",
    "................",
]

CLOSED = [
    "................",
    "................",
    "................",
    "....XX.XX.XX....",
    "...XooXooXooXX..",
    "...XoooooooooXX.",
    "....XooooooooooX",
    "...XXooooooooooX",
    "..XooooooooooooX",
    "..XoooooooooooX.",
    "...XooooooooooX.",
    "...XoooooooooX..",
    "....XooooooooX..",
    ".....XoooooooX..",
    ".....XoooooooX..",
    "................",
]

# The cross both selection cursors share, its centre at cell (4, 4).
CROSS = [
    "....X...........",
    "....X...........",
    "....X...........",
    "....X...........",
    "XXXX.XXXX.......",
    "....X...........",
    "....X...........",
    "....X...........",
]

SELECT_AREA = CROSS + [
    "....X.XoXoXoXo..",
    "......o.....X...",
    "......X.....o...",
    "......o.....X...",
    "......X.....o...",
    "......oXoXoXo...",
    "................",
    "................",
]

STRAIGHTEN_AREA = CROSS + [
    "....X...........",
    "................",
    "...XXXXXXXXXXXX.",
    "...XooooooooooX.",
    "...XXXXXXXXXXXX.",
    "................",
    "................",
    "................",
]

def xpm(name, drawing):
    rows = []
    for line in drawing:
        wide = "".join(c * 2 for c in line)
        rows += [wide, wide]
    body = ",\n".join('"%s"' % r for r in rows)
    return ('/* XPM */\nstatic const char *%s[] = {\n"32 32 3 1",\n". c None",\n"X c #000000",\n'
            '"o c #FFFFFF",\n%s\n};\n' % (name, body))


for name, drawing in (("HANDOPENEDCURSOR", OPEN), ("HANDCLOSEDCURSOR", CLOSED), ("SELECT_AREA", SELECT_AREA),
                      ("STRAIGHTEN_AREA", STRAIGHTEN_AREA)):
    assert len(drawing) == 16 and all(len(line) == 16 for line in drawing), name
    with open(name + ".xpm", "w") as f:
        f.write(xpm(name, drawing))
