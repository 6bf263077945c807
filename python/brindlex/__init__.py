"""brindlex for Python: parses tag blocks through the shared library, with
ctypes and nothing else from outside the standard library.

    >>> import brindlex
    >>> brindlex.parse_all(bytes([0x01, 0x02, 0xAA, 0xBB, 0x02, 0x00, 0xFF]))
    {1: b'\\xaa\\xbb', 2: b''}
    >>> brindlex.parse(bytes([0x01, 0x02, 0xAA, 0xBB, 0xFF]))
    >>> brindlex.size(1)
    2
    >>> brindlex.data(1)
    b'\\xaa\\xbb'
    >>> brindlex.release()

The module-level parse, parse_all, size, data, release, version,
version_info and version_word are Library's methods of the same names, on
a library loaded on first use from, in this order: the path given to
load(), the BRINDLEX_LIBRARY environment variable, or the library's usual
name (libbrindlex.so.1, brindlex.dll), which the system's loader looks up.
Library(path) loads one explicitly.

The library keeps its records per operating-system thread, and every Python
thread is one: a thread sees only what it parsed itself, and a thread
whose id has no parser (no thread with that id has parsed) gets TagError
from size(), data() and release(). A
finished thread's records stay in the library until a thread that the
system gives the same id parses again or releases them, so a thread that
parses should release() before it ends. parse_all() parses, reads every tag
and releases in one call on the calling thread, so it is the call to use
from thread pools and executors, whose tasks do not choose their thread.

Every failure the library reports raises BrindlexError (ParseError for a
block it could not read to the end, with the offset of the element that
runs past the end; TagError for a tag it holds no value for, or a thread
whose id has no parser); arguments that cannot cross its interface raise
ValueError or TypeError before it is called.
"""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Callable, Optional, Union

try:
    from ._version import __version__
except ImportError:  # run from the source tree: only the build writes _version.py
    __version__ = "0+unknown"

__all__ = [
    "BrindlexError",
    "BytesLike",
    "Library",
    "ParseError",
    "TagError",
    "data",
    "load",
    "parse",
    "parse_all",
    "release",
    "size",
    "version",
    "version_info",
    "version_word",
]

if sys.version_info >= (3, 12):
    from collections.abc import Buffer as BytesLike
else:
    # Any object with the buffer protocol is accepted; these are the ones a
    # type checker of these versions can name.
    BytesLike = Union[bytes, bytearray, memoryview]

SUCCESS = 0
FAILURE = -0x80000000
END_TAG = 255
MAX_BLOCK = 0xFFFF
MAX_TAG = 0xFFFF
# The tags a block can give a value: one byte on the wire, 255 ends it.
VALUE_TAGS = range(END_TAG)
# The interface this module is written for; another major version may have
# other functions.
ABI_MAJOR = 1

ENVIRONMENT_VARIABLE = "BRINDLEX_LIBRARY"


class BrindlexError(Exception):
    """A library function answered failure."""

    def __init__(self, message: str, function: str) -> None:
        super().__init__(message)
        self.function = function


class ParseError(BrindlexError, ValueError):
    """The block ran out in the middle of an element, which starts at
    offset (None when every element lies inside the block, so that the
    library failed for want of memory). After parse() the tags read before
    it stay queryable; after parse_all() they are in records."""

    def __init__(self, message: str, function: str,
                 records: Optional[dict[int, bytes]] = None,
                 offset: Optional[int] = None) -> None:
        super().__init__(message, function)
        self.records = records
        self.offset = offset


class TagError(BrindlexError, LookupError):
    """This thread's records hold no value for the tag, or this thread's id
    has no parser (no thread with that id has parsed)."""


def default_name() -> str:
    """The name the system's loader knows the library by."""
    if sys.platform == "win32":
        return "brindlex.dll"
    if sys.platform == "darwin":
        return "libbrindlex.%d.dylib" % ABI_MAJOR
    return "libbrindlex.so.%d" % ABI_MAJOR


def _tag_number(tag: int) -> ctypes.c_uint16:
    if isinstance(tag, bool) or not isinstance(tag, int):
        raise TypeError("a tag number is an int, not %s" % type(tag).__name__)
    if not 0 <= tag <= MAX_TAG:
        raise ValueError("tag %d is outside 0..%d" % (tag, MAX_TAG))
    return ctypes.c_uint16(tag)


def _bytes(count: int) -> str:
    return "%d byte%s" % (count, "" if count == 1 else "s")


def _cut_short_element(block: bytes) -> Optional[tuple[int, str]]:
    """Where the element that runs past the block's end starts, and what of
    it runs past: the layout the library reads (a one-byte tag number, a
    one-byte length, the value), walked only once a parse has failed. None
    when every element lies inside the block."""
    offset = 0
    while offset < len(block):
        tag = block[offset]
        if tag == END_TAG:
            return None
        left = len(block) - offset - 2  # after the tag number and the length
        if left < 0:
            return offset, "tag %d's length byte lies past the block's end" % tag
        length = block[offset + 1]
        if length > left:
            return offset, ("tag %d declares a value of %s, but only %s %s left"
                            % (tag, _bytes(length), _bytes(left), "is" if left == 1 else "are"))
        offset += 2 + length
    return None


def _parse_error(block: bytes) -> ParseError:
    element = _cut_short_element(block)
    if element is None:
        return ParseError("the library could not parse the tag block, though every element lies "
                          "inside it", "VyrTagParse")
    offset, detail = element
    return ParseError("the tag block is cut short at offset %d: %s" % (offset, detail),
                      "VyrTagParse", offset=offset)


def _block_bytes(block: BytesLike) -> bytes:
    # memoryview takes exactly the objects with the buffer protocol; bytes()
    # would also take an int (that many zero bytes) or a list of ints.
    try:
        view = memoryview(block)
    except TypeError:
        raise TypeError("a tag block is bytes-like (bytes, bytearray, memoryview...), not %s"
                        % type(block).__name__) from None
    with view:
        copy = view.tobytes()
    if len(copy) > MAX_BLOCK:
        raise ValueError("a tag block holds at most %d bytes, not %d" % (MAX_BLOCK, len(copy)))
    return copy


class Library:
    """One loaded copy of the shared library."""

    def __init__(self, path: Optional[str] = None) -> None:
        """Loads the library from path, else from $BRINDLEX_LIBRARY, else by
        its usual name. Raises OSError when it cannot be loaded and
        BrindlexError when it has another major version."""
        self.path: str = path or os.environ.get(ENVIRONMENT_VARIABLE) or default_name()
        # cdecl on every platform: CDLL, not WinDLL.
        self._dll = ctypes.CDLL(self.path)
        u16p = ctypes.POINTER(ctypes.c_uint16)
        u8p = ctypes.POINTER(ctypes.c_uint8)
        self._functions: dict[str, Callable[..., int]] = {}
        for name, restype, argtypes in (
            ("VyrTagParse", ctypes.c_int32, [u8p, u16p]),
            ("VyrGetTagDataSize", ctypes.c_int32, [u16p, u16p]),
            ("VyrGetTagData", ctypes.c_int32, [u16p, u8p, u16p]),
            ("VyrReleaseTagData", ctypes.c_int32, []),
            ("VyrbrindlexVer", ctypes.c_uint32, []),
        ):
            function = getattr(self._dll, name)
            function.restype = restype
            function.argtypes = argtypes
            self._functions[name] = function
        if self.version_info()[0] != ABI_MAJOR:
            raise BrindlexError(
                "%s is version %s; this module needs %d.x"
                % (self.path, self.version(), ABI_MAJOR),
                "VyrbrindlexVer",
            )

    def version_word(self) -> int:
        """The library's version word, one byte per component."""
        return self._functions["VyrbrindlexVer"]()

    def version_info(self) -> tuple[int, int, int, int]:
        """The library's version as a tuple: (1, 0, 5, 2)."""
        word = self.version_word()
        return (word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF)

    def version(self) -> str:
        """The library's version as text: '1.0.5.2'."""
        return ".".join(str(part) for part in self.version_info())

    def parse(self, block: BytesLike) -> None:
        """Replaces this thread's records with those of block (bytes-like,
        at most 65535 bytes). Raises TypeError for anything that is not
        bytes-like, ValueError when it is longer, and ParseError when an
        element runs past the block's end; the tags before it can still be
        asked for."""
        self._parse(_block_bytes(block))

    def parse_all(self, block: BytesLike) -> dict[int, bytes]:
        """Parses block, reads the value of every tag it gives (0..254; the
        end tag has none) and releases, all on the calling thread, so that
        the answer is this block's whichever thread runs the call. Takes
        the same blocks as parse() and leaves this thread with no records,
        whatever it held before. Raises ParseError, with the tags before
        the fault in its records, when an element runs past the block's
        end."""
        copy = _block_bytes(block)
        try:
            try:
                self._parse(copy)
            except ParseError as error:
                error.records = self._read_all()
                raise
            return self._read_all()
        finally:
            self.release()

    def size(self, tag: int) -> int:
        """The number of bytes of tag's value. Tag 255 answers 0 on a thread
        that has parsed. Raises TypeError or ValueError for a tag that is not
        an int in 0..65535, and TagError when this thread's records hold no
        value for it or this thread's id has no parser."""
        size = self._size(_tag_number(tag))
        if size is None:
            raise TagError("no value for tag %d on this thread" % tag, "VyrGetTagDataSize")
        return size

    def data(self, tag: int) -> bytes:
        """tag's value bytes. Tag 255 gives b'' only when the last parse met
        the end tag. Raises what size() raises, and TagError for tag 255 when
        the last parse did not meet the end tag."""
        length = self.size(tag)
        value = self._data(_tag_number(tag), length)
        if value is None:
            raise TagError("no value for tag %d on this thread" % tag, "VyrGetTagData")
        return value

    def release(self) -> None:
        """Discards this thread's records. Raises TagError when this
        thread's id has no parser."""
        if self._functions["VyrReleaseTagData"]() != SUCCESS:
            raise TagError("no records to release on this thread: no thread with its id has "
                           "parsed", "VyrReleaseTagData")

    def _parse(self, block: bytes) -> None:
        buffer = (ctypes.c_uint8 * max(len(block), 1)).from_buffer_copy(block or b"\0")
        length = ctypes.c_uint16(len(block))
        if self._functions["VyrTagParse"](buffer, ctypes.byref(length)) != SUCCESS:
            raise _parse_error(block)

    def _size(self, number: ctypes.c_uint16) -> Optional[int]:
        result = ctypes.c_uint16(0)
        if self._functions["VyrGetTagDataSize"](ctypes.byref(number), ctypes.byref(result)) != SUCCESS:
            return None
        return result.value

    def _data(self, number: ctypes.c_uint16, length: int) -> Optional[bytes]:
        buffer = (ctypes.c_uint8 * max(length, 1))()
        capacity = ctypes.c_uint16(length)
        if self._functions["VyrGetTagData"](ctypes.byref(number), buffer, ctypes.byref(capacity)) != SUCCESS:
            return None
        return bytes(buffer[:length])

    def _read_all(self) -> dict[int, bytes]:
        records = {}
        for tag in VALUE_TAGS:
            number = ctypes.c_uint16(tag)
            length = self._size(number)
            if length is None:
                continue
            value = self._data(number, length)
            if value is not None:
                records[tag] = value
        return records


_default: Optional[Library] = None
_default_lock = threading.Lock()


def load(path: Optional[str] = None) -> Library:
    """Loads the library the module-level functions use, replacing an
    earlier one, and returns it."""
    global _default
    library = Library(path)
    with _default_lock:
        _default = library
    return library


def _library() -> Library:
    global _default
    with _default_lock:
        if _default is None:
            _default = Library()
        return _default


def parse(block: BytesLike) -> None:
    """Library.parse with the module's library."""
    _library().parse(block)


def parse_all(block: BytesLike) -> dict[int, bytes]:
    """Library.parse_all with the module's library."""
    return _library().parse_all(block)


def size(tag: int) -> int:
    """Library.size with the module's library."""
    return _library().size(tag)


def data(tag: int) -> bytes:
    """Library.data with the module's library."""
    return _library().data(tag)


def release() -> None:
    """Library.release with the module's library."""
    _library().release()


def version() -> str:
    """Library.version with the module's library: '1.0.5.2'."""
    return _library().version()


def version_info() -> tuple[int, int, int, int]:
    """Library.version_info with the module's library: (1, 0, 5, 2)."""
    return _library().version_info()


def version_word() -> int:
    """Library.version_word with the module's library."""
    return _library().version_word()
