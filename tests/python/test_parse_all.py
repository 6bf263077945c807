"""parse_all: every tag's value in one call that leaves the calling thread
with no records, so that pools and executors get each call's own answer."""

import concurrent.futures
import threading
import unittest

import brindlex
from fixtures import CUT_SHORT, LIBRARY_PATH, NO_END_TAG, TWO_BYTES_AND_END


def block_of(records, end=b"\xff"):
    """The block that gives records (a list of (tag, value) in order)."""
    block = bytearray()
    for tag, value in records:
        block += bytes([tag, len(value)]) + value
    return bytes(block) + end


class ParseAllTest(unittest.TestCase):
    def setUp(self):
        self.library = brindlex.Library(LIBRARY_PATH)

    def test_every_tag_of_the_block(self):
        cases = [
            ("one tag, end tag", TWO_BYTES_AND_END, {1: b"\xaa\xbb"}),
            ("one tag, no end tag", NO_END_TAG, {1: b"\xaa\xbb"}),
            ("empty block", b"", {}),
            ("only the end tag", b"\xff", {}),
            ("an empty value", block_of([(7, b"")]), {7: b""}),
            ("the lowest and highest value tags", block_of([(0, b"\x00"), (254, b"\xfe")]),
             {0: b"\x00", 254: b"\xfe"}),
            ("a repeated tag keeps the later value", block_of([(3, b"old"), (4, b"x"), (3, b"new")]),
             {3: b"new", 4: b"x"}),
            ("bytes after the end tag are ignored", block_of([(1, b"a")]) + b"\x02\x01b",
             {1: b"a"}),
            ("a 255-byte value", block_of([(9, bytes(range(255)))]), {9: bytes(range(255))}),
            ("every value tag", block_of([(tag, bytes([tag])) for tag in range(255)]),
             {tag: bytes([tag]) for tag in range(255)}),
        ]
        for name, block, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.library.parse_all(block), expected)
                self.assertEqual(brindlex.parse_all(block), expected)

    def test_leaves_the_thread_without_records(self):
        # The thread held another block's records before; parse_all replaced
        # them and released its own. Tag 255's size still answers, since the
        # thread has parsed.
        for block in (TWO_BYTES_AND_END, CUT_SHORT):
            with self.subTest(block=block.hex()):
                self.library.parse(block_of([(1, b"earlier"), (5, b"earlier")]))
                try:
                    self.library.parse_all(block)
                except brindlex.ParseError:
                    pass
                for tag in (1, 2, 5):
                    with self.assertRaises(brindlex.TagError):
                        self.library.size(tag)
                self.assertEqual(self.library.size(brindlex.END_TAG), 0)

    def test_a_cut_short_block_raises_with_the_tags_before(self):
        with self.assertRaises(brindlex.ParseError) as raised:
            self.library.parse_all(CUT_SHORT)
        self.assertEqual(raised.exception.function, "VyrTagParse")
        self.assertEqual(raised.exception.records, {1: b"\xaa"})

    def test_parse_leaves_records_out_of_its_parse_error(self):
        with self.assertRaises(brindlex.ParseError) as raised:
            self.library.parse(CUT_SHORT)
        self.assertIsNone(raised.exception.records)


class ExecutorTest(unittest.TestCase):
    def test_each_task_gets_its_own_block(self):
        # Each group of tasks as large as the pool meets at a barrier, so
        # every worker thread parses while the others do.
        workers = 8
        rounds = 40
        library = brindlex.Library(LIBRARY_PATH)
        together = threading.Barrier(workers)

        def records_for(task):
            return [(1, task.to_bytes(2, "big")), (2 + task % 200, bytes([task % 256]) * 3)]

        def task(number):
            together.wait(timeout=30)
            records = library.parse_all(block_of(records_for(number)))
            try:
                library.size(1)
            except brindlex.TagError:
                left_behind = False
            else:
                left_behind = True
            return records, left_behind

        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            tasks = workers * rounds
            answers = list(pool.map(task, range(tasks), timeout=120))
        for number, (records, left_behind) in enumerate(answers):
            self.assertEqual(records, dict(records_for(number)), "task %d" % number)
            self.assertFalse(left_behind, "task %d left records on its thread" % number)


if __name__ == "__main__":
    unittest.main()
