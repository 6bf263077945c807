/* Allocation failure, from a C host that dlopen()s the fault-injection
 * build of the library: here the C++ runtime arrives with the library, so
 * anything that threw on a failed allocation would abort this process
 * instead of returning BRINDLEX_FAILURE. Every N a parse reaches is made
 * to fail (once, then from N on) on a new thread's first parse, on a large
 * block and on a re-parse, until a run hits no failure. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef BRINDLEX_FAULT_LIBRARY
#error "BRINDLEX_FAULT_LIBRARY must name the fault-injection library"
#endif

#define SUCCESS ((int32_t)0)
#define FAILURE ((int32_t)(-2147483647 - 1))
#define GIVE_UP 100000u

static int32_t (*parse)(const uint8_t *, const uint16_t *);
static int32_t (*sizeOf)(const uint16_t *, uint16_t *);
static int32_t (*dataOf)(const uint16_t *, uint8_t *, const uint16_t *);
static int32_t (*release)(void);
static void (*arm)(uint64_t, int);
static uint64_t (*failures)(void);
static int64_t (*liveBlocks)(void);

static int g_failed = 0;

/* ---- The host's own malloc, counting every heap allocation made in the
 * process, so that a run can show the library allocates only through its
 * seam (which counts too): nothing through operator new, nothing for a
 * thread's first call. Builds with a sanitizer bring their own malloc and
 * leave this out. ---- */
#ifdef BRINDLEX_HOST_COUNTS_MALLOC
extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *block, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void *block);

static unsigned long g_heapCalls = 0;
static int g_heapFails = 0; /* every allocation of the process fails */

static void *Counted(void *block) {
  __atomic_add_fetch(&g_heapCalls, 1, __ATOMIC_RELAXED);
  return block;
}
static int HeapFails(void) { return __atomic_load_n(&g_heapFails, __ATOMIC_RELAXED); }

void *malloc(size_t size) { return Counted(HeapFails() ? NULL : __libc_malloc(size)); }
void *calloc(size_t count, size_t size) { return Counted(HeapFails() ? NULL : __libc_calloc(count, size)); }
void *realloc(void *block, size_t size) { return Counted(HeapFails() ? NULL : __libc_realloc(block, size)); }
void *memalign(size_t alignment, size_t size) {
  return Counted(HeapFails() ? NULL : __libc_memalign(alignment, size));
}
void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
void free(void *block) { __libc_free(block); }
#endif
static unsigned long g_points = 0;

#define CHECK(condition, failAt)                                               \
  do {                                                                         \
    if (!(condition)) {                                                        \
      fprintf(stderr, "%s:%d: N=%lu: check failed: %s\n", __FILE__, __LINE__, \
              (unsigned long)(failAt), #condition);                            \
      g_failed = 1;                                                            \
    }                                                                          \
  } while (0)

/* A block of `count` distinct tags in a scattered order, each value
 * (tag * 7 + salt) % 11 bytes long, byte j holding tag ^ salt ^ j, and the
 * end tag. order[] receives the tags in block order. */
typedef struct {
  uint8_t bytes[4096];
  uint16_t length;
  uint8_t order[255];
  unsigned count;
  uint8_t salt;
} Block;

static unsigned ValueLength(unsigned tag, uint8_t salt) { return (tag * 7u + salt) % 11u; }

static void MakeBlock(Block *block, unsigned count, uint8_t salt) {
  unsigned i, j, at = 0;
  block->count = count;
  block->salt = salt;
  for (i = 0; i < count; ++i) {
    const unsigned tag = (i * 97u + salt) % 255u;
    const unsigned length = ValueLength(tag, salt);
    block->order[i] = (uint8_t)tag;
    block->bytes[at++] = (uint8_t)tag;
    block->bytes[at++] = (uint8_t)length;
    for (j = 0; j < length; ++j) block->bytes[at++] = (uint8_t)(tag ^ salt ^ j);
  }
  block->bytes[at++] = 0xFF;
  block->length = (uint16_t)at;
}

/* The thread's records must be those of the first k elements of `block`
 * (the end tag only when all of them): each with exactly its value. */
static void CheckRecords(const Block *block, uint64_t failAt, int complete) {
  uint8_t present[256];
  uint8_t buffer[16];
  unsigned tag, i, prefix;
  memset(present, 0, sizeof present);
  {
    /* A thread whose entry could not be made has none at all. */
    const uint16_t endTag = 255;
    uint16_t size = 0xFFFF;
    if (sizeOf(&endTag, &size) != SUCCESS) {
      CHECK(!complete && size == 0xFFFF && release() == FAILURE, failAt);
      for (tag = 0; tag < 255; ++tag) {
        const uint16_t t = (uint16_t)tag;
        CHECK(sizeOf(&t, &size) == FAILURE, failAt);
      }
      return;
    }
  }
  for (tag = 0; tag < 256; ++tag) {
    const uint16_t t = (uint16_t)tag;
    uint16_t size = 0xFFFF;
    if (tag == 255) {
      const uint16_t capacity = 0;
      present[tag] = dataOf(&t, buffer, &capacity) == SUCCESS;
      CHECK(sizeOf(&t, &size) == SUCCESS && size == 0, failAt);
      continue;
    }
    if (sizeOf(&t, &size) != SUCCESS) continue;
    present[tag] = 1;
    CHECK(size <= sizeof buffer && size == ValueLength(tag, block->salt), failAt);
    if (size > sizeof buffer) continue;
    memset(buffer, 0xEE, sizeof buffer);
    CHECK(dataOf(&t, buffer, &size) == SUCCESS, failAt);
    for (i = 0; i < size; ++i) CHECK(buffer[i] == (uint8_t)(tag ^ block->salt ^ i), failAt);
    CHECK(buffer[size] == 0xEE, failAt);
  }
  for (prefix = 0; prefix < block->count && present[block->order[prefix]]; ++prefix) {
  }
  for (i = prefix; i < block->count; ++i) CHECK(!present[block->order[i]], failAt);
  CHECK(present[255] == (prefix == block->count && complete), failAt);
  if (complete) CHECK(prefix == block->count, failAt);
}

/* One faulty parse; 1 when it hit no failure. */
static int FaultyParse(const Block *block, uint64_t failAt, int persistent) {
  int32_t result;
  uint64_t hit;
  arm(failAt, persistent);
  result = parse(block->bytes, &block->length);
  hit = failures();
  arm(0, 0);
  CHECK(result == (hit ? FAILURE : SUCCESS), failAt);
  /* Which element failed is the library's business; that only a prefix of
   * the elements left records, each complete, is checked. The end tag's
   * record comes last, so a failed run may not have it. */
  CheckRecords(block, failAt, hit == 0);
  ++g_points;
  return hit == 0;
}

static void Settle(const Block *block) {
  arm(0, 0);
  CHECK(parse(block->bytes, &block->length) == SUCCESS, 0);
  CheckRecords(block, 0, 1);
  CHECK(release() == SUCCESS, 0);
}

/* ---- threads that stay until the end ----
 * The registry keys each entry by the kernel's thread id, and an entry
 * outlives its thread. Once the process ids wrap, which a busy machine
 * reaches within seconds, the kernel hands an ended thread's id to a new
 * thread, and the library rightly gives that thread the old entry. So no
 * thread here that made an entry ends before the checks are over: each
 * stays parked until ReleaseParked(), and a new thread really is new to
 * the registry. */

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;
static int g_released = 0;
static pthread_t g_parked[2 * (GIVE_UP / 100) + 2];
static unsigned g_parkedCount = 0;

typedef struct {
  void *(*body)(void *);
  void *argument;
  int done;
} Parked;

static void *ParkedThread(void *argument) {
  Parked *parked = argument;
  parked->body(parked->argument);
  pthread_mutex_lock(&g_lock);
  parked->done = 1; /* the last touch of `parked`, which lives on the caller's stack */
  pthread_cond_broadcast(&g_changed);
  while (!g_released) pthread_cond_wait(&g_changed, &g_lock);
  pthread_mutex_unlock(&g_lock);
  return NULL;
}

/* Runs body(argument) on a new thread and waits for it to finish; the
 * thread then stays parked. */
static void RunParked(void *(*body)(void *), void *argument) {
  Parked parked = {NULL, NULL, 0};
  parked.body = body;
  parked.argument = argument;
  if (g_parkedCount == sizeof g_parked / sizeof g_parked[0] ||
      pthread_create(&g_parked[g_parkedCount], NULL, ParkedThread, &parked) != 0) {
    fprintf(stderr, "cannot start a thread\n");
    exit(1);
  }
  ++g_parkedCount;
  pthread_mutex_lock(&g_lock);
  while (!parked.done) pthread_cond_wait(&g_changed, &g_lock);
  pthread_mutex_unlock(&g_lock);
}

static void ReleaseParked(void) {
  pthread_mutex_lock(&g_lock);
  g_released = 1;
  pthread_cond_broadcast(&g_changed);
  pthread_mutex_unlock(&g_lock);
  while (g_parkedCount > 0) pthread_join(g_parked[--g_parkedCount], NULL);
}

/* ---- a new thread's first parse ---- */

typedef struct {
  const Block *block;
  uint64_t failAt;
  int persistent;
  int clean;
} FirstParse;

static void *FirstParseThread(void *argument) {
  FirstParse *run = argument;
  CHECK(release() == FAILURE, run->failAt); /* a new thread has no entry */
  run->clean = FaultyParse(run->block, run->failAt, run->persistent);
  Settle(run->block);
  return NULL;
}

static void FirstParses(int persistent) {
  Block block;
  unsigned n;
  int clean = 0;
  MakeBlock(&block, 30, 17);
  for (n = 1; !clean && n < GIVE_UP / 100; ++n) {
    FirstParse run = {NULL, 0, 0, 0};
    const int64_t before = liveBlocks();
    run.block = &block;
    run.failAt = n;
    run.persistent = persistent;
    RunParked(FirstParseThread, &run);
    clean = run.clean;
    /* After its release a thread keeps its entry, nothing more. */
    CHECK(liveBlocks() == before + 1, n);
  }
  printf("c host: first parse of a thread, %s: %u allocation points\n",
         persistent ? "persistent" : "transient", n - 1);
}

/* ---- a large block, and a re-parse over existing records ---- */

static void ManyTags(const Block *earlier, const Block *block, int persistent, const char *what) {
  int64_t settled;
  uint64_t n;
  Settle(block);
  settled = liveBlocks();
  for (n = 1; n < GIVE_UP; ++n) {
    int clean;
    if (earlier != NULL) CHECK(parse(earlier->bytes, &earlier->length) == SUCCESS, n);
    clean = FaultyParse(block, n, persistent);
    Settle(block);
    CHECK(liveBlocks() == settled, n);
    if (clean) break;
  }
  printf("c host: %s, %s: %lu allocation points\n", what,
         persistent ? "persistent" : "transient", (unsigned long)n);
}

static void *Resolve(void *library, const char *name) {
  void *symbol = dlsym(library, name);
  if (symbol == NULL) {
    fprintf(stderr, "missing %s: %s\n", name, dlerror());
    exit(1);
  }
  return symbol;
}

#ifdef BRINDLEX_HOST_COUNTS_MALLOC
/* On a new thread: its first parse of a large block allocates on the heap
 * exactly the blocks the seam counted, its queries and release none; and
 * with every heap allocation of the process failing, a new thread's parse
 * reports failure instead of aborting. */
static uint64_t (*allocations)(void);

static void *HeapThread(void *argument) {
  const Block *block = argument;
  const uint16_t tag = block->order[0];
  uint16_t size = 0;
  uint8_t value[16];
  unsigned long calls;
  arm(0, 0);
  __atomic_store_n(&g_heapCalls, 0, __ATOMIC_RELAXED);
  CHECK(parse(block->bytes, &block->length) == SUCCESS, 0);
  CHECK(sizeOf(&tag, &size) == SUCCESS, 0);
  CHECK(size <= sizeof value && dataOf(&tag, value, &size) == SUCCESS, 0);
  CHECK(release() == SUCCESS, 0);
  calls = __atomic_load_n(&g_heapCalls, __ATOMIC_RELAXED);
  printf("c host: a thread's first parse: %lu heap allocations, %lu through the seam\n", calls,
         (unsigned long)allocations());
  /* Its registry entry, and one run for the index, the records' nodes and
   * their values. */
  CHECK(calls == allocations() && calls == 2, calls);
  return NULL;
}

static void *NoHeapThread(void *argument) {
  const Block *block = argument;
  __atomic_store_n(&g_heapFails, 1, __ATOMIC_RELAXED);
  CHECK(parse(block->bytes, &block->length) == FAILURE, 0);
  CHECK(release() == FAILURE, 0); /* not even an entry could be made */
  __atomic_store_n(&g_heapFails, 0, __ATOMIC_RELAXED);
  return NULL;
}

static void HeapChecks(void *library, Block *block) {
  /* Under valgrind, its malloc replaces this one too: then skip. */
  void *(*volatile allocate)(size_t) = malloc;
  void *probe;
  __atomic_store_n(&g_heapCalls, 0, __ATOMIC_RELAXED);
  probe = allocate(1);
  free(probe);
  if (__atomic_load_n(&g_heapCalls, __ATOMIC_RELAXED) == 0) {
    printf("c host: heap counting left out (malloc is replaced in this run)\n");
    return;
  }
  *(void **)&allocations = Resolve(library, "BrindlexFaultAllocations");
  RunParked(HeapThread, block);
  RunParked(NoHeapThread, block);
}
#endif

int main(void) {
  Block large, earlier, later;
  int persistent;
  void *library = dlopen(BRINDLEX_FAULT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  *(void **)&parse = Resolve(library, "VyrTagParse");
  *(void **)&sizeOf = Resolve(library, "VyrGetTagDataSize");
  *(void **)&dataOf = Resolve(library, "VyrGetTagData");
  *(void **)&release = Resolve(library, "VyrReleaseTagData");
  *(void **)&arm = Resolve(library, "BrindlexFaultArm");
  *(void **)&failures = Resolve(library, "BrindlexFaultFailures");
  *(void **)&liveBlocks = Resolve(library, "BrindlexFaultLiveBlocks");

  MakeBlock(&large, 254, 1);
  MakeBlock(&earlier, 100, 2);
  MakeBlock(&later, 140, 3);
#ifdef BRINDLEX_HOST_COUNTS_MALLOC
  HeapChecks(library, &large);
#else
  printf("c host: heap counting left out (a sanitizer owns malloc in this build)\n");
#endif
  for (persistent = 0; persistent <= 1; ++persistent) {
    FirstParses(persistent);
    ManyTags(NULL, &large, persistent, "many-tag parse");
    ManyTags(&earlier, &later, persistent, "re-parse over records");
  }
  ReleaseParked();
  if (dlclose(library) != 0) {
    fprintf(stderr, "dlclose: %s\n", dlerror());
    return 1;
  }
  printf("c host: %lu faulty runs, %s\n", g_points, g_failed ? "FAILED" : "all checks passed");
  return g_failed;
}
