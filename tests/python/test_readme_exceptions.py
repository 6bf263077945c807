"""The README's account of the exceptions each call raises, checked sentence
by sentence: each clause of its table, the sentence before the table and
each item after it has a check here. A clause or sentence without a check,
or a check whose text is gone from the README, fails the first test."""

import os
import re
import subprocess
import sys
import unittest
from unittest import mock

import brindlex
from fixtures import CUT_SHORT, LIBRARY_PATH, NO_END_TAG, SOURCE_DIR, TWO_BYTES_AND_END

README = os.path.join(SOURCE_DIR, "README.md")
TABLE_HEADER = "| call | raises |"
# Not bytes-like, though bytes() would take some of them.
NOT_BYTES_LIKE = [2, True, "\x01\x00", [1, 0], None]
MISSING_LIBRARY = os.path.join(os.path.dirname(LIBRARY_PATH), "no-such-libbrindlex.so")


def _one_line(text):
    return re.sub(r"\s+", " ", text).strip()


def readme_account():
    """The paragraph before the table, the table's clauses as (call, clause)
    pairs, and the items of the list after it."""
    with open(README, encoding="utf-8") as readme:
        lines = readme.read().split("\n")
    header = lines.index(TABLE_HEADER)
    before = header - 1
    while before > 0 and lines[before - 1].strip():
        before -= 1
    paragraph = _one_line(" ".join(lines[before:header - 1]))
    clauses = []
    row = header + 2  # past the header and its rule
    while lines[row].startswith("|"):
        call, raises = (cell.strip() for cell in lines[row].strip("|").split("|"))
        clauses.extend((call, clause.strip()) for clause in raises.split(";"))
        row += 1
    items = []
    row += 1  # the blank line after the table
    while row < len(lines) and lines[row].strip():
        if lines[row].startswith("- "):
            items.append(lines[row][2:])
        else:
            items[-1] += " " + lines[row]
        row += 1
    return paragraph, clauses, [_one_line(item) for item in items]


def run_fresh(program, library=LIBRARY_PATH):
    """Runs program in a new interpreter, whose only thread has never parsed,
    and returns what it printed."""
    environment = dict(os.environ, BRINDLEX_LIBRARY=library)
    completed = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                               timeout=60, env=environment)
    if completed.returncode != 0:
        raise AssertionError(completed.stderr)
    return completed.stdout


class ReadmeExceptionsTest(unittest.TestCase):
    def setUp(self):
        self.library = brindlex.Library(LIBRARY_PATH)
        brindlex.load(LIBRARY_PATH)

    # The checks, by the README's words.

    PARAGRAPH = {
        "Each call raises these exceptions, for these reasons; a `TypeError` or `ValueError` "
        "comes before the library is called, so that the thread's records stay as they were:":
            "check_argument_errors_leave_the_records",
    }
    CLAUSES = {
        ("`Library(path)`, `load(path)`", "`OSError` when the library cannot be loaded"):
            "check_unloadable_library",
        ("`Library(path)`, `load(path)`",
         "`BrindlexError` when the library's major version is not 1"):
            "check_other_major_version",
        ("`parse(block)`", "`TypeError` when the block is not bytes-like"):
            "check_parse_type_error",
        ("`parse(block)`", "`ValueError` when it holds more than 65535 bytes"):
            "check_parse_value_error",
        ("`parse(block)`", "`ParseError` when an element runs past the block's end, after which "
                           "the tags before it can still be asked for"):
            "check_parse_error_keeps_the_tags_before",
        ("`parse_all(block)`", "`TypeError` when the block is not bytes-like"):
            "check_parse_all_type_error",
        ("`parse_all(block)`", "`ValueError` when it holds more than 65535 bytes"):
            "check_parse_all_value_error",
        ("`parse_all(block)`", "`ParseError` when an element runs past the block's end, with the "
                               "tags before it in `records`"):
            "check_parse_all_error_records",
        ("`size(tag)`, `data(tag)`", "`TypeError` when the tag is not an int (`True` is not one)"):
            "check_tag_type_error",
        ("`size(tag)`, `data(tag)`", "`ValueError` when it is outside 0..65535"):
            "check_tag_value_error",
        ("`size(tag)`, `data(tag)`", "`TagError` when this thread's records hold no value for it"):
            "check_tag_without_value",
        ("`size(tag)`, `data(tag)`", "`TagError` when this thread's id has no parser"):
            "check_thread_without_parser",
        ("`release()`", "`TagError` when this thread's id has no parser"):
            "check_thread_without_parser",
        ("`version()`, `version_info()`, `version_word()`", "nothing, on a `Library`"):
            "check_versions_raise_nothing",
        ("the module's functions but `load()`",
         "what `Library()` raises, until one of them has loaded the library"):
            "check_module_functions_load_first",
    }
    ITEMS = {
        "`ParseError` and `TagError` are `BrindlexError`s; `ParseError` is also a `ValueError`, "
        "and `TagError` a `LookupError`.":
            "check_class_tree",
        "A `BrindlexError`'s `function` names the library function that failed.":
            "check_function_names",
        "A `ParseError`'s `offset` is where the element that runs past the end starts, and its "
        "message says so; `offset` is `None` only when every element lies inside the block, so "
        "that the library can only have run out of memory.":
            "check_parse_error_offsets",
        "A `ParseError` from `parse()` has `records` `None`.":
            "check_parse_leaves_records_none",
    }

    def test_every_sentence_has_a_check(self):
        paragraph, clauses, items = readme_account()
        self.assertEqual([paragraph], list(self.PARAGRAPH))
        self.assertEqual(sorted(clauses), sorted(self.CLAUSES))
        self.assertEqual(items, list(self.ITEMS))

    def test_every_check_holds(self):
        for table in (self.PARAGRAPH, self.CLAUSES, self.ITEMS):
            for words, check in table.items():
                with self.subTest(words):
                    getattr(self, check)()

    # The checks themselves.

    def check_argument_errors_leave_the_records(self):
        self.library.parse(TWO_BYTES_AND_END)
        calls = [
            (TypeError, lambda: self.library.parse(2)),
            (TypeError, lambda: self.library.parse_all("\x01\x00")),
            (ValueError, lambda: self.library.parse(bytes(0x10000))),
            (ValueError, lambda: self.library.parse_all(bytes(0x10000))),
            (TypeError, lambda: self.library.size("1")),
            (ValueError, lambda: self.library.data(-1)),
        ]
        for error, call in calls:
            self.assertRaises(error, call)
        self.assertEqual(self.library.data(1), b"\xaa\xbb")

    def check_unloadable_library(self):
        for load in (brindlex.Library, brindlex.load):
            with self.assertRaises(OSError):
                load(MISSING_LIBRARY)

    def check_other_major_version(self):
        for word in (0x00090000, 0x02000000):
            with mock.patch.object(brindlex.Library, "version_word", return_value=word):
                for load in (brindlex.Library, brindlex.load):
                    with self.assertRaises(brindlex.BrindlexError) as raised:
                        load(LIBRARY_PATH)
                    self.assertEqual(raised.exception.function, "VyrbrindlexVer")

    def _each_parse(self, name):
        return [getattr(self.library, name), getattr(brindlex, name)]

    def _assert_blocks_raise(self, name, error, blocks):
        for parse in self._each_parse(name):
            for block in blocks:
                self.assertRaises(error, parse, block)
            parse(bytes([0x01, 0x00]) * (0xFFFF // 2) + b"\xff")  # 65535 bytes are taken

    def check_parse_type_error(self):
        self._assert_blocks_raise("parse", TypeError, NOT_BYTES_LIKE)

    def check_parse_value_error(self):
        self._assert_blocks_raise("parse", ValueError, [bytes(0x10000)])

    def check_parse_all_type_error(self):
        self._assert_blocks_raise("parse_all", TypeError, NOT_BYTES_LIKE)

    def check_parse_all_value_error(self):
        self._assert_blocks_raise("parse_all", ValueError, [bytes(0x10000)])

    def check_parse_error_keeps_the_tags_before(self):
        for parse in self._each_parse("parse"):
            self.assertRaises(brindlex.ParseError, parse, CUT_SHORT)
            self.assertEqual(brindlex.data(1), b"\xaa")

    def check_parse_all_error_records(self):
        for parse_all in self._each_parse("parse_all"):
            with self.assertRaises(brindlex.ParseError) as raised:
                parse_all(CUT_SHORT)
            self.assertEqual(raised.exception.records, {1: b"\xaa"})

    def _each_query(self):
        return [self.library.size, self.library.data, brindlex.size, brindlex.data]

    def check_tag_type_error(self):
        self.library.parse(TWO_BYTES_AND_END)
        for query in self._each_query():
            for tag in ("1", 1.0, True, False, None):
                self.assertRaises(TypeError, query, tag)

    def check_tag_value_error(self):
        self.library.parse(TWO_BYTES_AND_END)
        for query in self._each_query():
            for tag in (-1, 0x10000):
                self.assertRaises(ValueError, query, tag)

    def check_tag_without_value(self):
        self.library.parse(TWO_BYTES_AND_END)
        for query in self._each_query():
            for tag in (0, 2, 254, 256, 0xFFFF):
                self.assertRaises(brindlex.TagError, query, tag)
        # Tag 255's value is there only when the parse met the end tag.
        self.library.parse(NO_END_TAG)
        for data in (self.library.data, brindlex.data):
            self.assertRaises(brindlex.TagError, data, brindlex.END_TAG)

    def check_thread_without_parser(self):
        program = (
            "import brindlex\n"
            "for call, argument in ((brindlex.size, 1), (brindlex.size, 255),\n"
            "                       (brindlex.data, 1), (brindlex.release, None)):\n"
            "    try:\n"
            "        call() if argument is None else call(argument)\n"
            "    except brindlex.TagError as error:\n"
            "        print(call.__name__, error.function)\n"
        )
        self.assertEqual(run_fresh(program),
                         "size VyrGetTagDataSize\nsize VyrGetTagDataSize\n"
                         "data VyrGetTagDataSize\nrelease VyrReleaseTagData\n")

    def check_versions_raise_nothing(self):
        self.assertIsInstance(self.library.version(), str)
        self.assertEqual(len(self.library.version_info()), 4)
        self.assertIsInstance(self.library.version_word(), int)

    def check_module_functions_load_first(self):
        program = (
            "import sys, brindlex\n"
            "calls = [('parse', (b'',)), ('parse_all', (b'',)), ('size', (1,)), ('data', (1,)),\n"
            "         ('release', ()), ('version', ()), ('version_info', ()),\n"
            "         ('version_word', ())]\n"
            "for name, arguments in calls:\n"
            "    try:\n"
            "        getattr(brindlex, name)(*arguments)\n"
            "    except OSError:\n"
            "        print(name, 'OSError')\n"
            "brindlex.load(sys.argv[1])\n"
            "brindlex.parse(b'')\n"
            "print(brindlex.parse_all(b''), brindlex.size(255), brindlex.version_word() >> 24)\n"
        )
        names = ["parse", "parse_all", "size", "data", "release", "version", "version_info",
                 "version_word"]
        environment = dict(os.environ, BRINDLEX_LIBRARY=MISSING_LIBRARY)
        completed = subprocess.run([sys.executable, "-c", program, LIBRARY_PATH],
                                   capture_output=True, text=True, timeout=60, env=environment)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stdout,
                         "".join("%s OSError\n" % name for name in names) + "{} 0 1\n")

    def check_class_tree(self):
        for error, bases in ((brindlex.ParseError, (brindlex.BrindlexError, ValueError)),
                             (brindlex.TagError, (brindlex.BrindlexError, LookupError))):
            for base in bases:
                self.assertTrue(issubclass(error, base), (error, base))
        self.assertTrue(issubclass(brindlex.BrindlexError, Exception))

    def check_function_names(self):
        raised = []
        for call in (lambda: self.library.parse(CUT_SHORT), lambda: self.library.size(9),
                     lambda: self.library.data(9)):
            try:
                call()
            except brindlex.BrindlexError as error:
                raised.append(error.function)
        self.library.parse(NO_END_TAG)
        try:
            self.library.data(brindlex.END_TAG)
        except brindlex.TagError as error:
            raised.append(error.function)
        self.assertEqual(raised, ["VyrTagParse", "VyrGetTagDataSize", "VyrGetTagDataSize",
                                  "VyrGetTagData"])
        # release() and the version check are in check_thread_without_parser
        # and check_other_major_version; all are the library's own names.
        for name in raised + ["VyrReleaseTagData", "VyrbrindlexVer"]:
            self.assertTrue(hasattr(self.library._dll, name), name)

    def check_parse_error_offsets(self):
        cases = [
            # (block, offset, what the message says after the offset)
            (CUT_SHORT, 3, "tag 2 declares a value of 5 bytes, but only 1 byte is left"),
            (bytes([0x02, 0x03, 0x01]), 0,
             "tag 2 declares a value of 3 bytes, but only 1 byte is left"),
            (bytes([0x02, 0x03]), 0, "tag 2 declares a value of 3 bytes, but only 0 bytes are left"),
            (bytes([0x01, 0x01, 0xAA, 0x07]), 3, "tag 7's length byte lies past the block's end"),
            (bytes([0x06, 0x01, 0x61, 0x06, 0x01, 0x62, 0x06, 0x09, 0x63]), 6,
             "tag 6 declares a value of 9 bytes, but only 1 byte is left"),
            (bytes([0x05, 0xFF]) + bytes(255) + bytes([0x09, 0x02, 0x00]), 257,
             "tag 9 declares a value of 2 bytes, but only 1 byte is left"),
        ]
        for block, offset, detail in cases:
            for parse in (self.library.parse, self.library.parse_all):
                with self.assertRaises(brindlex.ParseError) as raised:
                    parse(block)
                self.assertEqual(raised.exception.offset, offset, block.hex())
                self.assertEqual(str(raised.exception),
                                 "the tag block is cut short at offset %d: %s" % (offset, detail))
        # A library that fails a block whose every element lies inside it
        # (as when memory runs out): no offset to give.
        failing = brindlex.Library(LIBRARY_PATH)
        failing._functions["VyrTagParse"] = lambda block, length: brindlex.FAILURE
        for block in (TWO_BYTES_AND_END, NO_END_TAG, b""):
            with self.assertRaises(brindlex.ParseError) as raised:
                failing.parse(block)
            self.assertIsNone(raised.exception.offset)
            self.assertNotIn("offset", str(raised.exception))

    def check_parse_leaves_records_none(self):
        for parse in self._each_parse("parse"):
            with self.assertRaises(brindlex.ParseError) as raised:
                parse(CUT_SHORT)
            self.assertIsNone(raised.exception.records)


if __name__ == "__main__":
    unittest.main()
