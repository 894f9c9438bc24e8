// The compound-file reader: header, DIFAT, FAT, directory, mini FAT and mini stream, then streams.
//
// Damage never fails a read: a walk stops at the first sector that is not wholly inside the data,
// at an end-of-chain marker, at an index outside its table and at a sector it has visited before.
// The last rule is what keeps a hostile file from turning a small table into a huge read: every
// chain is a path of distinct sectors, so it can never be longer than the file.
#include "quorl/ole.h"

#include <unicode/uchar.h>

#include <utility>

#include "quorl/utf8.h"
#include "util/text_codec.h"
#include "util/little_endian.h"

namespace quorl {
namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderDifat = 109;
constexpr std::size_t kMaxDifatSectors = 10000;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint64_t kMiniSector = 64;

using le::u16;
using le::u32;

// Marks of visited sectors, one per possible sector of a region; indices beyond it are never in the
// region, so they are never read and need no mark.
class Visited {
public:
    explicit Visited(std::uint64_t count) : seen_(count, false) {}
    // True the first time `k` is seen.
    bool first(std::uint64_t k) {
        if (k >= seen_.size()) return true;
        if (seen_[k]) return false;
        seen_[k] = true;
        return true;
    }

private:
    std::vector<bool> seen_;
};

Ole::Entry read_entry(std::string_view raw, std::uint32_t sector_size) {
    Ole::Entry e;
    std::size_t len = u16(raw, 0x40);
    if (len > 64) len = 64;
    if (len >= 2) e.name = codec::utf16le(raw.substr(0, len - 2));
    e.type = static_cast<std::uint8_t>(raw[0x42]);
    e.start = u32(raw, 0x74);
    e.size = u32(raw, 0x78);
    if (sector_size != 512) e.size |= static_cast<std::uint64_t>(u32(raw, 0x7C)) << 32;
    return e;
}

// Code points of UTF-8 text with simple case folding, for name comparison without case.
std::u32string folded(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = utf8::decode_at(text, i);
        out += static_cast<char32_t>(u_foldCase(static_cast<UChar32>(d.c), U_FOLD_CASE_DEFAULT));
        i += d.width;
    }
    return out;
}

}  // namespace

std::string Ole::missing_message(std::string_view name) { return "文件里缺少 " + std::string(name); }

std::optional<std::string_view> Ole::sector(std::uint64_t k) const {
    // (k + 1) x sector size cannot overflow: k < 2^32 and the sector size is at most 2^16.
    const std::uint64_t at = (k + 1) * sector_size_;
    if (at > data_.size() || data_.size() - at < sector_size_) return std::nullopt;
    return data_.substr(at, sector_size_);
}

Result<Ole> Ole::open(std::string_view data) {
    if (data.size() < 512 || data.substr(0, 8) != std::string_view(reinterpret_cast<const char*>(kSignature), 8))
        return fail(kNotCompound);
    const std::uint16_t shift = u16(data, 0x1E);
    if (shift < 7 || shift > 16) return fail(kBadHeader);

    Ole ole;
    ole.data_ = data;
    ole.sector_size_ = 1u << shift;
    ole.mini_cutoff_ = u32(data, 0x38);
    const std::uint32_t first_dir = u32(data, 0x30);
    const std::uint32_t first_minifat = u32(data, 0x3C);
    const std::uint32_t first_difat = u32(data, 0x44);
    const std::uint64_t sectors_in_data = data.size() / ole.sector_size_;
    const std::size_t per_sector = ole.sector_size_ / 4;

    // DIFAT: the header's entries, then the DIFAT chain, whose last entry in each sector links on.
    std::vector<std::uint32_t> difat;
    difat.reserve(kHeaderDifat);
    for (std::size_t k = 0; k < kHeaderDifat; ++k) difat.push_back(u32(data, 0x4C + 4 * k));
    {
        Visited seen(sectors_in_data);
        std::uint32_t k = first_difat;
        for (std::size_t walked = 0; k < kEndOfChain && walked < kMaxDifatSectors; ++walked) {
            const auto bytes = ole.sector(k);
            if (!bytes || !seen.first(k)) break;
            for (std::size_t i = 0; i + 1 < per_sector; ++i) difat.push_back(u32(*bytes, 4 * i));
            k = u32(*bytes, 4 * (per_sector - 1));
        }
    }

    // FAT: every listed sector inside the data, in order; one listed again is not read again, so
    // the table never holds more entries than the file has bytes / 4.
    {
        Visited seen(sectors_in_data);
        for (const std::uint32_t k : difat) {
            if (k >= kEndOfChain) continue;
            const auto bytes = ole.sector(k);
            if (!bytes || !seen.first(k)) continue;
            for (std::size_t i = 0; i < per_sector; ++i) ole.fat_.push_back(u32(*bytes, 4 * i));
        }
    }

    // Directory: 128-byte entries of the directory chain; a shorter tail is ignored.
    const std::string dir = ole.chain(first_dir);
    ole.dir_.reserve(dir.size() / kEntrySize);
    for (std::size_t at = 0; at + kEntrySize <= dir.size(); at += kEntrySize)
        ole.dir_.push_back(read_entry(std::string_view(dir).substr(at, kEntrySize), ole.sector_size_));

    const Entry* root = nullptr;
    for (const auto& e : ole.dir_) {
        if (e.type == kRoot) {
            root = &e;
            break;
        }
    }
    if (!root) return fail(kBadDirectory);

    // Mini FAT: 32-bit entries of its chain; a trailing group shorter than 4 bytes reads as free.
    const std::string minifat = ole.chain(first_minifat);
    ole.minifat_.reserve((minifat.size() + 3) / 4);
    for (std::size_t at = 0; at < minifat.size(); at += 4)
        ole.minifat_.push_back(at + 4 <= minifat.size() ? u32(minifat, at) : 0xFFFFFFFFu);

    ole.ministream_ = ole.chain(root->start, root->size);
    return ole;
}

std::string Ole::chain(std::uint32_t start, std::optional<std::uint64_t> limit) const {
    std::string out;
    if (start >= kEndOfChain) return out;
    Visited seen(data_.size() / sector_size_);
    std::uint64_t k = start;
    for (std::uint64_t walked = 0; walked <= fat_.size(); ++walked) {
        const auto bytes = sector(k);
        if (!bytes || !seen.first(k)) break;
        out.append(*bytes);
        if (limit && out.size() >= *limit) break;
        if (k >= fat_.size()) break;
        k = fat_[k];
        if (k >= kEndOfChain) break;
    }
    if (limit && out.size() > *limit) out.resize(*limit);
    return out;
}

std::string Ole::mini_chain(std::uint32_t start, std::uint64_t size) const {
    std::string out;
    if (start >= kEndOfChain) return out;
    Visited seen(ministream_.size() / kMiniSector);
    std::uint64_t k = start;
    for (std::uint64_t walked = 0; walked <= minifat_.size() && out.size() < size; ++walked) {
        const std::uint64_t at = k * kMiniSector;
        if (at > ministream_.size() || ministream_.size() - at < kMiniSector || !seen.first(k)) break;
        out.append(ministream_, at, kMiniSector);
        if (k >= minifat_.size()) break;
        k = minifat_[k];
        if (k >= kEndOfChain) break;
    }
    if (out.size() > size) out.resize(size);
    return out;
}

const Ole::Entry* Ole::find(std::string_view name, bool ignore_case) const {
    const std::u32string wanted = ignore_case ? folded(name) : std::u32string();
    for (const auto& e : dir_) {
        if (e.type != kStream) continue;
        if (ignore_case ? folded(e.name) == wanted : e.name == name) return &e;
    }
    return nullptr;
}

std::string Ole::read(const Entry& entry) const {
    if (entry.size < mini_cutoff_) return mini_chain(entry.start, entry.size);
    return chain(entry.start, entry.size);
}

Result<std::string> Ole::stream(std::string_view name) const {
    const Entry* e = find(name);
    if (!e) return fail(missing_message(name), Error::Code::NotFound);
    return read(*e);
}

}  // namespace quorl
