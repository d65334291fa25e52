// Shared libraries loaded while running, through the dynamic loader.
#include "core/base/shared_library.h"

#include <dlfcn.h>

namespace karvelo {

void* loadSharedLibrary(const char* name, std::string& reason) {
    // Never closed: what it holds is used until the process ends.
    void* const library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        reason = why ? why : "cannot be loaded";
    }
    return library;
}

void* sharedLibraryFunction(void* library, const char* name) { return ::dlsym(library, name); }

}  // namespace karvelo
