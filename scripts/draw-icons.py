#!/usr/bin/env python3
"""Writes Brivanta's icon set as small SVG files into resources/images.

Every glyph is drawn once on a 16-unit grid with one stroke width (1.5 units) and round caps;
this script places it on its background (a rounded badge, a project folder or nothing) and
writes each size variant (16 points for small icons, 32 for large ones). The output is
deterministic and committed; run it again after changing a drawing:
    scripts/draw-icons.py resources/images
"""
import math
import os
import sys

STROKE = 1.5

# The palette: the eight colours an indicator can carry, and a few interface colours.
GRAY, PURPLE, VIOLET, BLUE, CYAN, GREEN, ORANGE, RED = (
    "#8e98a3", "#b35ad9", "#6a5fd8", "#1a84f0", "#2fb1d6", "#34b859", "#f59a1b", "#f0483a")
PALETTE = [GRAY, PURPLE, VIOLET, BLUE, CYAN, GREEN, ORANGE, RED]
SLATE = "#738293"
WHITE = "#ffffff"
INK = "#3d322d"
LIGHT = "#c9d1d8"


def stroke(d, color=WHITE, width=STROKE):
    return (f'<path d="{d}" fill="none" stroke="{color}" stroke-width="{width:g}" '
            'stroke-linecap="round" stroke-linejoin="round"/>')


def fill(d, color=WHITE):
    return f'<path d="{d}" fill="{color}"/>'


def dot(x, y, r=0.85, color=WHITE):
    return f'<circle cx="{x:g}" cy="{y:g}" r="{r:g}" fill="{color}"/>'


def circle(x, y, r, color=WHITE, width=STROKE):
    return (f'<circle cx="{x:g}" cy="{y:g}" r="{r:g}" fill="none" stroke="{color}" '
            f'stroke-width="{width:g}"/>')


def gear():
    teeth = []
    for i in range(8):
        a = i * math.pi / 4
        teeth.append(f"M{8 + 2.6 * math.cos(a):.2f} {8 + 2.6 * math.sin(a):.2f}"
                     f"L{8 + 4.1 * math.cos(a):.2f} {8 + 4.1 * math.sin(a):.2f}")
    return lambda c: stroke(" ".join(teeth), c) + circle(8, 8, 2.4, c)


def star_path(cx, cy, outer, inner):
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        points.append(f"{cx + r * math.cos(a):.2f} {cy + r * math.sin(a):.2f}")
    return "M" + "L".join(points) + "Z"


# Glyphs of the indicators, by base image name, drawn in colour c within about (4, 4)-(12, 12).
GLYPHS = {
    "waiting": lambda c: stroke("M4.5 6.5h5.5v2.8a2.6 2.6 0 0 1-2.6 2.6h-.3a2.6 2.6 0 0 1-2.6-2.6z"
                                "M10 7.3h.6a1.3 1.3 0 0 1 0 2.6H10M6.2 3.8v1.2M8.4 3.8v1.2", c),
    # A clipboard with two lines: a to-do list, never a tick, which would read as a task done.
    "task": lambda c: stroke("M6.1 4.7h-.9a.8.8 0 0 0-.8.8v6.1a.8.8 0 0 0 .8.8h5.6a.8.8 0 0 0 "
                             ".8-.8V5.5a.8.8 0 0 0-.8-.8h-.9M6.6 3.7h2.8v1.7H6.6zM6.3 8.3h3.4M6.3 "
                             "10.4h2.2", c),
    "phone": lambda c: fill("M5.3 4h1.5l.9 2.2-1.1 1a6 6 0 0 0 2.3 2.3l1-1.1 2.2.9v1.5a1.2 1.2 0 "
                            "0 1-1.3 1.2A7.6 7.6 0 0 1 4.1 5.3 1.2 1.2 0 0 1 5.3 4z", c),
    "email": lambda c: stroke("M4.8 5.3h6.4a.8.8 0 0 1 .8.8v4.3a.8.8 0 0 1-.8.8H4.8a.8.8 0 0 "
                              "1-.8-.8V6.1a.8.8 0 0 1 .8-.8zM4.4 5.8L8 8.6l3.6-2.8", c),
    "question": lambda c: stroke("M6 6.1a2 2 0 1 1 2.9 1.8c-.6.3-.9.7-.9 1.3v.3", c) + dot(8, 11.7, 0.9, c),
    "problems": lambda c: stroke("M8 4.2v4.9", c) + dot(8, 11.6, 0.95, c),
    "ideas": lambda c: stroke("M6.6 10.1c0-1.1-1.9-1.8-1.9-3.8a3.3 3.3 0 0 1 6.6 0c0 2-1.9 2.7-1.9 "
                              "3.8zM6.8 12.3h2.4", c),
    "agenda": lambda c: stroke("M7 5.2h4.6M7 8h4.6M7 10.8h4.6", c)
    + dot(4.8, 5.2, 0.8, c) + dot(4.8, 8, 0.8, c) + dot(4.8, 10.8, 0.8, c),
    "errands": lambda c: stroke("M4.6 6.6h6.8l-.6 5.6H5.2zM6.3 6.6v-.7a1.7 1.7 0 0 1 3.4 0v.7", c),
    "computer": lambda c: stroke("M4.8 4.4h6.4a.8.8 0 0 1 .8.8v4a.8.8 0 0 1-.8.8H4.8a.8.8 0 0 "
                                 "1-.8-.8v-4a.8.8 0 0 1 .8-.8zM8 10v1.9M6.2 12h3.6", c),
    "home": lambda c: stroke("M4 8.1l4-3.7 4 3.7M5.4 7v4.9h5.2V7M7.4 11.9V9.8h1.2v2.1", c),
    "office": lambda c: stroke("M5.2 12V4.6h5.6V12M4.3 12h7.4", c)
    + dot(7, 6.6, 0.6, c) + dot(9, 6.6, 0.6, c) + dot(7, 8.8, 0.6, c) + dot(9, 8.8, 0.6, c),
    "review": lambda c: circle(5.7, 9.1, 1.8, c) + circle(10.3, 9.1, 1.8, c)
    + stroke("M7.5 8.9q.5-.5 1 0M3.9 9l.8-3.3M12.1 9l-.8-3.3", c),
    "gear": gear(),
    "music": lambda c: stroke("M6.9 11.1V5.1l4.6-1.1v6", c) + dot(5.7, 11.1, 1.3, c)
    + dot(10.3, 10, 1.3, c),
    "photo": lambda c: stroke("M4.9 6.2h6.2a.9.9 0 0 1 .9.9v3.8a.9.9 0 0 1-.9.9H4.9a.9.9 0 0 "
                              "1-.9-.9V7.1a.9.9 0 0 1 .9-.9zM6.4 6.1l.8-1.4h1.6l.8 1.4", c)
    + circle(8, 8.9, 1.3, c),
    "wave": lambda c: stroke("M3.8 8.5q1.05-2.4 2.1 0t2.1 0t2.1 0t2.1 0", c),
    "decision": lambda c: stroke("M8 12.2V8.6L5 5.4M8 8.6l3-3.2M4.8 7.5V5.2h2.3M11.2 7.5V5.2H8.9", c),
    "development": lambda c: fill("M4.4 4.3h4.9l1.7 1.5-1.7 1.5H4.4z", c) + stroke("M7.2 7.4v4.8", c),
    "money": lambda c: stroke("M4.6 5.4h6.8a.8.8 0 0 1 .8.8v3.6a.8.8 0 0 1-.8.8H4.6a.8.8 0 0 "
                              "1-.8-.8V6.2a.8.8 0 0 1 .8-.8z", c) + circle(8, 8, 1.2, c),
    "megaphone": lambda c: stroke("M4.3 7.1v2h1.9l4.7 2.4V4.7L6.2 7.1zM6.3 9.2l.7 2.6M12 7.1v2", c),
    "brush": lambda c: stroke("M11.9 4.1L7.8 8.3", c)
    + fill("M7.2 8.4c-1.4 0-2.3.8-2.3 2 0 .7-.3 1.2-1 1.5 2.4.4 4.3-.3 4.3-2.3z", c),
    "app": lambda c: fill("M5 4.3h1.9a.7.7 0 0 1 .7.7v1.9a.7.7 0 0 1-.7.7H5a.7.7 0 0 1-.7-.7V5a.7.7 "
                          "0 0 1 .7-.7zM9.1 4.3H11a.7.7 0 0 1 .7.7v1.9a.7.7 0 0 1-.7.7H9.1a.7.7 0 "
                          "0 1-.7-.7V5a.7.7 0 0 1 .7-.7zM5 8.4h1.9a.7.7 0 0 1 .7.7V11a.7.7 0 0 1-.7"
                          ".7H5a.7.7 0 0 1-.7-.7V9.1a.7.7 0 0 1 .7-.7zM9.1 8.4H11a.7.7 0 0 1 .7.7V11"
                          "a.7.7 0 0 1-.7.7H9.1a.7.7 0 0 1-.7-.7V9.1a.7.7 0 0 1 .7-.7z", c),
    "bug": lambda c: stroke("M8 6.4c1.3 0 2.2 1.2 2.2 2.8S9.3 12 8 12s-2.2-1.2-2.2-2.8S6.7 6.4 8 "
                            "6.4zM6.8 5.9a1.2 1.2 0 0 1 2.4 0M5.7 8.3H4.2M11.8 8.3h-1.5M5.8 10.5l"
                            "-1.3.8M10.2 10.5l1.3.8", c),
    "car": lambda c: stroke("M4 10.4V8.6l1.2-2.9h5.6L12 8.6v1.8zM4.3 8.6h7.4", c)
    + dot(5.9, 10.8, 1, c) + dot(10.1, 10.8, 1, c),
    "cloud": lambda c: fill("M5.4 11.3h5.3a2.2 2.2 0 0 0 .3-4.4 3 3 0 0 0-5.8.8 1.8 1.8 0 0 0 .2 "
                            "3.6z", c),
    "cooking": lambda c: stroke("M4.6 7.6h6.8v2.5a2 2 0 0 1-2 2H6.6a2 2 0 0 1-2-2zM3.6 7.6h8.8M7 "
                                "5.4h2", c),
    "game": lambda c: stroke("M5.6 6h4.8a2 2 0 0 1 2 2.2l-.3 2a1.1 1.1 0 0 1-2 .5l-.7-.8H6.6l-.7."
                             "8a1.1 1.1 0 0 1-2-.5l-.3-2A2 2 0 0 1 5.6 6zM5.6 7.4v1.5M4.85 8.15h1.5", c)
    + dot(10.3, 8.1, 0.8, c),
    "plane": lambda c: fill("M8 3.7c.5 0 .8.6.8 1.4V7l3.5 2.1v1.1L8.8 9.1v2.2l1 .8v.9L8 12.4l-1.8"
                            ".6v-.9l1-.8V9.1l-3.5 1.1V9.1L7.2 7V5.1c0-.8.3-1.4.8-1.4z", c),
    "star": lambda c: fill(star_path(8, 8.4, 4.6, 2.0), c),
    "tv": lambda c: stroke("M4.8 5.8h6.4a.8.8 0 0 1 .8.8v4.2a.8.8 0 0 1-.8.8H4.8a.8.8 0 0 1-.8-.8"
                           "V6.6a.8.8 0 0 1 .8-.8zM6.4 3.9L8 5.6l1.6-1.7", c),
    # The Miscellaneous project's glyph (the generic project icon is the task indicator's).
    "project-misc": lambda c: dot(5.2, 8, 1, c) + dot(8, 8, 1, c) + dot(10.8, 8, 1, c),
}

# Indicator codes 0 to 30: base image name and the colour number its code carries.
INDICATORS = [
    ("waiting", 0), ("task", 3), ("phone", 3), ("email", 3), ("question", 2), ("problems", 7),
    ("ideas", 6), ("agenda", 2), ("errands", 5), ("computer", 3), ("home", 1), ("office", 0),
    ("review", 3), ("gear", 0), ("music", 1), ("photo", 1), ("wave", 6), ("decision", 2),
    ("development", 0), ("money", 5), ("megaphone", 6), ("brush", 6), ("app", 3), ("bug", 0),
    ("car", 5), ("cloud", 3), ("cooking", 1), ("game", 1), ("plane", 5), ("star", 6), ("tv", 1),
]

BADGE = "M4 1h8a3 3 0 0 1 3 3v8a3 3 0 0 1-3 3H4a3 3 0 0 1-3-3V4a3 3 0 0 1 3-3z"
FOLDER = ("M2.5 2.5h3.4l1.6 1.6h6a1.5 1.5 0 0 1 1.5 1.5v7a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 "
          "0 1 1 12.6V4a1.5 1.5 0 0 1 1.5-1.5z")
FOLDER_SCALE = 0.72


def svg(size, body, grid=16, height=None):
    height = size if height is None else height
    grid_h = grid * height / size
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size:g}" height="{height:g}" '
            f'viewBox="0 0 {grid:g} {grid_h:g}">{body}</svg>\n')


def badge(glyph, color):
    return fill(BADGE, color) + glyph(WHITE)


def folder(glyph, color):
    # The glyph shrinks into the folder's body; its stroke is widened by the same factor so the
    # drawn width stays the set's one stroke width.
    inner = glyph(WHITE).replace(f'stroke-width="{STROKE:g}"',
                                 f'stroke-width="{STROKE / FOLDER_SCALE:.3f}"')
    return (fill(FOLDER, color) + f'<g transform="translate(8 8.6) scale({FOLDER_SCALE}) '
            f'translate(-8 -8)">{inner}</g>')


def plain(glyph, color):
    return glyph(color)


def check(c):
    return stroke("M5.2 8.2l2 2 3.7-4", c)


MARKERS = {
    "calendar": lambda c: stroke("M4.3 3.8h7.4a1.3 1.3 0 0 1 1.3 1.3v6.6a1.3 1.3 0 0 1-1.3 1.3H4.3"
                                 "A1.3 1.3 0 0 1 3 11.7V5.1a1.3 1.3 0 0 1 1.3-1.3zM3 7h10M6 2.6v2.4M10"
                                 " 2.6v2.4", c),
    "recurring": lambda c: stroke("M12.3 7.3A4.4 4.4 0 0 0 4.5 5.5M3.7 8.7a4.4 4.4 0 0 0 7.8 1.8M4.2"
                                  " 3.2v2.6h2.6M11.8 12.8v-2.6H9.2", c),
    "next": lambda c: stroke("M3.5 8h8.5M8.8 4.7L12.1 8l-3.3 3.3", c),
    "bell": lambda c: stroke("M4.6 10.6V7.4a3.4 3.4 0 0 1 6.8 0v3.2l1.2 1.3H3.4zM6.7 13.5a1.4 1.4 0 0"
                             " 0 2.6 0M8 2.6v1.4", c),
}

STATUSES = {
    "status-scratch": lambda: fill(BADGE, "#f3c94b") + stroke("M4.8 6h6.4M4.8 8.5h6.4M4.8 11h3.8",
                                                              INK),
    "status-inbox": lambda: stroke("M2.6 9.2l1.9-5.4h7l1.9 5.4v3a1 1 0 0 1-1 1H3.6a1 1 0 0 1-1-1z"
                                   "M2.7 9.2h3.3l1 1.5h2l1-1.5h3.3", BLUE),
    "status-someday": lambda: fill("M10.4 2.6a5.6 5.6 0 1 0 3 9A4.6 4.6 0 0 1 10.4 2.6z", VIOLET),
    "status-actionable": lambda: circle(8, 8, 5.25, SLATE),
    "status-inprogress": lambda: circle(8, 8, 5.25, BLUE) + fill("M8 4.6a3.4 3.4 0 0 1 0 6.8z",
                                                                 BLUE),
    "status-completed": lambda: f'<circle cx="8" cy="8" r="6" fill="{GREEN}"/>' + check(WHITE),
    "status-cancelled": lambda: circle(8, 8, 5.25, GRAY)
    + stroke("M6.1 6.1l3.8 3.8M9.9 6.1L6.1 9.9", GRAY),
    "status-trash": lambda: stroke("M3.3 4.6h9.4M6.4 4.5V3.2h3.2v1.3M4.6 4.6l.6 8.4h5.6l.6-8.4M6.9"
                                   " 7v3.9M9.1 7v3.9", GRAY),
}

PRIORITY_COLORS = [LIGHT, BLUE, "#e8b100", ORANGE, RED]


def priority(level):
    # Four rising bars; as many are coloured as the level says (0 shows all four pale).
    body = ""
    for i in range(4):
        x = 2.5 + i * 3
        h = 3.5 + i * 2.5
        color = PRIORITY_COLORS[level] if i < level else LIGHT
        body += f'<rect x="{x:g}" y="{13 - h:g}" width="2.2" height="{h:g}" rx=".6" fill="{color}"/>'
    return body


def images():
    """Yields (file name, svg text) for every image of the set."""
    for name, color in INDICATORS:
        glyph, c = GLYPHS[name], PALETTE[color]
        yield name, svg(32, badge(glyph, c))
        yield name + "-s", svg(16, badge(glyph, c))
        yield "project-" + name, svg(32, folder(glyph, c))
        yield "project-" + name + "-s", svg(16, folder(glyph, c))
    yield "project-misc", svg(32, folder(GLYPHS["project-misc"], GRAY))
    yield "project-misc-s", svg(16, folder(GLYPHS["project-misc"], GRAY))
    # Markers of task rows: plain, alternate (on the accent) and white (on the selection).
    for stem, glyph, alternate in (("due", "calendar", RED), ("recurring", "recurring", BLUE),
                                   ("next", "next", BLUE)):
        for suffix, color in (("", SLATE), ("2", alternate), ("3", WHITE)):
            yield f"indicator_{stem}{suffix}", svg(16, plain(MARKERS[glyph], color))
    # The reminder bell of task rows and time fields, and its look under the mouse.
    yield "icon-reminder", svg(16, plain(MARKERS["bell"], SLATE))
    yield "icon-reminder-hover", svg(16, plain(MARKERS["bell"], BLUE))
    yield "overdue", svg(16, f'<circle cx="8" cy="8" r="6" fill="{RED}"/>'
                         + stroke("M8 4.9v3.6", WHITE) + dot(8, 10.9, 0.9))
    yield "scratchboard-status1", svg(16, circle(8, 8, 5.25, INK))
    yield "scratchboard-status2", svg(16, f'<circle cx="8" cy="8" r="6" fill="{INK}"/>'
                                      + check("#fffde9"))
    for level in range(5):
        yield f"priority{level}-small", svg(16, priority(level))
    for name, draw in STATUSES.items():
        yield name, svg(32, draw())
        yield name + "-s", svg(16, draw())
    # Task lists: the navigation toolbar's add and delete, the overdue mark laid over a
    # project's status in the title bar, and the Archive's scope glyphs (black, to be tinted).
    yield "plus", svg(16, stroke("M8 3.5v9M3.5 8h9", INK))
    yield "minus", svg(16, stroke("M3.5 8h9", INK))
    yield "status-overdue-overlay", svg(16, f'<circle cx="12" cy="12" r="3.5" fill="{RED}" '
                                        f'stroke="{WHITE}" stroke-width="1"/>')
    for name, glyph in (("completed", circle(8, 8, 5.25, "#000000") + check("#000000")),
                        ("cancelled", circle(8, 8, 5.25, "#000000")
                         + stroke("M6.1 6.1l3.8 3.8M9.9 6.1L6.1 9.9", "#000000")),
                        ("trash", STATUSES["status-trash"]().replace(GRAY, "#000000"))):
        yield f"icon-{name}-t", svg(16, glyph)
    # Drop indicators of tables, drawn at their own size and stretched as nine-slice images.
    yield "table-dragging-row", svg(32, circle(5, 4, 2.8, BLUE, 1.5)
                                    + f'<rect x="7.8" y="3.25" width="24.2" height="1.5" fill="{BLUE}"/>',
                                    grid=32, height=8)
    yield "table-dragging-cell", svg(32, f'<rect x="1" y="1" width="30" height="30" rx="5" '
                                     f'fill="{BLUE}" fill-opacity=".1" stroke="{BLUE}" '
                                     'stroke-width="2"/>', grid=32)


FLAG = "M4.5 13.2V3.2M4.5 3.6h6.8l-1.6 2.7 1.6 2.7H4.5"


def rows():
    """The task row's own glyphs, the navigation pane's backgrounds and the checklist icon."""
    yield "icon-flag-outline", svg(16, stroke(FLAG, LIGHT))
    yield "icon-flag", svg(16, fill(FLAG + "z", ORANGE) + stroke(FLAG, ORANGE))
    yield "indicator-notes", svg(16, stroke("M4.2 2.8h5.3l2.3 2.3v8.1H4.2zM9.4 2.9v2.3h2.3M6 7.6h4"
                                            "M6 9.6h4M6 11.6h2.6", SLATE))
    yield "icon-recurring", svg(16, plain(MARKERS["recurring"], SLATE))
    yield "icon-recurring-hover", svg(16, plain(MARKERS["recurring"], BLUE))
    yield "status-scratchboard-scratch-s", svg(16, STATUSES["status-scratch"]())
    yield "icon-checklist", svg(32, fill(BADGE, GREEN) + stroke("M4.2 5.3l1 1 1.7-1.9M4.2 9.8l1 1"
                                                                " 1.7-1.9M8.6 5.5h3.4M8.6 10h3.4",
                                                                WHITE))
    # The navigation pane: a faint tile, the row rule and the selected row's face.
    yield "projectnav", svg(16, '<rect width="16" height="16" fill="#f4f6f8"/>'
                            '<rect y="15" width="16" height="1" fill="#e9edf1"/>')
    yield "organize-intray-separator", svg(16, '<rect y="0" width="16" height="1" '
                                           'fill="#dde2e7"/>', height=1)
    yield "selection", svg(16, '<defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1">'
                           '<stop offset="0" stop-color="#5fa2e0"/><stop offset="1" '
                           'stop-color="#3f86cc"/></linearGradient></defs>'
                           '<rect width="16" height="16" fill="url(#s)"/>')


# Button skins of the screens' strips: caps rounded on the outer side, a light face, a darker
# pressed face and a tinted face for a button that is on. Drawn at their size in points.
SKIN_FACES = {
    "normal": ("#ffffff", "#e9ecef", "#a9b0b8"),
    "pressed": ("#d5dade", "#c3c9cf", "#8d959e"),
    "on": ("#4a9cf0", "#1f78d6", "#1a67b8"),
}


def skin_outline(w, h, left, right, r=4.5):
    x0, y0, x1, y1 = 0.5, 0.5, w - 0.5, h - 0.5
    rl = r if left else 0
    rr = r if right else 0
    return (f"M{x0 + rl} {y0}H{x1 - rr}" + (f"A{rr} {rr} 0 0 1 {x1} {y0 + rr}" if rr else "")
            + f"V{y1 - rr}" + (f"A{rr} {rr} 0 0 1 {x1 - rr} {y1}" if rr else "")
            + f"H{x0 + rl}" + (f"A{rl} {rl} 0 0 1 {x0} {y1 - rl}" if rl else "")
            + f"V{y0 + rl}" + (f"A{rl} {rl} 0 0 1 {x0 + rl} {y0}" if rl else "") + "Z")


def skin(w, h, left, right, face):
    top, bottom, edge = SKIN_FACES[face]
    # A button that is not the last draws the edge it shares with its right neighbour.
    divider = "" if right else f'<path d="M{w - 0.5} 1V{h - 1}" stroke="{edge}" stroke-width="1"/>'
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}"><defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f'</linearGradient></defs><path d="{skin_outline(w, h, left, right)}" '
            f'fill="url(#g)" stroke="{edge}" stroke-width="1"/>{divider}</svg>\n')


def skins():
    yield "button", skin(24, 26, True, True, "normal")
    yield "button-pressed", skin(24, 26, True, True, "pressed")
    yield "button-active", skin(24, 26, True, True, "on")
    for side, left, right in (("left", True, False), ("right", False, True)):
        yield f"button-{side}", skin(37, 26, left, right, "normal")
        yield f"button-{side}-pressed", skin(37, 26, left, right, "pressed")
    for part, left, right in (("left", True, False), ("center", False, False),
                              ("right", False, True)):
        yield f"togglebutton-{part}", skin(59, 26, left, right, "normal")
        yield f"togglebutton-{part}-pressed", skin(59, 26, left, right, "on")
    yield "hud-panel-background", hud_background()
    yield "hud-panel-close", hud_close()


def hud_background():
    """The quick-entry panel's tile: a brushed grey light enough for black text."""
    lines = "".join(f'<rect x="0" y="{y}" width="8" height="1" fill="#b4bcc4"/>' for y in (1, 5))
    return svg(8, f'<rect width="8" height="8" fill="#bcc3ca"/>{lines}', grid=8)


def hud_close():
    """The quick-entry panel's close button: a dark disc with a white cross."""
    body = (f'<circle cx="6.5" cy="6.5" r="6" fill="{INK}"/>'
            + stroke("M4.4 4.4l4.2 4.2M8.6 4.4l-4.2 4.2", WHITE, 1.4))
    return svg(13, body, grid=13)


SMALL_FOLDER = "M3.5 4h2.6l1.2 1.2h4.2a1 1 0 0 1 1 1v5a1 1 0 0 1-1 1H3.5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z"

# The sidebar's tool icons: a white glyph on a rounded badge of the tool's colour, 24 points
# (a sidebar row is the icon's height + 4), and the tile behind the task lists.
SIDEBAR = {
    "icon-inbox": (BLUE, lambda c: stroke("M3.6 8.9l1.5-4.4h5.8l1.5 4.4v2.4a.8.8 0 0 1-.8.8H4.4a"
                                          ".8.8 0 0 1-.8-.8zM3.7 8.9h2.7l.8 1.2h1.6l.8-1.2h2.7", c)),
    "icon-today": (RED, MARKERS["calendar"]),
    "icon-scratchboard": ("#e0a800", lambda c: stroke("M4.8 5.5h6.4M4.8 8h6.4M4.8 10.5h3.8", c)),
    "icon-projects": (VIOLET, lambda c: stroke(SMALL_FOLDER, c)),
    "icon-categories": (GREEN, lambda c: stroke("M3.8 4.6v3.2l4.6 4.6 4-4-4.6-4.6H4.6a.8.8 0 0 "
                                                "0-.8.8z", c) + dot(6.2, 6.6, 0.8, c)),
    "icon-organize": (CYAN, GLYPHS["app"]),
    "icon-calendar": (ORANGE, MARKERS["calendar"]),
    "icon-someday": (VIOLET, lambda c: fill("M9.6 3.6a4.6 4.6 0 1 0 2.6 7.4A3.8 3.8 0 0 1 9.6 3.6z",
                                            c)),
    "icon-completed": (GREEN, check),
    "icon-cancelled": (GRAY, lambda c: stroke("M5.6 5.6l4.8 4.8M10.4 5.6l-4.8 4.8", c)),
    "icon-trash": (GRAY, lambda c: stroke("M4.3 5h7.4M6.6 4.9V3.9h2.8v1M5.3 5l.5 7h4.4l.5-7M7.2 "
                                          "7v3.3M8.8 7v3.3", c)),
    "icon-trash-empty": (LIGHT, lambda c: stroke("M4.3 5h7.4M6.6 4.9V3.9h2.8v1M5.3 5l.5 7h4.4l.5-7",
                                                 c)),
    "icon-projects-completed": (GREEN, lambda c: stroke(SMALL_FOLDER, c)),
    "icon-projects-cancelled": (GRAY, lambda c: stroke(SMALL_FOLDER, c)),
    "icon-list-priorities": ("#e8b100", lambda c: stroke("M4.5 12V9.5M8 12V7M11.5 12V4.5", c)),
    "icon-assigned": (BLUE, lambda c: circle(8, 5.9, 2.1, c)
                      + stroke("M4.2 12.2a3.8 3.8 0 0 1 7.6 0", c)),
    "icon-list-starred": (ORANGE, GLYPHS["star"]),
    "icon-archive": (SLATE, lambda c: stroke("M3.6 4.2h8.8v2.4H3.6zM4.4 6.6v5.2h7.2V6.6M6.7 8.6h2."
                                             "6", c)),
}


def sidebar():
    for name, (color, glyph) in SIDEBAR.items():
        yield name, svg(24, badge(glyph, color))
    yield "paper", svg(32, '<rect width="16" height="16" fill="#ffffff"/>')
    yield "paper-scratchboard", svg(32, '<rect width="16" height="16" fill="#fffbe6"/>')


# The month calendar: its header band in the calendar's red (drawn under the year and month) and
# the previous and next month buttons, white chevrons that sit on a darker face while pressed.
CALENDAR_RED = "#e6372e"


def calendar_images():
    yield "datepicker_header", (
        '<svg xmlns="http://www.w3.org/2000/svg" width="180" height="35" viewBox="0 0 180 35">'
        '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="#ee5046"/><stop offset="1" stop-color="{CALENDAR_RED}"/>'
        '</linearGradient></defs><rect width="180" height="35" fill="url(#g)"/>'
        '<path d="M0 34.5H180" stroke="#c72d25" stroke-width="1"/></svg>\n')
    for side, chevron in (("left", "M17 7l-4.5 4.5 4.5 4.5"), ("right", "M13 7l4.5 4.5-4.5 4.5")):
        for suffix, face in (("", ""), ("_pressed", '<rect x="4" y="1.5" width="22" height="20" '
                                                     'rx="4" fill="#b9241d"/>')):
            yield f"button_datepicker_{side}{suffix}", (
                '<svg xmlns="http://www.w3.org/2000/svg" width="30" height="23" '
                f'viewBox="0 0 30 23">{face}{stroke(chevron, WHITE, 2)}</svg>\n')


# The Organize board's and the Calendar's sticky notes: 512 x 60 points, stretched through the
# centre rectangle (30, 25, 452, 2) so that the rounded corners, the shadow and the sidebar stay
# their size. The colour follows the priority, critical red to trivial blue; the alternate set
# carries a darker strip at the right edge for the flag and the category.
NOTE_COLOURS = {
    "postit-red": ("#ffd9d4", "#f7b9b1", "#d9897f"),
    "postit-orange": ("#ffe6c7", "#fbd09c", "#d9a261"),
    "postit": ("#fff6c4", "#fbe98f", "#d8c55a"),
    "postit-green": ("#ddf3d5", "#bfe6b0", "#86b874"),
    "postit-blue": ("#d9eafc", "#b7d5f6", "#7fa7d3"),
    "postit-selected": ("#5fa2e0", "#3f86cc", "#2f6aa6"),
}


def note(name, alternate):
    top, bottom, edge = NOTE_COLOURS[name]
    strip = (f'<path d="M482 3H506.5A3 3 0 0 1 509.5 6V53A3 3 0 0 1 506.5 56H482Z" '
             f'fill="{edge}" fill-opacity="0.35"/>' if alternate else "")
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="512" height="60" '
            'viewBox="0 0 512 60"><defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            '</linearGradient></defs>'
            '<rect x="3" y="4.5" width="508" height="54" rx="3" fill="#000000" '
            'fill-opacity="0.12"/>'
            '<rect x="2.5" y="2.5" width="507" height="54" rx="3" fill="url(#g)" '
            f'stroke="{edge}" stroke-width="1"/>{strip}</svg>\n')


def board_images():
    for name in NOTE_COLOURS:
        plain_name = name if name != "postit-selected" else "postit-selected"
        yield plain_name, note(name, False)
        alternate = ("postit-alternate-selected" if name == "postit-selected"
                     else name + "-alternate")
        yield alternate, note(name, True)
    # The Calendar's previous / Today / next buttons: one rounded strip in three parts.
    for part, width, left, right in (("left", 31, True, False), ("center", 80, False, False),
                                     ("right", 31, False, True)):
        yield f"combo-button-{part}", skin(width, 26, left, right, "normal")
        yield f"combo-button-{part}-pressed", skin(width, 26, left, right, "pressed")
    yield "arrow-left", svg(16, stroke("M9.6 4.4L6 8l3.6 3.6", SLATE))
    yield "arrow-right", svg(16, stroke("M6.4 4.4L10 8l-3.6 3.6", SLATE))
    yield "overdue-small", svg(16, dot(11.5, 4.5, 3.4, RED) + stroke("M11.5 2.9v1.9", WHITE, 1.1)
                               + dot(11.5, 6.3, 0.55, WHITE))


# The sync sheet's icon, 64 points: two arrows chasing each other on the badge, and the same
# badge in red with an exclamation mark when a sync failed. While a cloud sync runs the sheet
# plays twelve frames of the badge whose arrows turn a twelfth of a turn each.
SYNC_ARROWS = ("M11.6 6.6a3.9 3.9 0 0 0-7-.9M4.4 9.4a3.9 3.9 0 0 0 7 .9M4.3 3.6v2.4h2.4"
               "M11.7 12.4V10H9.3")


def sync_images():
    yield "sync", svg(64, badge(lambda c: stroke(SYNC_ARROWS, c), BLUE))
    yield "sync-error", svg(64, badge(lambda c: stroke("M8 4.4v4.4", c) + dot(8, 11.4, 0.95, c),
                                      RED))
    for i in range(12):
        turned = lambda c, a=30 * i: f'<g transform="rotate({a} 8 8)">{stroke(SYNC_ARROWS, c)}</g>'
        yield f"sync{i + 1:02d}", svg(64, badge(turned, BLUE))


# The main toolbar's actions: line glyphs without a badge, 24 points, in the toolbar's ink; the
# Sync item's twelve animation frames turn its arrows a twelfth of a turn each, 32 points.
TOOLBAR_INK = "#4b5866"
TOOLBAR_PRESSED = "#1f2933"
TOOLBAR_GLYPHS = {
    "icon-quickentry": "M9.2 2.2L4.2 9h3.6l-1 4.8 5-6.8H8.2z",
    "icon-newproject": "M2.2 4.2h4l1.2 1.4h6.4v7.2H2.2zM8 7.4v3.8M6.1 9.3h3.8",
    "icon-newcategory": "M2.5 2.5h5.2l5.8 5.8-5.2 5.2-5.8-5.8z",
    "icon-convert": "M2.2 4.5h3.2M2.2 8h3.2M2.2 11.5h3.2M7.2 8h6M11 5.8L13.2 8 11 10.2",
    "icon-delete": "M3.2 4.4h9.6M6.3 4.4V2.8h3.4v1.6M4.6 4.4l.7 8.8h5.4l.7-8.8M6.9 6.8v4M9.1 6.8v4",
    "icon-email-task": "M2.4 3.8h11.2v8.4H2.4zM2.6 4.2L8 8.6l5.4-4.4",
    "icon-search": "M9.9 9.9l3.5 3.5",
}


def toolbar_images():
    extras = {
        "icon-newcategory": dot(5.2, 5.2, 0.95, TOOLBAR_INK),
        "icon-search": circle(6.9, 6.9, 4, TOOLBAR_INK),
    }
    for name, d in TOOLBAR_GLYPHS.items():
        yield name, svg(24, stroke(d, TOOLBAR_INK) + extras.get(name, ""))
    yield "icon-info", svg(24, circle(8, 8, 5.8, TOOLBAR_INK) + stroke("M8 7.2v4", TOOLBAR_INK)
                           + dot(8, 4.9, 0.9, TOOLBAR_INK))
    for i in range(12):
        turned = (f'<g transform="rotate({30 * i} 8 8)">{stroke(SYNC_ARROWS, TOOLBAR_INK)}</g>')
        yield f"icon-sync{i + 1:02d}", svg(32, turned)
    yield "icon-sync-highlighted", svg(32, stroke(SYNC_ARROWS, TOOLBAR_PRESSED))
    yield "icon-sync-error", svg(32, stroke(SYNC_ARROWS, RED) + dot(8, 8, 1.1, RED))


# The preferences' device list: the kind of device as a line drawing, 32 points; a marker dot
# for when it last synced, 16 points; and the primary device's mark, a star on a badge, 24
# points.
DEVICE_GLYPHS = {
    "iphone": "M5.4 1.8h5.2a1 1 0 0 1 1 1v10.4a1 1 0 0 1-1 1H5.4a1 1 0 0 1-1-1V2.8a1 1 0 0 1 1-1z"
              "M7.2 3.6h1.6",
    "ipad": "M3.4 2h9.2a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H3.4a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1z",
    "mac": "M2.6 3h10.8v7.4H2.6zM6.4 10.4l-.6 2.6h4.4l-.6-2.6M4.8 13h6.4",
}


def device_images():
    extras = {
        "iphone": dot(8, 12, 0.7, SLATE),
        "ipad": dot(8, 12.1, 0.7, SLATE),
    }
    for name, d in DEVICE_GLYPHS.items():
        yield name, svg(32, stroke(d, SLATE) + extras.get(name, ""))
    for name, color in (("status-green", GREEN), ("status-orange", ORANGE), ("status-red", RED)):
        yield name, svg(16, dot(8, 8, 4.6, color))
    yield "primary", svg(24, badge(lambda c: fill(star_path(8, 8.4, 4.6, 2), c), ORANGE))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..",
                                                             "resources", "images")
    os.makedirs(out, exist_ok=True)
    names = []
    for name, text in (list(images()) + list(rows()) + list(skins()) + list(sidebar())
                       + list(calendar_images()) + list(sync_images()) + list(board_images())
                       + list(toolbar_images()) + list(device_images())):
        with open(os.path.join(out, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)
        names.append(name)
    # The resource list the build compiles in, one file a line.
    with open(os.path.join(out, "images.txt"), "w", encoding="utf-8") as f:
        f.write("".join(n + ".svg\n" for n in sorted(names)))


if __name__ == "__main__":
    main()
