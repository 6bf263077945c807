"""The package as pip installed it: where it was imported from, its
version, its typing marker, and the examples of its docstring and of the
README, run against it."""

import doctest
import importlib.metadata
import os
import re
import sys
import unittest

import brindlex
from fixtures import EXPECTED_VERSION, SOURCE_DIR

README = os.path.join(SOURCE_DIR, "README.md")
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


def readme_examples():
    """The README's python blocks, as one doctest."""
    with open(README, encoding="utf-8") as readme:
        text = readme.read()
    blocks = PYTHON_EXAMPLE.findall(text)
    return doctest.DocTestParser().get_doctest("\n".join(blocks), {}, "README", README, 0)


def load_tests(loader, tests, pattern):
    # The examples find the library as a user's code does; CTest sets
    # BRINDLEX_LIBRARY.
    tests.addTests(doctest.DocTestSuite(brindlex))
    tests.addTest(doctest.DocTestCase(readme_examples()))
    return tests


if __name__ == "__main__":
    unittest.main()
