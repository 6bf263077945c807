"""The package's version is the project's, written once in the top-level
CMakeLists.txt. This reads it at build time (an sdist, which has no
CMakeLists.txt, carries it in PKG-INFO), gives it to setuptools and writes
it into the built package as brindlex/_version.py; everything else about
the package is in pyproject.toml."""

import re
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
PROJECT_VERSION = re.compile(r"project\(\s*brindlex\s+VERSION\s+([0-9][0-9.]*)")
SDIST_VERSION = re.compile(r"^Version: (\S+)$", re.MULTILINE)


def project_version() -> str:
    # An sdist has no CMakeLists.txt, but its PKG-INFO has the version it
    # was made with.
    pkg_info = HERE / "PKG-INFO"
    if pkg_info.is_file():
        match = SDIST_VERSION.search(pkg_info.read_text(encoding="utf-8"))
        if match:
            return match.group(1)
        raise SystemExit("%s names no Version" % pkg_info)
    cmake_lists = HERE.parent / "CMakeLists.txt"
    if cmake_lists.is_file():
        match = PROJECT_VERSION.search(cmake_lists.read_text(encoding="utf-8"))
        if match:
            return match.group(1)
    raise SystemExit("no project(brindlex VERSION ...) in %s: build python/ from the brindlex "
                     "source tree" % cmake_lists)


VERSION = project_version()


class build_py_with_version(build_py):
    def run(self) -> None:
        super().run()
        if not self.dry_run:
            target = Path(self.build_lib) / "brindlex" / "_version.py"
            target.write_text('__version__ = "%s"\n' % VERSION, encoding="utf-8")


setup(version=VERSION, cmdclass={"build_py": build_py_with_version})
