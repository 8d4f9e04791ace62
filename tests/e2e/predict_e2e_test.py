#!/usr/bin/env python3
"""End-to-end runs of the row of word suggestions in the real keyboard program on a private X
server: what the row offers as a screen reader finds it, what choosing a word types, the words
it learns and forgets, and a damaged file of learnt words.

    predict_e2e_test.py PROGRAM HELPER RESOURCES (suggestions | suggestions-window-manager | scanning | typing)
"""

import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

import access_e2e_test as access
import e2e_test as e2e
from harness.desktop import Desktop, parse_kmf, wait_for

PROGRAM, HELPER, RESOURCES = sys.argv[1:4]
# The row's height above the layout, gap included.
ROW = 40
HINT = "Click on 'Copy Text' to send text to clipboard."


def group_of(tree, index):
    """The object of the tree (a list in tree order) that holds the one at index."""
    depth = tree[index]["depth"]
    return next((o for o in reversed(tree[:index]) if o["depth"] == depth - 1), {})


class SuggestionRun(unittest.TestCase):
    desktop_options = {}

    def setUp(self):
        self.desktop = Desktop(PROGRAM, HELPER, RESOURCES, screen_reader=True,
                               **self.desktop_options)
        self.enterContext(self.desktop)
        with open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb") as f:
            self.original = f.read()
        self.layout = parse_kmf(self.original)
        self.words = self.desktop.layout_path("words")

    def start(self, *args):
        d = self.desktop
        d.start_keyboard(args=["--predict", *args, "DEFAULT.KMF"])
        self.window = self.find_keyboard()

    def find_keyboard(self):
        """Returns the keyboard window once its frame stands where the layout places it, less
        the row above."""
        def place():
            with open(self.desktop.layout_path(), "rb") as f:
                main = parse_kmf(f.read())["[main]"]
            return int(main["x"]), int(main["y"]) - ROW
        return self.desktop.find_window("Quillomar Virtual Keyboard", prefix=True, place=place)

    def type_keys(self, *sections):
        """Clicks the keys, which lie a row lower in the window than the layout places them."""
        x, y = self.desktop.client_origin(self.window)
        for section in sections:
            key = self.layout[section]
            self.desktop.click(x + int(key["x"]) + int(key["w"]) // 2,
                               y + ROW + int(key["y"]) + int(key["h"]) // 2)

    def row(self, what, check):
        """Returns the suggestion buttons (name: accessible object) once check(names, tree)
        holds."""
        found = {}
        layout_top = self.desktop.client_origin(self.window)[1] + ROW

        def holds():
            tree = self.desktop.accessible_tree()
            found.clear()
            found.update({o["name"]: dict(o, group=group_of(tree, i))
                          for i, o in enumerate(tree) if o["role"] == "push button"
                          and "showing" in o["states"]
                          and o["extents"][1] + o["extents"][3] <= layout_top})
            return check(list(found), tree)
        wait_for(what, holds, step=0.3)
        return found

    def choose(self, button):
        x, y, width, height = button["extents"]
        self.desktop.click(x + width // 2, y + height // 2)

    def close(self):
        d = self.desktop
        self.assertEqual(d.answer_save(self.window, save=False), 0, d.vk_errors())


class Suggestions(SuggestionRun):

    def test_after_t_and_h_the_row_holds_the_and_choosing_it_types_the_rest(self):
        d = self.desktop
        self.start()
        self.type_keys("[t]", "[h]")
        row = self.row("the row to offer 'the'", lambda names, tree: "the" in names)
        self.assertEqual(len(row), 5, row)
        self.assertEqual({(o["group"]["role"], o["group"]["name"]) for o in row.values()},
                         {("panel", "Suggestions")})
        # The group stands where its buttons do, and holds none of the keys.
        group = next(iter(row.values()))["group"]
        gx, gy, gw, gh = group["extents"]
        for o in row.values():
            x, y, w, h = o["extents"]
            self.assertTrue(gx <= x and gy <= y and x + w <= gx + gw and y + h <= gy + gh,
                            (group, o))
        tree = d.accessible_tree()
        grouped = [o for i, o in enumerate(tree) if group_of(tree, i).get("name") == "Suggestions"]
        self.assertEqual({o["name"] for o in grouped if "showing" in o["states"]}, set(row))
        self.choose(row["the"])
        self.type_keys("[copy]")
        wait_for("the clipboard to hold 'the '", lambda: d.clipboard() == b"the ")
        # Saved unmoved, the layout is as it was: the row lies outside it.
        self.assertEqual(d.answer_save(self.window, save=True), 0, d.vk_errors())
        with open(d.layout_path(), "rb") as f:
            self.assertEqual(f.read(), self.original)
        self.assertEqual(d.vk_errors(), "")

    def test_a_made_up_word_typed_twice_is_suggested_after_a_restart_until_forgotten(self):
        d = self.desktop
        self.start()
        self.type_keys("[q]", "[z]", "[x]", "[space]", "[q]", "[z]", "[x]", "[space]")
        self.type_keys("[copy]")
        wait_for("the words typed", lambda: d.clipboard() == b"qzx qzx ")
        self.close()
        self.assertEqual(stat.S_IMODE(os.stat(self.words).st_mode), 0o600)

        self.start()
        self.type_keys("[q]")
        self.row("the row to offer 'qzx'", lambda names, tree: "qzx" in names)
        self.close()

        forget = subprocess.run([PROGRAM, "--forget-words"], cwd=d.layouts, env=d.env,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(forget.returncode, 0, forget.stderr)
        self.assertIn("the learnt words are forgotten", forget.stdout)
        self.assertFalse(os.path.exists(self.words))

        self.start()
        self.type_keys("[q]")
        self.row("the row to offer words of q", lambda names, tree: len(names) > 0)
        self.assertNotIn("qzx", self.row("the row", lambda names, tree: True))
        self.close()

    def test_a_damaged_learnt_file_is_named_and_set_aside(self):
        d = self.desktop
        with open(self.words, "w") as f:
            f.write("not learnt words\n")
        self.start()
        self.row("the row to offer words", lambda names, tree: len(names) > 0)
        self.close()
        self.assertIn("words: line 1: not a learnt words file; set aside as ", d.vk_errors())
        with open(self.words + ".damaged") as f:
            self.assertEqual(f.read(), "not learnt words\n")


class SuggestionsUnderAWindowManager(Suggestions):
    desktop_options = dict(window_manager=True)

    def test_a_window_dragged_is_saved_where_its_layout_was_left(self):
        d = self.desktop
        self.start()
        x, y = d.client_origin(self.window)
        d.xdotool("mousemove", "--sync", x + 200, y - 8)   # the title bar
        d.xdotool("mousedown", "1")
        for step in range(1, 11):
            d.xdotool("mousemove", "--sync", x + 200 + 12 * step, y - 8 + 6 * step)
        d.xdotool("mouseup", "1")
        wait_for("the window to move",
                 lambda: d.client_origin(self.window) == (x + 120, y + 60))
        self.assertEqual(d.answer_save(self.window, save=True), 0, d.vk_errors())
        main = self.layout["[main]"]
        with open(d.layout_path(), "rb") as f:
            self.assertEqual(f.read(), e2e.with_main_place(
                self.original, int(main["x"]) + 120, int(main["y"]) + 60))


class TypingSuggestions(SuggestionRun):
    """--type: a chosen word's rest reaches the focused program as its keys."""

    def test_choosing_a_word_types_its_rest_and_a_space_at_the_focused_program(self):
        d = self.desktop
        holder, lines = d.hold_focus()
        self.start("--type")
        self.type_keys("[t]", "[h]")
        row = self.row("the row to offer 'the'", lambda names, tree: "the" in names)
        self.choose(row["the"])
        received = []
        while len(received) < 8:
            received.append(lines.get(timeout=10)[:2])
        self.assertEqual([keysym for kind, keysym in received if kind == "press"],
                         ["t", "h", "e", "space"], received)
        self.assertEqual(int(d.run(["xdotool", "getwindowfocus"]).stdout.strip()), holder)
        self.close()


# The captions of the keys a sentence below needs, by the characters they type.
CAPTIONS = dict({c: c.upper() for c in "abcdefghijklmnopqrstuvwxyz"},
                **{" ": "Space Bar", ".": ".  >", "\b": "Back Space", "shift": "Shift"})


class ScanningSuggestions(SuggestionRun):
    """A sentence typed by the switch alone, choosing a word as soon as the row shows it, takes
    as many switch presses as the estimate says."""
    sentence = "We are here."

    def estimated_presses(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as text, \
                tempfile.NamedTemporaryFile("w", suffix=".conf") as settings:
            text.write(self.sentence)
            text.flush()
            result = subprocess.run(
                [PROGRAM, "--settings=" + settings.name, "--estimate=" + text.name,
                 "--predict=5", "--scan=300", self.desktop.layout_path()],
                capture_output=True, text=True, check=True)
        lines = dict(line.split(": ", 1) for line in result.stdout.splitlines())
        return int(lines["switch presses with suggestions"])

    def press(self, caption):
        """Chooses the row holding `caption`, then `caption` itself when the row holds more;
        returns the presses."""
        line = self.trace.next(access.row_with(caption) + "|" + access.highlight_of(caption))[1]
        self.switch.press()
        if line == access.highlight_of(caption):
            self.trace.next('scan-press "%s"' % re.escape(caption))
            return 1
        self.trace.next(access.highlight_of(caption))
        self.switch.press()
        self.trace.next('scan-press "%s"' % re.escape(caption))
        return 2

    def shown_after(self, typed, shifted):
        """Returns the row once the keyboard has handled the keys that typed `typed` (and armed
        Shift when `shifted`): the text area and the Caps Lock caption, which that shows, are
        set in the same command as the row."""
        def handled(names, tree):
            text = [o.get("text") for o in tree if o["name"] == "Composed text"]
            caps = {o["name"] for o in tree if o["name"].startswith("Caps Lock")}
            return text == [typed or HINT] and (("Caps Lock x" in caps) == shifted)
        return self.row("the row after %r" % typed, handled)

    def test_switch_presses_through_the_program_are_the_estimates(self):
        d = self.desktop
        d.start_keyboard(env=access.TRACE,
                         args=["--predict", "--scan=300", "--no-learn-words", "DEFAULT.KMF"])
        self.window = self.find_keyboard()
        self.trace = access.Trace(d)
        self.switch = access.Switch(d)
        text, presses, i = self.sentence, 0, 0
        while i < len(text):
            c = text[i]
            if c.isupper():
                presses += self.press(CAPTIONS["shift"])
            word = re.match(r"[A-Za-z']*", text[i:]).group() if c.isalpha() else ""
            start = i
            while start > 0 and text[start - 1].isalpha():
                start -= 1
            wanted = text[start:i] + word
            shown = self.shown_after(text[:i], c.isupper()) if word else {}
            if wanted in shown:
                presses += self.press(wanted)
                i += len(word)
                if i < len(text) and text[i] == " ":
                    i += 1
                elif i < len(text):
                    presses += self.press(CAPTIONS["\b"])
                continue
            presses += self.press(CAPTIONS[c.lower()])
            i += 1
        self.assertEqual(presses, self.estimated_presses())
        self.close()


if __name__ == "__main__":
    cases = {"suggestions": (Suggestions,),
             "suggestions-window-manager": (SuggestionsUnderAWindowManager,),
             "scanning": (ScanningSuggestions,),
             "typing": (TypingSuggestions,)}[sys.argv[4]]
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestSuite(
        unittest.defaultTestLoader.loadTestsFromTestCase(case) for case in cases))
    sys.exit(0 if result.wasSuccessful() else 1)
