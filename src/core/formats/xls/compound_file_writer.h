// The compound file ([MS-CFB], version 3, 512-byte sectors) that carries an
// .xls workbook: one stream, "Workbook", under the root storage. This module
// knows nothing about what the stream holds.
//
// Sector order in the file: the stream's sectors first, then the FAT sectors,
// then the DIFAT sectors (only when the header's 109 FAT slots are not
// enough), then the single directory sector. Everything about the layout
// follows from the stream's size, so the header can be written before the
// stream and the stream can be streamed straight through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/base/byte_sink.h"

namespace karvelo {

namespace cfb {
inline constexpr std::uint32_t kSectorSize = 512;
inline constexpr std::uint32_t kIdsPerSector = kSectorSize / 4;         // 128 FAT entries
inline constexpr std::uint32_t kHeaderFatSlots = 109;                   // FAT sector ids in the header
inline constexpr std::uint32_t kIdsPerDifatSector = kIdsPerSector - 1;  // the last id chains on
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// Version 3 files are kept below 2 GiB: readers hold sizes and offsets in signed 32 bits.
inline constexpr std::uint64_t kMaxFileSize = 0x7FFFFFFF;
}  // namespace cfb

struct CompoundLayout {
    std::uint64_t contentSize = 0;  // bytes the caller writes
    std::uint64_t streamSize = 0;   // declared size: content padded to the mini-stream cutoff
    std::uint32_t streamSectors = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;

    std::uint32_t firstFatSector() const { return streamSectors; }
    std::uint32_t firstDifatSector() const { return streamSectors + fatSectors; }
    std::uint32_t directorySector() const { return streamSectors + fatSectors + difatSectors; }
    std::uint32_t sectorCount() const { return directorySector() + 1; }
    std::uint64_t fileSize() const { return std::uint64_t{sectorCount() + 1} * cfb::kSectorSize; }
};

// The layout for a stream of contentSize bytes, or nothing when the file
// would pass cfb::kMaxFileSize.
std::optional<CompoundLayout> planCompoundFile(std::uint64_t contentSize);

// The 512-byte header.
std::array<unsigned char, cfb::kSectorSize> compoundHeader(const CompoundLayout& layout);
// The FAT entry of a sector (any index below fatSectors * 128).
std::uint32_t compoundFatEntry(const CompoundLayout& layout, std::uint32_t sector);

// Writes one compound file through a sink: begin() writes the header, the
// caller then puts exactly contentSize bytes of stream into the same sink,
// and finish() pads the stream and writes FAT, DIFAT and directory.
class CompoundFileWriter {
public:
    CompoundFileWriter(ByteSink& sink, const CompoundLayout& layout);

    void begin();
    // False when the caller's byte count differs from the declared content
    // size (nothing more is written then) or the sink has failed.
    bool finish();

private:
    void writeFat();
    void writeDifat();
    void writeDirectory();

    ByteSink& sink_;
    CompoundLayout layout_;
    std::uint64_t streamStart_ = 0;
};

}  // namespace karvelo
