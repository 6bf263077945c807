"""The package as pip installed it: where it was imported from, its
version, its typing marker, its licence and metadata, the same in the sdist
and the wheel made from it, and the examples of its docstring and of both
READMEs, run against it."""

import doctest
import email
import glob
import importlib.metadata
import os
import re
import sys
import tarfile
import unittest
import zipfile

import brindlex
from fixtures import EXPECTED_VERSION, PYTHON_DIST, SOURCE_DIR

README = os.path.join(SOURCE_DIR, "README.md")
PACKAGE_README = os.path.join(SOURCE_DIR, "python", "README.md")
LICENSE = os.path.join(SOURCE_DIR, "LICENSE")
PYTHON_EXAMPLE = re.compile(r"^```python\n(.*?)^```", re.MULTILINE | re.DOTALL)


class InstalledPackageTest(unittest.TestCase):
    def test_imported_from_the_environment_not_the_source_tree(self):
        package_dir = os.path.dirname(os.path.realpath(brindlex.__file__))
        self.assertTrue(package_dir.startswith(os.path.realpath(sys.prefix) + os.sep), package_dir)
        source_package_dir = os.path.realpath(os.path.join(SOURCE_DIR, "python", "brindlex"))
        self.assertNotEqual(package_dir, source_package_dir)

    def test_version_is_the_projects(self):
        self.assertEqual(brindlex.__version__, EXPECTED_VERSION)
        self.assertEqual(importlib.metadata.version("brindlex"), EXPECTED_VERSION)

    def test_marked_as_typed(self):
        marker = os.path.join(os.path.dirname(brindlex.__file__), "py.typed")
        self.assertTrue(os.path.isfile(marker), marker)


def read_text(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


class DistributionTest(unittest.TestCase):
    """The MIT terms ask for the notice in every copy: the installed package,
    the sdist and the wheel each carry LICENSE, the project's own, and the
    metadata that names the readme and the project's address."""

    def setUp(self):
        self.license = read_text(LICENSE)

    def check_metadata(self, text, where):
        metadata = email.message_from_string(text)
        self.assertEqual(metadata["Version"], EXPECTED_VERSION, where)
        self.assertEqual(metadata["License"], "MIT", where)
        self.assertEqual(metadata.get_all("License-File"), ["LICENSE"], where)
        self.assertEqual(metadata["Description-Content-Type"], "text/markdown", where)
        self.assertEqual(metadata.get_payload().strip(), read_text(PACKAGE_README).strip(), where)
        urls = metadata.get_all("Project-URL") or []
        self.assertTrue(any(re.match(r"^Homepage, https://", url) for url in urls), (where, urls))

    def test_the_package_copy_of_the_license_is_the_projects(self):
        self.assertEqual(read_text(os.path.join(SOURCE_DIR, "python", "LICENSE")), self.license)

    def test_installed(self):
        distribution = importlib.metadata.distribution("brindlex")
        self.assertEqual(distribution.read_text("LICENSE"), self.license)
        self.check_metadata(distribution.read_text("METADATA"), "installed")

    def test_sdist(self):
        (sdist,) = glob.glob(os.path.join(PYTHON_DIST, "brindlex-*.tar.gz"))
        top = "brindlex-%s/" % EXPECTED_VERSION
        with tarfile.open(sdist) as archive:
            def member(name):
                return archive.extractfile(top + name).read().decode("utf-8")
            self.assertEqual(member("LICENSE"), self.license)
            self.assertEqual(member("README.md"), read_text(PACKAGE_README))
            self.check_metadata(member("PKG-INFO"), sdist)

    def test_wheel_made_from_the_sdist(self):
        (wheel,) = glob.glob(os.path.join(PYTHON_DIST, "brindlex-*.whl"))
        info = "brindlex-%s.dist-info/" % EXPECTED_VERSION
        with zipfile.ZipFile(wheel) as archive:
            self.assertEqual(archive.read(info + "LICENSE").decode("utf-8"), self.license)
            self.check_metadata(archive.read(info + "METADATA").decode("utf-8"), wheel)
            self.assertIn("brindlex/py.typed", archive.namelist())
            self.assertIn('__version__ = "%s"' % EXPECTED_VERSION,
                          archive.read("brindlex/_version.py").decode("utf-8"))


def readme_examples(path, name):
    """A README's python blocks, as one doctest."""
    blocks = PYTHON_EXAMPLE.findall(read_text(path))
    return doctest.DocTestParser().get_doctest("\n".join(blocks), {}, name, path, 0)


def load_tests(loader, tests, pattern):
    # The examples find the library as a user's code does; CTest sets
    # BRINDLEX_LIBRARY.
    tests.addTests(doctest.DocTestSuite(brindlex))
    tests.addTest(doctest.DocTestCase(readme_examples(README, "README")))
    tests.addTest(doctest.DocTestCase(readme_examples(PACKAGE_README, "python/README")))
    return tests


if __name__ == "__main__":
    unittest.main()
