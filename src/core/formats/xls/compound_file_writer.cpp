// Compound-file container for the workbook stream ([MS-CFB] version 3).
#include "core/formats/xls/compound_file_writer.h"

#include <algorithm>
#include <cstring>

namespace karvelo {
namespace {

std::uint32_t sectorsFor(std::uint64_t bytes, std::uint32_t unit) {
    return static_cast<std::uint32_t>((bytes + unit - 1) / unit);
}

// One directory entry of 128 bytes. A null name makes the unused entry that
// fills the rest of the directory sector: zero, but with no siblings or child.
void putDirectoryEntry(ByteSink& sink, const char16_t* name, std::uint8_t type, std::uint32_t child,
                       std::uint32_t startSector, std::uint64_t size) {
    std::array<unsigned char, 128> entry{};
    std::uint16_t nameBytes = 0;
    if (name) {
        std::size_t i = 0;
        for (; name[i]; ++i) storeU16(entry.data() + 2 * i, static_cast<std::uint16_t>(name[i]));
        nameBytes = static_cast<std::uint16_t>((i + 1) * 2);  // with the terminating zero
    }
    storeU16(entry.data() + 64, nameBytes);
    entry[66] = type;
    entry[67] = name ? 1 : 0;  // black: a lone child is a valid red-black tree
    storeU32(entry.data() + 68, cfb::kNoStream);
    storeU32(entry.data() + 72, cfb::kNoStream);
    storeU32(entry.data() + 76, child);
    if (name) {
        storeU32(entry.data() + 116, startSector);
        storeU32(entry.data() + 120, static_cast<std::uint32_t>(size));
        storeU32(entry.data() + 124, static_cast<std::uint32_t>(size >> 32));
    }
    sink.put(entry.data(), entry.size());
}

}  // namespace

std::optional<CompoundLayout> planCompoundFile(std::uint64_t contentSize) {
    if (contentSize > cfb::kMaxFileSize) return std::nullopt;
    CompoundLayout layout;
    layout.contentSize = contentSize;
    layout.streamSize = std::max<std::uint64_t>(contentSize, cfb::kMiniStreamCutoff);
    layout.streamSectors = sectorsFor(layout.streamSize, cfb::kSectorSize);
    // FAT and DIFAT sectors need FAT entries of their own: grow both until
    // they cover every sector, themselves included. Both only ever grow, so
    // this settles within a few rounds.
    for (;;) {
        const std::uint64_t sectors = std::uint64_t{layout.streamSectors} + 1 + layout.fatSectors + layout.difatSectors;
        const std::uint32_t fat = sectorsFor(sectors, cfb::kIdsPerSector);
        const std::uint32_t difat =
            fat > cfb::kHeaderFatSlots ? sectorsFor(fat - cfb::kHeaderFatSlots, cfb::kIdsPerDifatSector) : 0;
        if (fat == layout.fatSectors && difat == layout.difatSectors) break;
        layout.fatSectors = fat;
        layout.difatSectors = difat;
    }
    if (layout.fileSize() > cfb::kMaxFileSize) return std::nullopt;
    return layout;
}

std::array<unsigned char, cfb::kSectorSize> compoundHeader(const CompoundLayout& layout) {
    std::array<unsigned char, cfb::kSectorSize> h{};
    static constexpr unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h.data(), signature, sizeof signature);
    // 8..23: CLSID, zero
    storeU16(h.data() + 24, 0x003E);  // minor version
    storeU16(h.data() + 26, 0x0003);  // major version 3: 512-byte sectors
    storeU16(h.data() + 28, 0xFFFE);  // byte order mark: little-endian
    storeU16(h.data() + 30, 9);       // sector size 2^9
    storeU16(h.data() + 32, 6);       // mini sector size 2^6
    // 34..39 reserved; 40: directory sector count, always 0 in version 3
    storeU32(h.data() + 44, layout.fatSectors);
    storeU32(h.data() + 48, layout.directorySector());
    // 52: transaction signature 0
    storeU32(h.data() + 56, cfb::kMiniStreamCutoff);
    storeU32(h.data() + 60, cfb::kEndOfChain);  // no mini FAT
    storeU32(h.data() + 64, 0);
    storeU32(h.data() + 68, layout.difatSectors ? layout.firstDifatSector() : cfb::kEndOfChain);
    storeU32(h.data() + 72, layout.difatSectors);
    for (std::uint32_t i = 0; i < cfb::kHeaderFatSlots; ++i)
        storeU32(h.data() + 76 + 4 * i, i < layout.fatSectors ? layout.firstFatSector() + i : cfb::kFreeSector);
    return h;
}

std::uint32_t compoundFatEntry(const CompoundLayout& layout, std::uint32_t sector) {
    if (sector < layout.streamSectors) return sector + 1 == layout.streamSectors ? cfb::kEndOfChain : sector + 1;
    if (sector < layout.firstDifatSector()) return cfb::kFatSector;
    if (sector < layout.directorySector()) return cfb::kDifatSector;
    if (sector == layout.directorySector()) return cfb::kEndOfChain;
    return cfb::kFreeSector;
}

CompoundFileWriter::CompoundFileWriter(ByteSink& sink, const CompoundLayout& layout) : sink_(sink), layout_(layout) {}

void CompoundFileWriter::begin() {
    const auto header = compoundHeader(layout_);
    sink_.put(header.data(), header.size());
    streamStart_ = sink_.position();
}

bool CompoundFileWriter::finish() {
    if (sink_.position() - streamStart_ != layout_.contentSize) return false;
    sink_.putZeros(std::uint64_t{layout_.streamSectors} * cfb::kSectorSize - layout_.contentSize);
    writeFat();
    writeDifat();
    writeDirectory();
    return sink_.ok();
}

void CompoundFileWriter::writeFat() {
    std::array<unsigned char, cfb::kSectorSize> sector{};
    const std::uint32_t entries = layout_.fatSectors * cfb::kIdsPerSector;
    for (std::uint32_t first = 0; first < entries; first += cfb::kIdsPerSector) {
        for (std::uint32_t i = 0; i < cfb::kIdsPerSector; ++i)
            storeU32(sector.data() + 4 * i, compoundFatEntry(layout_, first + i));
        sink_.put(sector.data(), sector.size());
    }
}

void CompoundFileWriter::writeDifat() {
    // Each DIFAT sector lists the next 127 FAT sectors beyond the header's 109,
    // then the id of the following DIFAT sector.
    std::array<unsigned char, cfb::kSectorSize> sector{};
    std::uint32_t fatIndex = cfb::kHeaderFatSlots;
    for (std::uint32_t d = 0; d < layout_.difatSectors; ++d) {
        for (std::uint32_t i = 0; i < cfb::kIdsPerDifatSector; ++i, ++fatIndex)
            storeU32(sector.data() + 4 * i,
                     fatIndex < layout_.fatSectors ? layout_.firstFatSector() + fatIndex : cfb::kFreeSector);
        const bool last = d + 1 == layout_.difatSectors;
        storeU32(sector.data() + 4 * cfb::kIdsPerDifatSector,
                 last ? cfb::kEndOfChain : layout_.firstDifatSector() + d + 1);
        sink_.put(sector.data(), sector.size());
    }
}

void CompoundFileWriter::writeDirectory() {
    // Root storage (type 5) with no mini stream, its one child the workbook
    // stream (type 2), then two unused entries to fill the sector.
    putDirectoryEntry(sink_, u"Root Entry", 5, 1, cfb::kEndOfChain, 0);
    putDirectoryEntry(sink_, u"Workbook", 2, cfb::kNoStream, 0, layout_.streamSize);
    putDirectoryEntry(sink_, nullptr, 0, cfb::kNoStream, 0, 0);
    putDirectoryEntry(sink_, nullptr, 0, cfb::kNoStream, 0, 0);
}

}  // namespace karvelo
