#!/usr/bin/env python3
"""End-to-end runs of the row of word suggestions in the real keyboard program on a private X
server: what the row offers as a screen reader finds it, what choosing a word types, the words
it learns and forgets, and a damaged file of learnt words.

    predict_e2e_test.py PROGRAM HELPER RESOURCES
"""

import os
import stat
import subprocess
import sys
import unittest

from harness.desktop import Desktop, parse_kmf, wait_for

PROGRAM, HELPER, RESOURCES = sys.argv[1:4]
# The row's height above the layout, gap included.
ROW = 40


class Suggestions(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(PROGRAM, HELPER, RESOURCES, screen_reader=True)
        self.enterContext(self.desktop)
        with open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb") as f:
            self.layout = parse_kmf(f.read())
        self.words = self.desktop.layout_path("words")

    def start(self, *args):
        d = self.desktop
        d.start_keyboard(args=["--predict", *args, "DEFAULT.KMF"])
        self.window = d.find_window("Quillomar Virtual Keyboard", prefix=True)

    def type_keys(self, *sections):
        """Clicks the keys, which lie a row lower in the window than the layout places them."""
        x, y = self.desktop.client_origin(self.window)
        for section in sections:
            key = self.layout[section]
            self.desktop.click(x + int(key["x"]) + int(key["w"]) // 2,
                               y + ROW + int(key["y"]) + int(key["h"]) // 2)

    def row(self, what, check):
        """Returns the suggestion buttons (name: accessible object) once check(names) holds."""
        found = {}
        layout_top = self.desktop.client_origin(self.window)[1] + ROW

        def holds():
            tree = self.desktop.accessible_tree()
            found.clear()
            found.update({o["name"]: o for o in tree if o["role"] == "push button"
                          and "showing" in o["states"]
                          and o["extents"][1] + o["extents"][3] <= layout_top})
            return check(list(found))
        wait_for(what, holds, step=0.3)
        return found

    def choose(self, button):
        x, y, width, height = button["extents"]
        self.desktop.click(x + width // 2, y + height // 2)

    def close(self):
        d = self.desktop
        self.assertEqual(d.answer_save(self.window, save=False), 0, d.vk_errors())

    def test_after_t_and_h_the_row_holds_the_and_choosing_it_types_the_rest(self):
        d = self.desktop
        self.start()
        self.type_keys("[t]", "[h]")
        row = self.row("the row to offer 'the'", lambda names: "the" in names)
        self.assertEqual(len(row), 5, row)
        self.choose(row["the"])
        self.type_keys("[copy]")
        wait_for("the clipboard to hold 'the '", lambda: d.clipboard() == b"the ")
        self.close()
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
        self.row("the row to offer 'qzx'", lambda names: "qzx" in names)
        self.close()

        forget = subprocess.run([PROGRAM, "--forget-words"], cwd=d.layouts, env=d.env,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(forget.returncode, 0, forget.stderr)
        self.assertIn("the learnt words are forgotten", forget.stdout)
        self.assertFalse(os.path.exists(self.words))

        self.start()
        self.type_keys("[q]")
        self.row("the row to offer words of q", lambda names: len(names) > 0)
        self.assertNotIn("qzx", self.row("the row", lambda names: True))
        self.close()

    def test_a_damaged_learnt_file_is_named_and_set_aside(self):
        d = self.desktop
        with open(self.words, "w") as f:
            f.write("not learnt words\n")
        self.start()
        self.row("the row to offer words", lambda names: len(names) > 0)
        self.close()
        self.assertIn("words: line 1: not a learnt words file; set aside as ", d.vk_errors())
        with open(self.words + ".damaged") as f:
            self.assertEqual(f.read(), "not learnt words\n")


if __name__ == "__main__":
    result = unittest.TextTestRunner(verbosity=2).run(
        unittest.defaultTestLoader.loadTestsFromTestCase(Suggestions))
    sys.exit(0 if result.wasSuccessful() else 1)
