// Where the code of a thread's first parse goes.
//
// Under Wine a thread pays about 0.6 us for each code page it is the first
// to run, and a thread's first parse runs code that no later call of the
// thread does: the registry's look-up and insertion, the first parse's plan
// and the making of its records, and the C++ runtime's tree insertion. In
// the DLL the functions marked BRINDLEX_FIRST_CALL are put together, right
// in front of that insertion: GNU ld places the sections named
// .text$<suffix> after every plain .text, sorted by suffix, and the C++
// runtime's functions come in sections named after their symbols, so a
// suffix that is the start of _Rb_tree_insert_and_rebalance's symbol sorts
// just before it. Elsewhere (and should that naming change) the functions
// stay where the compiler puts them. With the first parse copying its
// values in line (copy_bytes.h), a brand-new thread's first parse timed
// alone ÷ one malloc and copy per value, interleaved runs under Wine 8:
// 32-bit DLL 1.95 → 1.81 for 20 tags, 2.04 → 1.25 for the maximal block;
// 64-bit DLL 2.68 → 2.42 and 2.67 → 1.66.
#pragma once

#if defined(_WIN32) && defined(__GNUC__)
#define BRINDLEX_FIRST_CALL __attribute__((section(".text$_ZSt29_Rb_tree_insert_and_rebalance")))
#else
#define BRINDLEX_FIRST_CALL
#endif
