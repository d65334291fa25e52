// The songbook's libraries: loaded from the system when first asked for
// (KARVELO_PDF_LIBRARIES_LOADED, set by CMake where they are shared
// libraries), or as linked.
#include "core/formats/pdf/pdf_libraries.h"

#ifdef KARVELO_PDF_LIBRARIES_LOADED
#include <cstring>

#include "core/base/shared_library.h"
#endif

namespace karvelo::pdf {

#ifdef KARVELO_PDF_LIBRARIES_LOADED

namespace {

// The libraries by the names their packages install them under (their
// sonames): HarfBuzz's subsetter brings HarfBuzz itself, whose functions are
// found through it.
constexpr const char* kHarfBuzzLibrary = "libharfbuzz-subset.so.0";
constexpr const char* kDeflateLibrary = "libdeflate.so.0";

struct Loaded {
    Libraries table;
    bool complete = false;
    std::string failure;  // the first library or function that could not be had, and why
};

Loaded load() {
    Loaded loaded;
    const auto open = [&](const char* name) -> void* {
        std::string why;
        void* const library = loadSharedLibrary(name, why);
        if (!library && loaded.failure.empty()) loaded.failure = why;
        return library;
    };
    void* const harfbuzz = open(kHarfBuzzLibrary);
    void* const deflate = open(kDeflateLibrary);
    if (!harfbuzz || !deflate) return loaded;
    bool found = true;
    const auto find = [&](void* handle, const char* library, const char* name, auto& function) {
        void* const address = sharedLibraryFunction(handle, name);
        if (!address) {
            if (found) loaded.failure = std::string(library) + ": " + name + " not found";
            found = false;
            return;
        }
        // A function's address as the loader gives it: POSIX has a data
        // pointer hold it.
        static_assert(sizeof function == sizeof address);
        std::memcpy(&function, &address, sizeof function);
    };
#define KARVELO_FIND_HARFBUZZ(name) find(harfbuzz, kHarfBuzzLibrary, #name, loaded.table.name);
#define KARVELO_FIND_LIBDEFLATE(name) find(deflate, kDeflateLibrary, #name, loaded.table.name);
    KARVELO_HARFBUZZ_FUNCTIONS(KARVELO_FIND_HARFBUZZ)
    KARVELO_LIBDEFLATE_FUNCTIONS(KARVELO_FIND_LIBDEFLATE)
#undef KARVELO_FIND_HARFBUZZ
#undef KARVELO_FIND_LIBDEFLATE
    loaded.complete = found;
    return loaded;
}

}  // namespace

const Libraries* libraries(std::string* reason) {
    static const Loaded loaded = load();
    if (!loaded.complete) {
        if (reason) *reason = loaded.failure;
        return nullptr;
    }
    return &loaded.table;
}

#else

const Libraries* libraries(std::string*) {
    static const Libraries linked = [] {
        Libraries table;
#define KARVELO_LINKED_FUNCTION(name) table.name = &::name;
        KARVELO_HARFBUZZ_FUNCTIONS(KARVELO_LINKED_FUNCTION)
        KARVELO_LIBDEFLATE_FUNCTIONS(KARVELO_LINKED_FUNCTION)
#undef KARVELO_LINKED_FUNCTION
        return table;
    }();
    return &linked;
}

#endif

}  // namespace karvelo::pdf
