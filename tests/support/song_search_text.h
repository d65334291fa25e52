// A song-search text in memory as the piece-wise reader's byte sources
// (core/catalogue/song_search_reader.h), for the core's tests and the fuzzer,
// which cut a text into pieces and short reads and hold the result to the
// whole text's parse. Free of Qt.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/catalogue/song_search_reader.h"

namespace karvelo::testing {

// Reads `text` from byte `from` on (nothing from past its end), at most
// `readLimit` bytes a read. A readLimit of 0 sets no limit: each read takes
// all the room it is given. The text must outlive the source.
inline SongSearchSource textSource(std::string_view text, std::size_t from, std::size_t readLimit = 0) {
    return [text, readLimit, at = std::min(from, text.size())](char* buffer, std::size_t size) mutable {
        std::size_t take = std::min(size, text.size() - at);
        if (readLimit != 0) take = std::min(take, readLimit);
        if (take != 0) std::memcpy(buffer, text.data() + at, take);
        at += take;
        return static_cast<long long>(take);
    };
}

// Opens `text` at any offset; its sources read as textSource's do.
inline SongSearchOpener textOpener(std::string_view text, std::size_t readLimit = 0) {
    return [text, readLimit](std::uint64_t offset) {
        return textSource(text, static_cast<std::size_t>(offset), readLimit);
    };
}

}  // namespace karvelo::testing
