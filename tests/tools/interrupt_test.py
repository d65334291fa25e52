#!/usr/bin/env python3
"""karvelo-batch interrupted in the middle of an export: SIGTERM, SIGINT and
SIGHUP (Ctrl+C, a kill, a closed terminal), and SIGKILL, which no program can
catch, leave no temporary file beside the target, and an existing target as
it was. On Linux the export's file has no name until it is complete; on
Windows (under Wine) the system deletes it with its last handle.

    interrupt_test.py [UNITTEST-ARGUMENT... --] [EMULATOR-WORD...] PROGRAM
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import batch_tool as tool
from batch_tool import read

# A catalogue of make_catalogue.py's, given several times over (as copies:
# a file named twice is imported once): each export then writes for long
# enough to be caught under way (the codes file is ten bytes a song, the
# others more).
CATALOGUE_SONGS = 200_000
REPEATS = {"--codes": 10, "--xls": 5, "--songbook": 5}
OLD = b"the old file, which an interrupted export keeps"


def held_file(pid, folder):
    """The file in `folder` that process `pid` holds open, as /proc names it
    ("NAME (deleted)" or "#INODE (deleted)" for one without a name), or None.
    The export opens it before its first byte and holds it to the end, the
    whole writing; a file with bytes in it is there only while they are
    written, which a small export under Wine may finish between two looks."""
    fds = f"/proc/{pid}/fd"
    for fd in os.listdir(fds):
        try:
            name = os.readlink(os.path.join(fds, fd))
            if name.startswith(folder + os.sep):
                return name
        except OSError:  # closed meanwhile
            continue
    return None


def wait_until_under_way(process, folder):
    """Waits until the export holds its file open, then stops the process
    there (SIGSTOP), so that the interrupt finds it under way; the file's
    name as /proc gives it."""
    while process.poll() is None:
        if held_file(process.pid, folder):
            process.send_signal(signal.SIGSTOP)
            return held_file(process.pid, folder)
    return None


class InterruptTest(tool.TestFolder):
    @classmethod
    def setUpClass(cls):
        cls.catalogue_folder = tempfile.TemporaryDirectory()
        cls.catalogue = os.path.join(cls.catalogue_folder.name, "songs.txt")
        make = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "make_catalogue.py")
        subprocess.run([sys.executable, make, str(CATALOGUE_SONGS), cls.catalogue], check=True)
        cls.catalogues = [cls.catalogue]
        for n in range(1, max(REPEATS.values())):
            cls.catalogues.append(os.path.join(cls.catalogue_folder.name, f"songs-{n}.txt"))
            shutil.copyfile(cls.catalogue, cls.catalogues[-1])

    @classmethod
    def tearDownClass(cls):
        cls.catalogue_folder.cleanup()

    def start(self, option, target, preexec_fn=None):
        errors = open(self.path("errors.txt"), "wb")
        self.addCleanup(errors.close)
        process = subprocess.Popen([*tool.batch, option, target, *self.catalogues[:REPEATS[option]]],
                                   stdout=subprocess.DEVNULL, stderr=errors, preexec_fn=preexec_fn)
        # A failed case leaves no program running behind it (under Wine it
        # would keep the prefix's server, and the other tests' output, open).
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def leftovers(self, folder, target):
        return sorted(name for name in os.listdir(folder) if name != os.path.basename(target))

    def leftovers_once_ended(self, folder, target):
        """The leftovers once the program has ended. Wine's server deletes the
        file once it has seen the process's handles closed, which may be
        just after."""
        if tool.windows:
            deadline = time.monotonic() + 60
            while self.leftovers(folder, target) and time.monotonic() < deadline:
                time.sleep(0.01)
        return self.leftovers(folder, target)

    def test_interrupted_exports_leave_nothing(self):
        # Under Wine a SIGINT comes to the program as Ctrl+C.
        interrupts = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL]
        for option in REPEATS:
            for interrupt in interrupts:
                with self.subTest(f"{option} {interrupt.name}"):
                    folder = self.path(f"{option[2:]}-{interrupt.name}")
                    os.mkdir(folder)
                    target = os.path.join(folder, "目标" * 40 + ".out")  # 80 characters and more
                    with open(target, "wb") as f:
                        f.write(OLD)
                    process = self.start(option, target)
                    held = wait_until_under_way(process, folder)
                    self.assertIsNotNone(held, "the export ended before it was seen under way")
                    if not tool.windows:
                        # Without a name while it is written.
                        self.assertTrue(held.endswith(" (deleted)"), held)
                    process.send_signal(interrupt)
                    process.send_signal(signal.SIGCONT)
                    status = process.wait(timeout=300)
                    if not tool.windows:
                        self.assertEqual(status, -interrupt, read(self.path("errors.txt")))
                    self.assertEqual(self.leftovers_once_ended(folder, target), [])
                    self.assertEqual(read(target), OLD)

    # Ctrl+C pressed twice: the second comes while the first is at work
    # (under Wine each starts a handler of its own), and the program still
    # ends as by one, leaving nothing.
    def test_interrupted_twice(self):
        folder = self.path("twice")
        os.mkdir(folder)
        target = os.path.join(folder, "book.pdf")
        with open(target, "wb") as f:
            f.write(OLD)
        process = self.start("--songbook", target)
        self.assertIsNotNone(wait_until_under_way(process, folder), "the export ended before it was seen under way")
        process.send_signal(signal.SIGINT)
        process.send_signal(signal.SIGCONT)
        process.send_signal(signal.SIGINT)
        status = process.wait(timeout=300)
        if not tool.windows:
            self.assertEqual(status, -signal.SIGINT, read(self.path("errors.txt")))
        self.assertEqual(self.leftovers_once_ended(folder, target), [])
        self.assertEqual(read(target), OLD)

    # A program started to ignore SIGHUP (nohup) is not ended by it: the
    # export goes on to write its file.
    def test_ignored_hangup_lets_the_export_finish(self):
        if tool.windows:
            self.skipTest("Windows has no hangup signal")
        folder = self.path("out")
        os.mkdir(folder)
        target = os.path.join(folder, "codes.txt")
        process = self.start("--codes", target, preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        self.assertIsNotNone(wait_until_under_way(process, folder), "the export ended before it was seen under way")
        process.send_signal(signal.SIGHUP)
        process.send_signal(signal.SIGCONT)
        self.assertEqual(process.wait(timeout=300), 0, read(self.path("errors.txt")))
        self.assertEqual(len(read(target)), 10 * CATALOGUE_SONGS * REPEATS["--codes"])
        self.assertEqual(self.leftovers(folder, target), [])


if __name__ == "__main__":
    tool.main()
