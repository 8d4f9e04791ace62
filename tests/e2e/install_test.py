#!/usr/bin/env python3
"""The installed program, as a user or a packager gets it: installed with `cmake --install --strip`
into a staging folder (DESTDIR) under a prefix it was not configured for, then started from there.
With --hardened the program must also be built as Debian hardens its packages.

    install_test.py CMAKE BUILD_DIR HELPER RESOURCES LAUNCHER [--hardened]
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

from harness.desktop import Desktop, wait_for

CMAKE, BUILD_DIR, HELPER, RESOURCES, LAUNCHER = sys.argv[1:6]
HARDENED = sys.argv[6:] == ["--hardened"]
PREFIX = "/opt/quillomar-vk-test"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kwargs)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stage = tempfile.mkdtemp(prefix="vk-install-")
        result = run([CMAKE, "--install", BUILD_DIR, "--prefix", PREFIX, "--strip"],
                     env=dict(os.environ, DESTDIR=cls.stage))
        if result.returncode != 0:
            raise AssertionError("cmake --install failed: " + result.stdout + result.stderr)
        cls.root = cls.stage + PREFIX

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.stage, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def launcher(self):
        return self.path("bin", "quillomar-vk")

    def test_help_and_version_print_without_a_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        with tempfile.TemporaryDirectory() as home:
            env["HOME"] = home
            version = run([self.launcher(), "--version"], env=env)
            self.assertEqual((version.returncode, version.stderr), (0, ""))
            self.assertEqual(version.stdout.splitlines()[:2], [
                "quillomar-vk 1.3",
                "License GPL-3.0-or-later: GNU General Public License, version 3 or later."])
            usage = run([self.launcher(), "--help"], env=env)
            self.assertEqual(usage.returncode, 0, usage.stderr)
            self.assertTrue(usage.stdout.startswith("Usage: quillomar-vk "), usage.stdout)
            wrong = run([self.launcher(), "--no-such-option"], env=env)
            self.assertEqual(wrong.returncode, 2)
            self.assertIn("--no-such-option", wrong.stderr)

    def test_check_finds_files_by_the_bytes_of_their_names(self):
        """--check through the launcher and without a display: names in any script and with a
        byte that is no UTF-8, relative to a folder named in Cyrillic and absolute."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        with tempfile.TemporaryDirectory() as home:
            env["HOME"] = home
            user = os.path.join(home, "Документы")
            os.mkdir(user)
            names = ["日本.KMF", os.fsdecode(b"caf\xe9.KMF"), os.path.join(user, "Мой.KMF")]
            for name in names:
                shutil.copy(os.path.join(RESOURCES, "DEFAULT.KMF"), os.path.join(user, name))
            clean = run([self.launcher(), "--check", *names], cwd=user, env=env)
            self.assertEqual((clean.returncode, clean.stdout, clean.stderr), (0, "", ""))
            missing = run([self.launcher(), "--check", "ない.KMF"], cwd=user, env=env)
            self.assertEqual((missing.returncode, missing.stderr),
                             (2, os.path.join(user, "ない.KMF") +
                              ": cannot be read: No such file or directory\n"))
            dash = run([self.launcher(), "--check", "-"], cwd=user, env=env)
            self.assertEqual(dash.returncode, 2)
            self.assertIn("'-' names no file", dash.stderr)

    def readelf(self, *options, path=None):
        result = run(["readelf", "-W", *options,
                      path or self.path("libexec", "quillomar-vk", "vk")])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_stripped_files_keep_no_notes_of_the_tools_that_made_them(self):
        """Every installed program and module: the Wayland module kept its .comment once."""
        found = []
        for folder, _, names in os.walk(self.root):
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        found.append(os.path.join(folder, name))
        self.assertEqual(sorted(os.path.relpath(path, self.root) for path in found), [
            "libexec/quillomar-vk/quillomar-vk-wayland.so", "libexec/quillomar-vk/vk"])
        for path in found:
            with self.subTest(path=os.path.basename(path)):
                self.assertNotRegex(self.readelf("--section-headers", path=path),
                                    r"\] \.(comment|note) ")

    def test_program_is_hardened_as_debian_packages_are(self):
        if not HARDENED:
            self.skipTest("a build that is not hardened (the sanitizers check memory instead)")
        self.assertRegex(self.readelf("--file-header"), r"Type: +DYN ")  # position-independent
        self.assertRegex(self.readelf("--program-headers"), r"\bGNU_RELRO\b")
        self.assertRegex(self.readelf("--dynamic"),
                         r"\(FLAGS\) +BIND_NOW|\(FLAGS_1\) +Flags: .*\bNOW\b")
        symbols = self.readelf("--dyn-syms")
        self.assertIn("__stack_chk_fail", symbols)
        self.assertRegex(symbols, r"\b__(?!stack_)\w+_chk\b")  # the checked buffer functions

    def test_manual_page_renders_without_warnings(self):
        page = self.path("share", "man", "man1", "quillomar-vk.1.gz")
        result = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="80"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        for heading in ("SYNOPSIS", "OPTIONS", "THE LAYOUTS FOLDER", "KEY MAP FILES", "FILES",
                        "EXIT STATUS", "--check", "--type"):
            self.assertIn(heading, result.stdout)

    def test_desktop_entry_and_metainfo_validate_cleanly(self):
        entry = self.path("share", "applications", "quillomar-vk.desktop")
        result = run(["desktop-file-validate", entry])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        metainfo = self.path("share", "metainfo", "org.quillomar.vk.metainfo.xml")
        result = run(["appstreamcli", "validate", "--no-net", "--explain", metainfo])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"^[EW]:", result.stdout)
        groups = desktop_entry_groups(entry)
        fields = groups["Desktop Entry"]
        self.assertEqual(fields["Exec"], "quillomar-vk")
        self.assertTrue(os.access(self.path("bin", fields["Exec"]), os.X_OK))
        self.assertEqual(fields["Icon"], "quillomar-vk")
        self.assertEqual(fields["Actions"], "type-into-programs;")
        action = groups["Desktop Action type-into-programs"]
        self.assertEqual((action["Name"], action["Exec"]),
                         ("Type into other programs", "quillomar-vk --type --zoom"))
        page = run(["man", "-l", self.path("share", "man", "man1", "quillomar-vk.1.gz")],
                   env=dict(os.environ, MANWIDTH="80")).stdout
        # Justified lines may space the words wider, as Debian 13's man does here.
        self.assertIn("Type into other programs", " ".join(page.split()))
        with open(metainfo) as f:
            self.assertIn("Type into other programs", f.read())

    def test_desktop_action_starts_the_keyboard_with_its_options(self):
        action = desktop_entry_groups(self.path("share", "applications", "quillomar-vk.desktop"))[
            "Desktop Action type-into-programs"]
        program, *args = action["Exec"].split()
        with Desktop(self.path("bin", program), HELPER, RESOURCES) as d:
            d.env["XDG_DATA_HOME"] = os.path.join(d.root, "data")
            d.start_keyboard(args=args)
            d.find_window("Select Keyboard to Open..")
            d.vk.send_signal(signal.SIGTERM)
            wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
            self.assertEqual(d.vk.returncode, 0, d.vk_errors())

    def test_icons_of_every_size(self):
        icons = self.path("share", "icons", "hicolor")
        for size in ICON_SIZES:
            with self.subTest(size=size):
                self.assertEqual(png_size(os.path.join(icons, "%dx%d" % (size, size), "apps",
                                                       "quillomar-vk.png")), (size, size))
        with open(os.path.join(icons, "scalable", "apps", "quillomar-vk.svg")) as f:
            self.assertRegex(f.read(), r'^<svg [^>]*viewBox="0 0 32 32"')

    def test_launcher_starts_the_moved_install_in_the_layouts_folder(self):
        with Desktop(self.launcher(), HELPER, RESOURCES) as d:
            data = os.path.join(d.root, "data")
            d.env["XDG_DATA_HOME"] = data
            d.start_keyboard()
            d.find_window("Select Keyboard to Open..")
            layouts = os.path.join(data, "quillomar-vk")
            for name in ("DEFAULT.KMF", "KEYHIT.WAV", "FULL.KMF", "FULL.KMX"):
                with open(os.path.join(layouts, name), "rb") as seeded, \
                        open(os.path.join(RESOURCES, name), "rb") as shipped:
                    self.assertEqual(seeded.read(), shipped.read(), name)
            d.vk.send_signal(signal.SIGTERM)
            wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
            self.assertEqual(d.vk.returncode, 0, d.vk_errors())
            self.assertEqual(d.vk_errors(), "")


def desktop_entry_groups(path):
    """Returns the desktop entry file's groups: for each group's name, its keys and values."""
    groups, group = {}, None
    with open(path) as f:
        for line in f.read().splitlines():
            if line.startswith("[") and line.endswith("]"):
                group = groups.setdefault(line[1:-1], {})
            elif "=" in line and group is not None:
                key, value = line.split("=", 1)
                group[key] = value
    return groups


class Launcher(unittest.TestCase):
    """The launcher of the build folder, beside a stand-in program that reports where it was
    started and with which arguments."""

    def test_relative_file_arguments_still_name_the_files_where_the_user_is(self):
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(LAUNCHER, os.path.join(folder, "quillomar-vk"))
            stand_in = os.path.join(folder, "vk")
            with open(stand_in, "w") as f:
                f.write('#!/bin/sh\npwd\nfor word do echo "[$word]"; done\n')
            os.chmod(stand_in, 0o755)
            user = os.path.join(folder, "user")
            os.mkdir(user)
            # arguments, what the program gets (@ is where the user is)
            cases = [([], []),
                     (["MY.KMF"], ["@/MY.KMF"]),
                     (["--check", "a.kmf", "sub/b c.kmf", "/abs/c.kmf"],
                      ["--check", "@/a.kmf", "@/sub/b c.kmf", "/abs/c.kmf"]),
                     (["--type", "-", ""], ["--type", "-", ""]),
                     (["--settings=my.conf", "--settings=/abs.conf", "--settings="],
                      ["--settings=@/my.conf", "--settings=/abs.conf", "--settings="]),
                     (["--", "-odd.kmf", "--"], ["--", "@/-odd.kmf", "@/--"])]
            env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "data"))
            for args, expected in cases:
                with self.subTest(args=args):
                    result = run([os.path.join(folder, "quillomar-vk"), *args], cwd=user,
                                 env=env)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    lines = result.stdout.splitlines()
                    self.assertEqual(lines[0], os.path.join(folder, "data", "quillomar-vk"))
                    self.assertEqual(lines[1:], ["[%s]" % e.replace("@", user, 1)
                                                 for e in expected])


if __name__ == "__main__":
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
