"""brindlex for Python: parses tag blocks through the shared library, with
ctypes and nothing else from outside the standard library.

    >>> import brindlex
    >>> brindlex.parse(bytes([0x01, 0x02, 0xAA, 0xBB, 0xFF]))
    >>> brindlex.size(1)
    2
    >>> brindlex.data(1)
    b'\\xaa\\xbb'
    >>> brindlex.release()

The module-level functions use a library loaded on first use from, in this
order: the path given to load(), the BRINDLEX_LIBRARY environment variable,
or the library's usual name (libbrindlex.so.1, brindlex.dll), which the
system's loader looks up. Library(path) loads one explicitly.

The library keeps its records per operating-system thread, and every Python
thread is one: a thread sees only what it parsed itself, and a thread that
never parsed gets BrindlexError from size(), data() and release(). A
finished thread's records stay in the library until a thread that the
system gives the same id parses again or releases them, so a thread that
parses should release() before it ends.

Every failure the library reports raises BrindlexError (ParseError for a
block it could not read to the end, TagError for a tag it holds no value
for); arguments that cannot cross its interface raise ValueError or
TypeError before it is called.
"""

import ctypes
import os
import sys
import threading

__all__ = [
    "BrindlexError",
    "Library",
    "ParseError",
    "TagError",
    "data",
    "load",
    "parse",
    "release",
    "size",
    "version",
]

SUCCESS = 0
FAILURE = -0x80000000
END_TAG = 255
MAX_BLOCK = 0xFFFF
MAX_TAG = 0xFFFF
# The interface this module is written for; another major version may have
# other functions.
ABI_MAJOR = 1

ENVIRONMENT_VARIABLE = "BRINDLEX_LIBRARY"


class BrindlexError(Exception):
    """A library function answered failure."""

    def __init__(self, message, function):
        super().__init__(message)
        self.function = function


class ParseError(BrindlexError, ValueError):
    """The block ran out in the middle of an element. The tags read before
    it stay queryable."""


class TagError(BrindlexError, LookupError):
    """This thread's records hold no value for the tag (or the thread never
    parsed)."""


def default_name():
    """The name the system's loader knows the library by."""
    if sys.platform == "win32":
        return "brindlex.dll"
    if sys.platform == "darwin":
        return "libbrindlex.%d.dylib" % ABI_MAJOR
    return "libbrindlex.so.%d" % ABI_MAJOR


def _tag_number(tag):
    if isinstance(tag, bool) or not isinstance(tag, int):
        raise TypeError("a tag number is an int, not %s" % type(tag).__name__)
    if not 0 <= tag <= MAX_TAG:
        raise ValueError("tag %d is outside 0..%d" % (tag, MAX_TAG))
    return ctypes.c_uint16(tag)


class Library:
    """One loaded copy of the shared library."""

    def __init__(self, path=None):
        """Loads the library from path, else from $BRINDLEX_LIBRARY, else by
        its usual name. Raises OSError when it cannot be loaded and
        BrindlexError when it has another major version."""
        self.path = path or os.environ.get(ENVIRONMENT_VARIABLE) or default_name()
        # cdecl on every platform: CDLL, not WinDLL.
        self._dll = ctypes.CDLL(self.path)
        u16p = ctypes.POINTER(ctypes.c_uint16)
        u8p = ctypes.POINTER(ctypes.c_uint8)
        self._functions = {}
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
        if self.version_info[0] != ABI_MAJOR:
            raise BrindlexError(
                "%s is version %s; this module needs %d.x"
                % (self.path, self.version, ABI_MAJOR),
                "VyrbrindlexVer",
            )

    @property
    def version_word(self):
        """The library's version word, one byte per component."""
        return self._functions["VyrbrindlexVer"]()

    @property
    def version_info(self):
        """The library's version as a tuple: (1, 0, 5, 2)."""
        word = self.version_word
        return (word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF)

    @property
    def version(self):
        """The library's version as text: '1.0.5.2'."""
        return ".".join(str(part) for part in self.version_info)

    def parse(self, block):
        """Replaces this thread's records with those of block (bytes-like,
        at most 65535 bytes). Raises ParseError when an element runs past
        the block's end; the tags before it can still be asked for."""
        block = bytes(block)
        if len(block) > MAX_BLOCK:
            raise ValueError("a tag block holds at most %d bytes, not %d" % (MAX_BLOCK, len(block)))
        buffer = (ctypes.c_uint8 * max(len(block), 1)).from_buffer_copy(block or b"\0")
        length = ctypes.c_uint16(len(block))
        if self._functions["VyrTagParse"](buffer, ctypes.byref(length)) != SUCCESS:
            raise ParseError("the tag block is cut short", "VyrTagParse")

    def size(self, tag):
        """The number of bytes of tag's value. Tag 255 answers 0 on a thread
        that has parsed. Raises TagError when there is no such tag."""
        number = _tag_number(tag)
        result = ctypes.c_uint16(0)
        if self._functions["VyrGetTagDataSize"](ctypes.byref(number), ctypes.byref(result)) != SUCCESS:
            raise TagError("no value for tag %d on this thread" % tag, "VyrGetTagDataSize")
        return result.value

    def data(self, tag):
        """tag's value bytes. Tag 255 gives b'' only when the last parse met
        the end tag. Raises TagError when there is no such tag."""
        length = self.size(tag)
        number = _tag_number(tag)
        buffer = (ctypes.c_uint8 * max(length, 1))()
        capacity = ctypes.c_uint16(length)
        if self._functions["VyrGetTagData"](ctypes.byref(number), buffer, ctypes.byref(capacity)) != SUCCESS:
            raise TagError("no value for tag %d on this thread" % tag, "VyrGetTagData")
        return bytes(buffer[:length])

    def release(self):
        """Discards this thread's records. Raises BrindlexError on a thread
        that never parsed."""
        if self._functions["VyrReleaseTagData"]() != SUCCESS:
            raise BrindlexError("this thread never parsed", "VyrReleaseTagData")


_default = None
_default_lock = threading.Lock()


def load(path=None):
    """Loads the library the module-level functions use, replacing an
    earlier one, and returns it."""
    global _default
    library = Library(path)
    with _default_lock:
        _default = library
    return library


def _library():
    global _default
    with _default_lock:
        if _default is None:
            _default = Library()
        return _default


def parse(block):
    """Library.parse with the module's library."""
    _library().parse(block)


def size(tag):
    """Library.size with the module's library."""
    return _library().size(tag)


def data(tag):
    """Library.data with the module's library."""
    return _library().data(tag)


def release():
    """Library.release with the module's library."""
    _library().release()


def version():
    """The module's library's version as text: '1.0.5.2'."""
    return _library().version
