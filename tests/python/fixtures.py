"""What the Python tests share. CTest passes the library's path in
BRINDLEX_LIBRARY, the project's version in BRINDLEX_EXPECTED_VERSION, the
source tree in BRINDLEX_SOURCE_DIR, and the folder with the package's sdist
and wheel in BRINDLEX_PYTHON_DIST; the package itself is the copy pip
installed into the interpreter running the tests."""

import os

LIBRARY_PATH = os.environ["BRINDLEX_LIBRARY"]
EXPECTED_VERSION = os.environ["BRINDLEX_EXPECTED_VERSION"]
SOURCE_DIR = os.environ["BRINDLEX_SOURCE_DIR"]
PYTHON_DIST = os.environ["BRINDLEX_PYTHON_DIST"]

# Tag 1 = AA BB, then the end tag.
TWO_BYTES_AND_END = bytes([0x01, 0x02, 0xAA, 0xBB, 0xFF])
# Tag 1 = AA BB and nothing after it.
NO_END_TAG = bytes([0x01, 0x02, 0xAA, 0xBB])
# Tag 1 = AA, then tag 2 claims 5 bytes of which only one is there.
CUT_SHORT = bytes([0x01, 0x01, 0xAA, 0x02, 0x05, 0xBB])
