#!/usr/bin/env python3
"""What a test starts on a desktop of the harness ends with the test, however the test ends:
left in order, and killed (as at a time limit) with no chance to clean up, also what left its
parent on the way (as a bus's services and a compositor's commands do).

    leftovers_test.py HELPER RESOURCES
"""

import os
import subprocess
import sys
import unittest

from harness.desktop import Desktop, running, wait_for

HELPER, RESOURCES = sys.argv[1:3]
# Started on a desktop: a sleeper that leaves its parent at once; prints its id and the
# desktop's folder, then waits to be killed.
KEPT_TILL_KILLED = """
import subprocess, sys, time
from harness.desktop import Desktop
with Desktop("no-program", sys.argv[1], sys.argv[2]) as d:
    sleeper = d.spawn(["sh", "-c", "sleep 600 & echo $!"], stdout=subprocess.PIPE, text=True)
    print(sleeper.stdout.readline().strip(), d.server.pid, d.root, flush=True)
    time.sleep(600)
"""


class Leftovers(unittest.TestCase):
    def test_a_desktop_left_in_order_stops_what_left_its_parent(self):
        with Desktop("no-program", HELPER, RESOURCES) as d:
            sleeper = d.spawn(["sh", "-c", "sleep 600 & echo $!"], stdout=subprocess.PIPE,
                              text=True)
            orphan = int(sleeper.stdout.readline())
            sleeper.stdout.close()
            self.assertTrue(running(orphan))
        self.assertFalse(running(orphan))

    def test_a_test_killed_leaves_nothing_running_nor_its_folder(self):
        test = subprocess.Popen([sys.executable, "-c", KEPT_TILL_KILLED, HELPER, RESOURCES],
                                stdout=subprocess.PIPE, text=True)
        with test.stdout:
            orphan, server, folder = test.stdout.readline().split()
            pids = [int(orphan), int(server)]
            self.assertTrue(all(running(pid) for pid in pids))
            test.kill()
            test.wait()
        wait_for("the desktop's processes to end",
                 lambda: not any(running(pid) for pid in pids), timeout=20)
        wait_for("the desktop's folder to go", lambda: not os.path.exists(folder), timeout=10)


if __name__ == "__main__":
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
