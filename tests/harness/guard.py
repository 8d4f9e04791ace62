"""Stops what a desktop of the tests left running once the test that made it has ended, however
it ended: started apart from the test (its parent leaves at once), it waits until the read end
of a pipe whose write end only the test holds, its file descriptor FD, reaches its end, then
stops every process that carries the desktop's mark MARK and removes the desktop's folder.

    guard.py FD MARK FOLDER
"""

import os
import shutil
import sys

from harness.desktop import stop_marked


def main():
    fd, mark, folder = sys.argv[1:4]
    while os.read(int(fd), 4096):
        pass
    stop_marked(mark)
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
