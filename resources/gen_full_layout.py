#!/usr/bin/env python3
"""Writes FULL.KMF and FULL.KMX beside this script: the layout of a whole PC keyboard.

FULL.KMF holds the keyboard's own keys where a PC keyboard has them, written exactly as the
keyboard itself writes a key map file (text with CR LF line ends and no final one), so that
opening the layout and saving it unmoved gives the same bytes. FULL.KMX adds the keys the
keyboard's own set lacks: Esc, F1 to F12, Control, Super, Alt, Menu, the navigation keys and the
arrows. Keys are 44 x 40 pixels on a pitch of 48 across and 44 down, and the window fits a
1280 x 1024 screen.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))

PITCH = 48  # from one key's left edge to the next one's
ROW = 44  # from one row's top edge to the next one's
KEY_H = 40
LEFT = 12
NAV_LEFT = 752  # the navigation keys' block, right of the main block
EDIT_X, EDIT_Y = 916, 12  # the edit controls, right of the navigation keys

# The rows' top edges: function keys, then the five rows of the main block.
F_ROW = 88
ROWS = [140 + ROW * i for i in range(5)]


def width(units):
    return round(units * PITCH) - 4


def row_of(y, keys, x=LEFT):
    """Places `keys` (section, units) side by side from `x` on the row at `y`."""
    placed = {}
    for section, units in keys:
        placed[section] = (x, y, width(units), KEY_H)
        x += round(units * PITCH)
    return placed


def fixed_keys():
    """The keyboard's own keys and controls, by section label."""
    keys = {}
    keys.update(row_of(ROWS[0], [("[ocb]", 1), ("[1]", 1), ("[2]", 1), ("[3]", 1), ("[4]", 1),
                                 ("[5]", 1), ("[6]", 1), ("[7]", 1), ("[8]", 1), ("[9]", 1),
                                 ("[0]", 1), ("[minus]", 1), ("[equals]", 1), ("[bckspc]", 2)]))
    keys.update(row_of(ROWS[1], [("[tab]", 1.5)] + [(f"[{c}]", 1) for c in "qwertyuiop"] +
                       [("[lsquareb]", 1), ("[rsquareb]", 1)]))
    keys.update(row_of(ROWS[2], [("[capsl]", 1.75)] + [(f"[{c}]", 1) for c in "asdfghjkl"] +
                       [("[colon]", 1), ("[apost]", 1), ("[#]", 1)]))
    keys.update(row_of(ROWS[3], [("[lshift]", 1.25), ("[bslash]", 1)] +
                       [(f"[{c}]", 1) for c in "zxcvbnm"] +
                       [("[comma]", 1), ("[period]", 1), ("[fslash]", 1), ("[rshift]", 2.75)]))
    # Enter spans the rows of Q and A, as on a PC keyboard of this British layout.
    keys["[enter]"] = (672, ROWS[1], 56, ROW + KEY_H)
    keys["[space]"] = (192, ROWS[4], 476, KEY_H)
    keys["[textarea]"] = (LEFT, 12, 620, 64)
    keys["[copy]"] = (636, 12, 92, 30)
    keys["[clear]"] = (636, 46, 92, 30)
    keys["[hide]"] = (NAV_LEFT, 24, 140, 40)
    keys["[about]"] = (NAV_LEFT, F_ROW, 140, KEY_H)
    return keys


# The extra keys: section, what it is (key= or modifier=), caption, name, repeats, place.
def extra_keys():
    keys = [("[esc]", "key=Escape", "Esc", "Escape", False, (LEFT, F_ROW))]
    for n in range(1, 13):
        # A half-key gap after every fourth, as on a PC keyboard.
        x = LEFT + 2 * PITCH + (n - 1) * PITCH + (n - 1) // 4 * PITCH // 2
        keys.append((f"[f{n}]", f"key=F{n}", f"F{n}", f"F{n}", False, (x, F_ROW)))
    bottom = row_of(ROWS[4], [("ctrl", 1.25), ("super", 1.25), ("alt", 1.25)])
    keys += [
        ("[lctrl]", "modifier=Control", "Ctrl", "Left Control", False, bottom["ctrl"]),
        ("[lsuper]", "modifier=Super", "Super", "Left Super", False, bottom["super"]),
        ("[lalt]", "modifier=Alt", "Alt", "Left Alt", False, bottom["alt"]),
        ("[menu]", "key=Menu", "Menu", "Menu", False, (672, ROWS[4], 56, KEY_H)),
    ]
    nav = [NAV_LEFT + PITCH * i for i in range(3)]
    keys += [
        ("[insert]", "key=Insert", "Ins", "Insert", False, (nav[0], ROWS[0])),
        ("[home]", "key=Home", "Home", "Home", False, (nav[1], ROWS[0])),
        ("[pgup]", "key=Page_Up", "PgUp", "Page Up", True, (nav[2], ROWS[0])),
        ("[delete]", "key=Delete", "Del", "Delete", True, (nav[0], ROWS[1])),
        ("[end]", "key=End", "End", "End", False, (nav[1], ROWS[1])),
        ("[pgdn]", "key=Page_Down", "PgDn", "Page Down", True, (nav[2], ROWS[1])),
        ("[up]", "key=Up", "Up", "Up Arrow", True, (nav[1], ROWS[3])),
        ("[left]", "key=Left", "Left", "Left Arrow", True, (nav[0], ROWS[4])),
        ("[down]", "key=Down", "Down", "Down Arrow", True, (nav[1], ROWS[4])),
        ("[right]", "key=Right", "Right", "Right Arrow", True, (nav[2], ROWS[4])),
    ]
    return keys


# The order in which the keyboard writes its key sections.
SECTION_ORDER = (
    [f"[{c}]" for c in "abcdefghijklmnopqrstuvwxyz"]
    + ["[rshift]", "[copy]", "[hide]", "[textarea]", "[enter]", "[lsquareb]", "[rsquareb]",
       "[tab]", "[capsl]", "[apost]", "[colon]", "[ocb]", "[1]", "[2]", "[3]", "[4]", "[5]",
       "[6]", "[8]", "[0]", "[minus]", "[equals]", "[bckspc]", "[lshift]", "[bslash]",
       "[comma]", "[period]", "[fslash]", "[#]", "[space]", "[7]", "[9]", "[clear]", "[about]"]
)


def kmf_text(window):
    keys = fixed_keys()
    text = "\n//Quillomar Virtual Keyboard Key Map File.\n\n[edit controls]\n\n"
    text += "initial_state=HIDE\nallow_edit=TRUE"
    text += f"\nx={EDIT_X}\ny={EDIT_Y}\ndirection_jump=4\nsize_change=4"
    x, y, w, h = window
    text += f"\n\n[main]\n\nx={x}\ny={y}\nw={w}\nh={h}"
    for section in SECTION_ORDER:
        kx, ky, kw, kh = keys[section]
        text += f"\n\n{section}\n\nx={kx}\ny={ky}\nw={kw}\nh={kh}"
    return text.replace("\n", "\r\n").encode("cp1252")


def kmx_text():
    lines = ["// Extra keys of FULL.KMF: the keys of a PC keyboard beyond the keyboard's own.", ""]
    for section, what, caption, name, repeat, place in extra_keys():
        x, y = place[0], place[1]
        w = place[2] if len(place) > 2 else width(1)
        h = place[3] if len(place) > 3 else KEY_H
        lines += [section, what, f"caption={caption}", f"name={name}"]
        if repeat:
            lines.append("repeat=TRUE")
        lines += [f"x={x}", f"y={y}", f"w={w}", f"h={h}", ""]
    lines += ["// Keys of the keyboard's own set that repeat while held.", ""]
    for section in ("[bckspc]", "[space]"):
        lines += [section, "repeat=TRUE", ""]
    return "\n".join(lines).encode("utf-8")


def main():
    # The window holds the edit controls and a margin, in a frame of a window manager's size.
    window = (40, 40, EDIT_X + 88 + 32, ROWS[4] + KEY_H + 64)
    with open(os.path.join(HERE, "FULL.KMF"), "wb") as f:
        f.write(kmf_text(window))
    with open(os.path.join(HERE, "FULL.KMX"), "wb") as f:
        f.write(kmx_text())


if __name__ == "__main__":
    main()
