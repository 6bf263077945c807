"""The installed package against the built library: loading, the queries,
the blocks it takes and refuses, and threads."""

import array
import ctypes
import os
import subprocess
import sys
import threading
import unittest

import brindlex
from fixtures import CUT_SHORT, EXPECTED_VERSION, LIBRARY_PATH, NO_END_TAG, TWO_BYTES_AND_END


class LoadingTest(unittest.TestCase):
    def test_loads_from_a_path(self):
        library = brindlex.Library(LIBRARY_PATH)
        self.assertEqual(library.path, LIBRARY_PATH)
        self.assertEqual(library.version(), EXPECTED_VERSION)

    def test_loads_from_the_environment_variable(self):
        self.assertEqual(brindlex.Library().path, LIBRARY_PATH)
        self.assertEqual(brindlex.version(), EXPECTED_VERSION)

    def test_a_missing_library_raises_oserror(self):
        missing = os.path.join(os.path.dirname(LIBRARY_PATH), "no-such-libbrindlex.so")
        with self.assertRaises(OSError):
            brindlex.Library(missing)

    def test_load_replaces_the_module_library(self):
        library = brindlex.load(LIBRARY_PATH)
        brindlex.parse(TWO_BYTES_AND_END)
        self.assertEqual(library.data(1), b"\xaa\xbb")


class QueryTest(unittest.TestCase):
    def setUp(self):
        self.library = brindlex.Library(LIBRARY_PATH)

    def test_size_then_data(self):
        self.library.parse(TWO_BYTES_AND_END)
        self.assertEqual(self.library.size(1), 2)
        self.assertEqual(self.library.data(1), b"\xaa\xbb")
        self.assertEqual(self.library.size(brindlex.END_TAG), 0)
        self.assertEqual(self.library.data(brindlex.END_TAG), b"")

    def test_module_functions(self):
        brindlex.parse(bytearray(TWO_BYTES_AND_END))
        self.assertEqual(brindlex.size(1), 2)
        self.assertEqual(brindlex.data(1), b"\xaa\xbb")
        brindlex.release()
        with self.assertRaises(brindlex.TagError):
            brindlex.data(1)

    def test_a_missing_tag_raises_tag_error(self):
        self.library.parse(TWO_BYTES_AND_END)
        for query in (self.library.size, self.library.data):
            with self.subTest(query=query.__name__):
                with self.assertRaises(brindlex.TagError) as raised:
                    query(7)
                self.assertIsInstance(raised.exception, LookupError)

    def test_the_end_tag_has_data_only_when_the_block_had_it(self):
        self.library.parse(NO_END_TAG)
        self.assertEqual(self.library.size(brindlex.END_TAG), 0)
        with self.assertRaises(brindlex.TagError):
            self.library.data(brindlex.END_TAG)

    def test_a_cut_short_block_raises_and_keeps_the_tags_before(self):
        with self.assertRaises(brindlex.ParseError) as raised:
            self.library.parse(CUT_SHORT)
        self.assertEqual(raised.exception.function, "VyrTagParse")
        self.assertEqual(self.library.data(1), b"\xaa")
        with self.assertRaises(brindlex.TagError):
            self.library.size(2)

    def test_release_discards_the_records(self):
        self.library.parse(TWO_BYTES_AND_END)
        self.library.release()
        with self.assertRaises(brindlex.TagError):
            self.library.data(1)
        self.assertEqual(self.library.size(brindlex.END_TAG), 0)

    def test_an_empty_block_parses_to_no_records(self):
        self.library.parse(b"")
        with self.assertRaises(brindlex.TagError):
            self.library.size(1)

    def test_arguments_that_cannot_cross_the_interface(self):
        cases = [
            ("negative tag", lambda: self.library.size(-1), ValueError),
            ("tag over 16 bits", lambda: self.library.data(0x10000), ValueError),
            ("tag given as text", lambda: self.library.size("1"), TypeError),
            ("block over 65535 bytes", lambda: self.library.parse(bytes(0x10000)), ValueError),
            ("block over 65535 bytes, all tags", lambda: self.library.parse_all(bytes(0x10000)),
             ValueError),
        ]
        # Only bytes-like objects are blocks: bytes() would turn an int into
        # that many zero bytes and a list of ints into their bytes.
        for name, block in (("an int", 2), ("a bool", True), ("text", "\x01\x00"),
                            ("a list of ints", [1, 0]), ("None", None), ("a float", 2.0),
                            ("an iterator of ints", iter(b"\x01\x00"))):
            for caller, parse in (("Library.parse", self.library.parse),
                                  ("Library.parse_all", self.library.parse_all),
                                  ("brindlex.parse", brindlex.parse),
                                  ("brindlex.parse_all", brindlex.parse_all)):
                cases.append(("%s given %s" % (caller, name),
                              lambda parse=parse, block=block: parse(block), TypeError))
        brindlex.load(LIBRARY_PATH)
        self.library.parse(TWO_BYTES_AND_END)
        for name, call, error in cases:
            with self.subTest(name):
                with self.assertRaises(error):
                    call()
        # Nothing reached the library: the records are those of the parse.
        self.assertEqual(self.library.data(1), b"\xaa\xbb")

    def test_every_bytes_like_block_is_read_as_its_bytes(self):
        padded = TWO_BYTES_AND_END + b"\x00"  # an even length; bytes after the end tag are ignored
        interleaved = bytes(byte for pair in zip(TWO_BYTES_AND_END, b"\x99" * 5) for byte in pair)
        cases = [
            ("bytes", TWO_BYTES_AND_END),
            ("bytearray", bytearray(TWO_BYTES_AND_END)),
            ("memoryview", memoryview(TWO_BYTES_AND_END)),
            ("memoryview from an offset", memoryview(b"\x07\x07" + TWO_BYTES_AND_END)[2:]),
            ("memoryview with a stride", memoryview(interleaved)[::2]),
            ("array of bytes", array.array("B", TWO_BYTES_AND_END)),
            ("array of 16-bit items", array.array("H", padded)),
            ("ctypes array", (ctypes.c_uint8 * 5)(*TWO_BYTES_AND_END)),
        ]
        for name, block in cases:
            with self.subTest(name):
                self.library.parse(block)
                self.assertEqual(self.library.data(1), b"\xaa\xbb")
                self.assertEqual(self.library.data(brindlex.END_TAG), b"")
                self.assertEqual(self.library.parse_all(block), {1: b"\xaa\xbb"})


class ThreadTest(unittest.TestCase):
    def test_each_thread_sees_only_its_own_records(self):
        library = brindlex.Library(LIBRARY_PATH)
        blocks = {name: bytes([0x01, 0x01, value, 0xFF]) for name, value in (("a", 0x0A), ("b", 0x0B))}
        both_parsed = threading.Barrier(len(blocks))
        seen = {}

        def worker(name):
            try:
                library.parse(blocks[name])
                both_parsed.wait(timeout=10)
                seen[name] = library.data(1)
                library.release()
            except Exception as error:  # reported below, on the main thread
                seen[name] = error

        threads = [threading.Thread(target=worker, args=(name,)) for name in blocks]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=10)
        self.assertEqual(seen, {"a": b"\x0a", "b": b"\x0b"})

    def test_a_thread_that_never_parsed_gets_errors(self):
        # A fresh process: its only thread has certainly never parsed.
        program = (
            "import brindlex\n"
            "for query in (brindlex.size, brindlex.data):\n"
            "    try:\n"
            "        query(1)\n"
            "    except brindlex.TagError:\n"
            "        pass\n"
            "    else:\n"
            "        raise SystemExit(query.__name__ + ' succeeded')\n"
            "try:\n"
            "    brindlex.release()\n"
            "except brindlex.TagError as error:\n"
            "    print('release failed in', error.function)\n"
        )
        completed = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                                   timeout=60)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stdout, "release failed in VyrReleaseTagData\n")


class VersionTest(unittest.TestCase):
    def test_the_module_and_a_library_answer_alike(self):
        library = brindlex.Library(LIBRARY_PATH)
        brindlex.load(LIBRARY_PATH)
        major, minor, patch, tweak = (int(part) for part in EXPECTED_VERSION.split("."))
        cases = [
            ("version", EXPECTED_VERSION),
            ("version_info", (major, minor, patch, tweak)),
            ("version_word", major << 24 | minor << 16 | patch << 8 | tweak),
        ]
        for name, expected in cases:
            with self.subTest(name):
                self.assertEqual(getattr(brindlex, name)(), expected)
                self.assertEqual(getattr(library, name)(), expected)


if __name__ == "__main__":
    unittest.main()
