"""The end-to-end tests' harness: private X servers and Wayland compositors with the program
on them, the desktop portal's stand-ins, and the helper scripts they run in processes of their
own. The scenarios and the benchmarks import it with its parent folder on PYTHONPATH."""

import os

FOLDER = os.path.dirname(os.path.abspath(__file__))


def script(name):
    """The path of the helper script NAME of this package, to run in a process of its own."""
    return os.path.join(FOLDER, name)
