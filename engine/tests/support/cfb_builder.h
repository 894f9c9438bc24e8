// Builds compound files in memory for the tests, with exact layouts: a test picks the sector size,
// the mini stream cutoff, which streams go where and what each directory entry declares, and can
// then patch single table entries of the result to make chains loop or point nowhere.
//
// Layout of a built file: the header block (512 bytes, or one sector when sectors are larger), then
// the FAT sectors, the directory sectors, the mini FAT sectors, the mini stream and the large
// streams, each chain in consecutive sectors. With sectors smaller than 512 bytes the sectors that
// overlap the header block are left unused.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorl::test_cfb {

inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void set32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void set16(std::string& bytes, std::size_t at, std::uint32_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// UTF-16LE of an ASCII or BMP text given as UTF-16 code units.
inline std::string utf16le(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) put16(out, c);
    return out;
}

constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;

// One 128-byte directory entry. `name_len` overrides the name length field (bytes, NUL included).
inline std::string dir_entry(const std::u16string& name, std::uint8_t type, std::uint32_t start, std::uint32_t size_lo,
                             std::uint32_t size_hi = 0, int name_len = -1) {
    std::string e = utf16le(name.substr(0, 31));
    e.resize(64, '\0');
    put16(e, name_len >= 0 ? static_cast<std::uint32_t>(name_len)
                           : static_cast<std::uint32_t>(2 * (std::min<std::size_t>(name.size(), 31) + 1)));
    e += static_cast<char>(type);
    e += '\x01';  // colour
    put32(e, kFree);
    put32(e, kFree);
    put32(e, kFree);
    e.resize(0x74, '\0');
    put32(e, start);
    put32(e, size_lo);
    put32(e, size_hi);
    return e;
}

struct Stream {
    std::u16string name;
    std::string data;
    std::uint8_t type = 2;
    // When set, the directory entry declares these instead of the data's size.
    bool declare = false;
    std::uint32_t size_lo = 0;
    std::uint32_t size_hi = 0;
    // Force the stream into the large-sector area even when small (or into the mini stream).
    int force_mini = -1;  // -1: by the cutoff, 0: large sectors, 1: mini stream
};

struct Options {
    std::uint16_t shift = 9;
    std::uint32_t cutoff = 4096;
    bool root = true;  // write a root entry first
};

struct Built {
    std::string bytes;
    std::uint32_t sector_size = 512;
    std::uint32_t header_block = 512;
    std::uint32_t first_fat = 0;  // sector number of the first FAT sector
    std::uint32_t fat_sectors = 0;
    std::uint32_t dir_start = 0;
    std::uint32_t minifat_start = kEnd;
    std::uint32_t ministream_start = kEnd;
    // Start sector (large) or mini sector of each stream, in the order given.
    std::vector<std::uint32_t> starts;

    // Byte offset of a sector in the file.
    std::size_t sector_offset(std::uint32_t k) const { return static_cast<std::size_t>(k + 1) * sector_size; }
    // Byte offset of FAT entry i (inside the FAT sectors written).
    std::size_t fat_offset(std::uint32_t i) const {
        const std::uint32_t per = sector_size / 4;
        return sector_offset(first_fat + i / per) + 4 * (i % per);
    }
    void set_fat(std::uint32_t i, std::uint32_t v) { set32(bytes, fat_offset(i), v); }
    // Byte offset of directory entry i (the directory is in consecutive sectors).
    std::size_t dir_offset(std::uint32_t i) const { return sector_offset(dir_start) + 128 * i; }
};

inline Built build(const std::vector<Stream>& streams, const Options& opt = {}) {
    Built b;
    b.sector_size = 1u << opt.shift;
    const std::uint32_t ss = b.sector_size;
    b.header_block = std::max<std::uint32_t>(512, ss);
    // Sectors that overlap the header block (only when sectors are smaller than 512 bytes).
    const std::uint32_t reserved = b.header_block / ss - 1;
    auto sectors_for = [&](std::size_t bytes) { return static_cast<std::uint32_t>((bytes + ss - 1) / ss); };

    // Mini stream and large streams.
    std::string ministream;
    std::vector<std::uint32_t> minifat;
    std::vector<bool> in_mini;
    for (const auto& s : streams) {
        bool mini = s.force_mini >= 0 ? s.force_mini == 1 : s.data.size() < opt.cutoff;
        if (s.type != 2) mini = false;
        in_mini.push_back(mini);
    }
    std::vector<std::uint32_t> mini_starts(streams.size(), kEnd);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (!in_mini[i] || streams[i].data.empty()) continue;
        const std::uint32_t first = static_cast<std::uint32_t>(ministream.size() / 64);
        const std::uint32_t n = static_cast<std::uint32_t>((streams[i].data.size() + 63) / 64);
        mini_starts[i] = first;
        for (std::uint32_t k = 0; k < n; ++k) minifat.push_back(k + 1 < n ? first + k + 1 : kEnd);
        std::string d = streams[i].data;
        d.resize(n * 64, '\0');
        ministream += d;
    }
    std::string minifat_bytes;
    for (auto v : minifat) put32(minifat_bytes, v);

    const std::uint32_t entries = static_cast<std::uint32_t>(streams.size() + (opt.root ? 1 : 0));
    const std::uint32_t dir_n = std::max<std::uint32_t>(1, sectors_for(entries * 128));
    const std::uint32_t minifat_n = sectors_for(minifat_bytes.size());
    const std::uint32_t ministream_n = sectors_for(ministream.size());
    std::uint32_t content = dir_n + minifat_n + ministream_n;
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (!in_mini[i]) content += sectors_for(streams[i].data.size());
    std::uint32_t fat_n = 1;
    while ((reserved + fat_n + content) > fat_n * (ss / 4)) ++fat_n;
    if (fat_n > 109) throw std::runtime_error("test_cfb: too many FAT sectors for the header DIFAT");

    std::vector<std::uint32_t> fat(fat_n * (ss / 4), kFree);
    std::uint32_t next = reserved;
    b.first_fat = next;
    b.fat_sectors = fat_n;
    for (std::uint32_t k = 0; k < fat_n; ++k) fat[next++] = kFatSect;
    auto place = [&](std::uint32_t n) {
        if (n == 0) return kEnd;
        const std::uint32_t first = next;
        for (std::uint32_t k = 0; k < n; ++k) fat[first + k] = k + 1 < n ? first + k + 1 : kEnd;
        next += n;
        return first;
    };
    b.dir_start = place(dir_n);
    b.minifat_start = place(minifat_n);
    b.ministream_start = place(ministream_n);
    for (std::size_t i = 0; i < streams.size(); ++i)
        b.starts.push_back(in_mini[i] ? mini_starts[i] : place(sectors_for(streams[i].data.size())));

    // Directory.
    std::string dir;
    if (opt.root) dir += dir_entry(u"Root Entry", 5, b.ministream_start, static_cast<std::uint32_t>(ministream.size()));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto& s = streams[i];
        const std::uint32_t lo = s.declare ? s.size_lo : static_cast<std::uint32_t>(s.data.size());
        const std::uint32_t hi = s.declare ? s.size_hi : 0;
        dir += dir_entry(s.name, s.type, s.type == 2 ? b.starts[i] : kEnd, s.type == 2 ? lo : 0, hi);
    }
    dir.resize(dir_n * ss, '\0');

    // Header.
    std::string out;
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.resize(0x18, '\0');
    put16(out, 0x3E);
    put16(out, opt.shift == 12 ? 4 : 3);
    put16(out, 0xFFFE);
    put16(out, opt.shift);
    put16(out, 6);
    out.resize(0x2C, '\0');
    put32(out, fat_n);
    put32(out, b.dir_start);
    put32(out, 0);
    put32(out, opt.cutoff);
    put32(out, b.minifat_start);
    put32(out, minifat_n);
    put32(out, kEnd);  // first DIFAT sector
    put32(out, 0);
    for (std::uint32_t k = 0; k < 109; ++k) put32(out, k < fat_n ? b.first_fat + k : kFree);
    out.resize(b.header_block, '\0');

    // Sectors in order.
    std::string body(static_cast<std::size_t>(next) * ss, '\0');
    auto write = [&](std::uint32_t first, const std::string& data) {
        if (first == kEnd) return;
        body.replace(static_cast<std::size_t>(first) * ss, data.size(), data);
    };
    std::string fat_bytes;
    for (auto v : fat) put32(fat_bytes, v);
    write(b.first_fat, fat_bytes);
    write(b.dir_start, dir);
    write(b.minifat_start, minifat_bytes);
    write(b.ministream_start, ministream);
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (!in_mini[i]) write(b.starts[i], streams[i].data);
    // The header block already covers the sectors it overlaps.
    out += body.substr(static_cast<std::size_t>(reserved) * ss);
    b.bytes = std::move(out);
    return b;
}

}  // namespace quorl::test_cfb
