/* A host built the way Visual C++ builds one, compiled as C and as C++
 * against the packaged header with BRINDLEX_SHARED and linked against the
 * packaged import library: it calls each of the five functions, directly and
 * through the header's pointer types, and checks every answer. It has no C
 * runtime: its own entry point, and the three kernel32 functions it needs,
 * declared here. Prints one line and exits 0 when every check holds;
 * otherwise names the first that failed and exits 1. */
#include "brindlex.h"

#ifdef __cplusplus
extern "C" {
#endif
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *buffer, unsigned long size,
                                              unsigned long *written, void *overlapped);
#ifdef __cplusplus
}
#endif

#define STD_OUTPUT_HANDLE ((unsigned long)-11)

static void Print(const char *text) {
  unsigned long length = 0;
  unsigned long written = 0;
  while (text[length] != '\0') ++length;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, 0);
}

static const char *firstFailure = 0;

static void Check(int holds, const char *what) {
  if (!holds && firstFailure == 0) firstFailure = what;
}

#ifdef __cplusplus
extern "C"
#endif
void __cdecl HostEntry(void) {
  /* Tag 1 of two bytes, tag 7 empty, then the end tag. */
  const uint8_t block[] = {0x01, 0x02, 0xAA, 0xBB, 0x07, 0x00, 0xFF};
  const uint16_t length = sizeof block;
  const uint16_t one = 1;
  const uint16_t seven = 7;
  const uint16_t absent = 2;
  const uint16_t small = 1;
  const uint16_t enough = 2;
  uint16_t size = 0x7777;
  uint8_t value[3] = {0xEE, 0xEE, 0xEE};

  VyrTagParseFn parse = &VyrTagParse;
  VyrGetTagDataSizeFn sizeOf = &VyrGetTagDataSize;
  VyrGetTagDataFn data = &VyrGetTagData;
  VyrReleaseTagDataFn release = &VyrReleaseTagData;
  VyrbrindlexVerFn version = &VyrbrindlexVer;

  Check(VyrbrindlexVer() == BRINDLEX_VERSION_WORD, "VyrbrindlexVer is the header's version");
  Check(version() == BRINDLEX_VERSION_WORD, "VyrbrindlexVer through its pointer type");

  Check(VyrTagParse(block, &length) == BRINDLEX_SUCCESS, "VyrTagParse of a whole block");
  Check(VyrGetTagDataSize(&one, &size) == BRINDLEX_SUCCESS && size == 2, "size of tag 1");
  Check(sizeOf(&seven, &size) == BRINDLEX_SUCCESS && size == 0, "size of tag 7, by pointer");
  size = 0x7777;
  Check(VyrGetTagDataSize(&absent, &size) == BRINDLEX_FAILURE && size == 0x7777,
        "size of a tag the block lacks");
  Check(VyrGetTagData(&one, value, &small) == BRINDLEX_FAILURE && value[0] == 0xEE,
        "tag 1 into a buffer too small");
  Check(data(&one, value, &enough) == BRINDLEX_SUCCESS && value[0] == 0xAA &&
            value[1] == 0xBB && value[2] == 0xEE,
        "tag 1's bytes, by pointer");
  Check(VyrReleaseTagData() == BRINDLEX_SUCCESS, "VyrReleaseTagData after a parse");
  Check(VyrGetTagDataSize(&one, &size) == BRINDLEX_FAILURE, "size of tag 1 once released");

  Check(parse(block, &length) == BRINDLEX_SUCCESS, "VyrTagParse by pointer");
  Check(release() == BRINDLEX_SUCCESS, "VyrReleaseTagData by pointer");

  if (firstFailure != 0) {
    Print("failed: ");
    Print(firstFailure);
    Print("\n");
    ExitProcess(1);
  }
  Print("the five functions answered as expected\n");
  ExitProcess(0);
}
