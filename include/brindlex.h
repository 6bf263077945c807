/*
 * brindlex: monitor-profile tag block parser.
 *
 * The tag block. A block is a byte string of at most 65535 bytes holding
 * elements read one after the other from offset 0:
 *
 *     +-----------+-----------+---------------------+
 *     | tag (1 B) | len (1 B) | len value bytes ... |
 *     +-----------+-----------+---------------------+
 *
 * - tag: 0 to 254; 255 is the end tag.
 * - len: the number of value bytes that follow, 0 to 255.
 * - value: opaque to the library, which never interprets it.
 * The end tag stands alone (no length, no value) and ends the block;
 * whatever follows it is ignored. A block may also end without it, provided
 * the last value ends exactly at the block's last byte. A tag that occurs
 * twice keeps the later value. An element whose length or value runs past
 * the block's end fails the parse; the tags read before it stay queryable.
 * Example, in hexadecimal: 01 02 AA BB 02 00 FF holds tag 1 with the value
 * AA BB, tag 2 with an empty value, and the end tag.
 *
 * The library keeps one parser per calling thread, keyed by the operating
 * system's thread id. Threads that run at the same time never see each
 * other's records. A thread's parser is not removed when the thread ends,
 * and the system hands its id to later threads: such a thread finds the
 * earlier thread's parser, with its records, until it parses or releases.
 * So a thread that is done with its records should call VyrReleaseTagData
 * before it ends; a released parser keeps under 256 bytes. Below, "this
 * thread parsed" means that its id has a parser: it parsed, or an earlier
 * thread with the same id did.
 *
 * Every function that returns a result code returns BRINDLEX_SUCCESS or
 * BRINDLEX_FAILURE and nothing else, writes no output on failure and never
 * lets an exception or a crash out, whatever the block holds and whether or
 * not memory runs out. The functions are not async-signal-safe: do not call
 * them from a signal handler.
 *
 * A host's life:
 * - Process exit (returning from main, exit(), ExitProcess) may happen
 *   while other threads are inside any of the functions: nothing is freed
 *   then, and those threads go on getting right answers until the process
 *   ends. On Linux one case is left out: a library opened with dlopen
 *   before main began (from the constructor of another library), whose
 *   first 16 parsers were all made before main or during the exit. Its
 *   exit frees every parser, as an unload does, so no other thread may be
 *   inside a function then or call one afterwards; one of those 16 made by
 *   a thread's first VyrTagParse after main began, before the exit, is
 *   enough to keep it out of that case.
 * - fork(): the child starts with no parsers at all; its thread has never
 *   parsed there. What the parent's threads parsed stays in the parent,
 *   and stays untouched in the child, and in a child's child, until it
 *   exits.
 * - Unloading (dlclose of the last reference, FreeLibrary) frees every
 *   parser. It must not happen while another thread is inside a function,
 *   or afterwards call one through a pointer kept from before: the code and
 *   memory are gone, and such a call can crash. On Linux a library that
 *   came with the program (it, or a library that needs it, is linked with
 *   the program) is never unloaded: dlclose leaves it, and its parsers, in
 *   place until the process ends.
 */
#ifndef BRINDLEX_H
#define BRINDLEX_H

#include <stdint.h>

#include "brindlex_version.h"

/* Calling convention: caller-pops on 32-bit Windows, the platform's own
 * elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define BRINDLEX_CALL __cdecl
#else
#define BRINDLEX_CALL
#endif

/* BRINDLEX_EXPORTS is defined while the library itself is built;
 * BRINDLEX_SHARED is defined for code that links to the shared library. */
#if defined(_WIN32)
#if defined(BRINDLEX_EXPORTS)
#define BRINDLEX_API __declspec(dllexport)
#elif defined(BRINDLEX_SHARED)
#define BRINDLEX_API __declspec(dllimport)
#else
#define BRINDLEX_API
#endif
#elif defined(BRINDLEX_EXPORTS) && defined(__GNUC__)
#define BRINDLEX_API __attribute__((visibility("default")))
#else
#define BRINDLEX_API
#endif

/* The functions never throw; C++ callers see that in their type: noexcept
 * from C++11 on (MSVC reports its language level in _MSVC_LANG), throw()
 * before. */
#if defined(__cplusplus) &&                                                    \
    (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define BRINDLEX_NOEXCEPT noexcept
#elif defined(__cplusplus)
#define BRINDLEX_NOEXCEPT throw()
#else
#define BRINDLEX_NOEXCEPT
#endif

/* BRINDLEX_CAST_(type, value): value converted to an integer type, written
 * as C++ callers' -Wold-style-cast wants it. A constant stays a constant
 * expression in both languages. */
#if defined(__cplusplus)
#define BRINDLEX_CAST_(type, value) (static_cast<type>(value))
#else
#define BRINDLEX_CAST_(type, value) ((type)(value))
#endif

/* Result codes: int constants, and int is int32_t on every platform the
 * library is built for. Without a cast, callers' -Wuseless-cast stays
 * quiet too. */
#define BRINDLEX_SUCCESS 0
#define BRINDLEX_FAILURE (-2147483647 - 1) /* 0x80000000 */

/* The version word: one byte per component, major in the high byte. Each
 * component is converted to uint32_t, so the whole is a uint32_t. */
#define BRINDLEX_VERSION_WORD                                                  \
  ((BRINDLEX_CAST_(uint32_t, BRINDLEX_VERSION_MAJOR) << 24) |                  \
   (BRINDLEX_CAST_(uint32_t, BRINDLEX_VERSION_MINOR) << 16) |                  \
   (BRINDLEX_CAST_(uint32_t, BRINDLEX_VERSION_PATCH) << 8) |                   \
   BRINDLEX_CAST_(uint32_t, BRINDLEX_VERSION_TWEAK))

/* The end tag of a block. */
#define BRINDLEX_END_TAG BRINDLEX_CAST_(uint16_t, 255)

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Copies the value of tag *tag, parsed by this thread's last VyrTagParse,
 * into buffer.
 *
 * tag      tag number to read (read, never written).
 * buffer   receives exactly the value's size in bytes; nothing else is
 *          written. May be null when the value has size 0.
 * capacity the buffer's size in bytes (read, never written). A capacity
 *          equal to the value's size is enough.
 *
 * Returns BRINDLEX_SUCCESS once the bytes are copied. Returns
 * BRINDLEX_FAILURE, leaving the buffer untouched, when this thread never
 * parsed, the tag has no record, *capacity is below the value's size, or
 * tag, capacity (or buffer, for a value of one byte or more) is null.
 * Tag 255 has a record, of size 0, only when the last parse met the end tag.
 */
BRINDLEX_API int32_t BRINDLEX_CALL VyrGetTagData(const uint16_t *tag,
                                                 uint8_t *buffer,
                                                 const uint16_t *capacity) BRINDLEX_NOEXCEPT;

/*
 * Stores in *size the number of bytes of tag *tag's value, as parsed by this
 * thread's last VyrTagParse. Ask this first to learn how large a buffer
 * VyrGetTagData needs.
 *
 * tag   tag number to ask about (read, never written).
 * size  receives the value's size; written only on success.
 *
 * Returns BRINDLEX_SUCCESS when the tag has a record. Tag 255 always
 * succeeds with size 0 on a thread that has parsed, whatever the last parse
 * met, also after VyrReleaseTagData. Returns BRINDLEX_FAILURE when size is
 * null (checked first), tag is null, this thread never parsed, or the tag
 * has no record.
 */
BRINDLEX_API int32_t BRINDLEX_CALL VyrGetTagDataSize(const uint16_t *tag,
                                                     uint16_t *size) BRINDLEX_NOEXCEPT;

/*
 * Discards this thread's records and gives back the memory they used; the
 * thread keeps its (empty) parser, under 256 bytes.
 *
 * Returns BRINDLEX_SUCCESS, or BRINDLEX_FAILURE when this thread never
 * parsed.
 */
BRINDLEX_API int32_t BRINDLEX_CALL VyrReleaseTagData(void) BRINDLEX_NOEXCEPT;

/*
 * Parses a tag block into this thread's records, replacing the records of
 * its previous parse. The previous records are discarded before anything is
 * read, so a parse that fails at its first element leaves none. The first
 * call on a thread creates the thread's parser; the library keeps no pointer
 * to the block after the call.
 *
 * block       the block's first byte; may be null when *blockSize is 0.
 * blockSize   the block's length in bytes (read, never written).
 *
 * Returns BRINDLEX_SUCCESS when the whole block was consumed or the end tag
 * was met. Returns BRINDLEX_FAILURE when an element's length or value runs
 * past the block's end, or memory runs out; the records of the elements
 * before the failing one stay queryable. Also returns BRINDLEX_FAILURE,
 * changing nothing, when blockSize is null or block is null with a nonzero
 * length.
 */
BRINDLEX_API int32_t BRINDLEX_CALL VyrTagParse(const uint8_t *block,
                                               const uint16_t *blockSize) BRINDLEX_NOEXCEPT;

/*
 * Returns the library's version word (BRINDLEX_VERSION_WORD of the build
 * that made it: 0x01000502 for 1.0.5.2). Touches no state; any thread, any
 * time.
 */
BRINDLEX_API uint32_t BRINDLEX_CALL VyrbrindlexVer(void) BRINDLEX_NOEXCEPT;

/*
 * The five functions' pointer types, calling convention included, for hosts
 * that look the functions up at run time (GetProcAddress, dlsym) instead of
 * linking them. A pointer to each function above converts to its type.
 */
typedef int32_t(BRINDLEX_CALL *VyrGetTagDataFn)(const uint16_t *tag, uint8_t *buffer,
                                                const uint16_t *capacity);
typedef int32_t(BRINDLEX_CALL *VyrGetTagDataSizeFn)(const uint16_t *tag, uint16_t *size);
typedef int32_t(BRINDLEX_CALL *VyrReleaseTagDataFn)(void);
typedef int32_t(BRINDLEX_CALL *VyrTagParseFn)(const uint8_t *block, const uint16_t *blockSize);
typedef uint32_t(BRINDLEX_CALL *VyrbrindlexVerFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* BRINDLEX_H */
