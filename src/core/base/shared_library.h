// A shared library of the system loaded while the program runs, and its
// functions found by name: for libraries that only some jobs need, so that
// the others start without mapping them. POSIX only (shared_library_posix.cpp,
// where CMake builds it); the Windows build links such libraries in.
#pragma once

#include <string>

namespace karvelo {

// The library by the name it is installed under (its soname), loaded with
// everything it needs and kept for the rest of the process. Null when it
// cannot be loaded, `reason` then giving the system's words.
void* loadSharedLibrary(const char* name, std::string& reason);

// The address of a function of a loaded library (found through the libraries
// it needs too), or null where it has none of that name.
void* sharedLibraryFunction(void* library, const char* name);

}  // namespace karvelo
