/* Control of the allocation seam in the fault-injection test build of the
 * library (libbrindlex_fault_injection.so). The shipped library has none of
 * this: it exports the five functions only.
 *
 * Every allocation the library makes goes through brindlex::AllocateBytes,
 * so counting its calls numbers the library's allocations 1, 2, 3... from
 * the last BrindlexFaultArm. Plain C, so that a C host can dlsym() it. */
#ifndef BRINDLEX_MEMORY_FAULT_INJECTION_H
#define BRINDLEX_MEMORY_FAULT_INJECTION_H

#include <stdint.h>

#if defined(__GNUC__)
#define BRINDLEX_FAULT_API __attribute__((visibility("default")))
#else
#define BRINDLEX_FAULT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Restarts the count of allocations and failures. From now on allocation
 * number failAt fails (returns null); with persistent nonzero every one
 * after it fails too. failAt 0 makes every allocation succeed. */
BRINDLEX_FAULT_API void BrindlexFaultArm(uint64_t failAt, int persistent);

/* Allocations asked for since the last arm, failed ones included. */
BRINDLEX_FAULT_API uint64_t BrindlexFaultAllocations(void);

/* Allocations made to fail since the last arm. */
BRINDLEX_FAULT_API uint64_t BrindlexFaultFailures(void);

/* Blocks allocated and not yet freed, over the library's whole life. */
BRINDLEX_FAULT_API int64_t BrindlexFaultLiveBlocks(void);

#ifdef __cplusplus
}
#endif

#endif /* BRINDLEX_MEMORY_FAULT_INJECTION_H */
