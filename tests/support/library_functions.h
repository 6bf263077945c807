// The four exported functions a host calls, as pointers, so that one piece
// of code serves a host linked with the library and one that found the
// functions by name at run time.
#pragma once

#include "brindlex.h"

namespace brindlex_test {

struct LibraryFunctions {
  decltype(&VyrTagParse) parse = nullptr;
  decltype(&VyrGetTagDataSize) size = nullptr;
  decltype(&VyrGetTagData) data = nullptr;
  decltype(&VyrReleaseTagData) release = nullptr;

  // Those of the library the code is linked with.
  static LibraryFunctions Linked() {
    return LibraryFunctions{VyrTagParse, VyrGetTagDataSize, VyrGetTagData, VyrReleaseTagData};
  }

  // Those that `find` (a function's name → its address, or null: dlsym,
  // GetProcAddress) gives.
  template <class Find>
  static LibraryFunctions Found(Find find) {
    LibraryFunctions functions;
    functions.parse = reinterpret_cast<decltype(parse)>(find("VyrTagParse"));
    functions.size = reinterpret_cast<decltype(size)>(find("VyrGetTagDataSize"));
    functions.data = reinterpret_cast<decltype(data)>(find("VyrGetTagData"));
    functions.release = reinterpret_cast<decltype(release)>(find("VyrReleaseTagData"));
    return functions;
  }

  // Whether every one was found.
  bool Complete() const {
    return parse != nullptr && size != nullptr && data != nullptr && release != nullptr;
  }
};

}  // namespace brindlex_test
