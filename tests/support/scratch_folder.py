"""A temporary folder of each test's own for the Python tests, as
scratch_folder.h is for the C++ ones: made before the test, removed with
everything in it after."""
import os
import tempfile
import unittest


class TestFolder(unittest.TestCase):
    """A temporary folder of the test's own (tmp), made in setUp and removed
    after the test."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.tmp = folder.name

    def path(self, *names):
        return os.path.join(self.tmp, *names)

    def write(self, name, data):
        """Writes the bytes `data` to the file `name` in the folder; returns its path."""
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path
