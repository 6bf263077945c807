/* The control for the process-exit test: a DLL with the five exports and
 * no runtime at all. Its parse does the heap work a parse must (a buffer
 * obtained, filled and given back per element) and keeps nothing; the
 * queries answer without looking at anything. Whatever Wine itself does
 * when a process with such a DLL ends is what the real DLL is measured
 * against. */
#include <windows.h>

#include <stdint.h>

#define CONTROL_API __declspec(dllexport)

BOOL WINAPI ControlEntry(HINSTANCE module, DWORD reason, LPVOID reserved) {
  (void)module;
  (void)reason;
  (void)reserved;
  return TRUE;
}

CONTROL_API int32_t __cdecl VyrTagParse(const uint8_t *block, const uint16_t *blockSize) {
  uint32_t offset = 0;
  while (offset + 2 <= *blockSize) {
    const uint32_t length = block[offset + 1];
    uint8_t *copy = (uint8_t *)HeapAlloc(GetProcessHeap(), 0, length + 1);
    uint32_t i;
    if (copy == NULL) return (int32_t)0x80000000u;
    for (i = 0; i < length && offset + 2 + i < *blockSize; ++i) copy[i] = block[offset + 2 + i];
    HeapFree(GetProcessHeap(), 0, copy);
    offset += 2 + length;
  }
  return 0;
}

CONTROL_API int32_t __cdecl VyrGetTagDataSize(const uint16_t *tag, uint16_t *size) {
  (void)tag;
  *size = 40;
  return 0;
}

CONTROL_API int32_t __cdecl VyrGetTagData(const uint16_t *tag, uint8_t *buffer,
                                          const uint16_t *capacity) {
  (void)tag;
  (void)buffer;
  (void)capacity;
  return 0;
}

CONTROL_API int32_t __cdecl VyrReleaseTagData(void) { return 0; }

CONTROL_API uint32_t __cdecl VyrbrindlexVer(void) { return 0; }
