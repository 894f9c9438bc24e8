// Builds ZIP archives in memory for the document tests: packages made from part texts, and archives
// that are broken on purpose (unknown compression methods, encrypted entries, entries that inflate
// far beyond their size). Written by hand so a test controls every header field.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorl::test_zip {

struct Entry {
    std::string name;
    std::string content;
    bool deflate = true;
    // Raw entry data written as is (already compressed) instead of `content`; `declared_size`
    // is then the uncompressed size the headers claim and `crc` their checksum.
    bool raw = false;
    std::uint64_t declared_size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0xFFFF;  // 0xFFFF: stored or Deflate as `deflate` says
    bool encrypted = false;
};

inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// Raw Deflate (no zlib header) of `data` at level 9.
inline std::string deflate_raw(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A raw Deflate stream that inflates to `blocks` MiB of zero bytes while being only a few bytes per
// MiB: one fully flushed block of a MiB of zeros repeated (a full flush makes every copy identical
// and independent of what came before), then an empty final block.
inline std::string deflate_zeros_mib(std::size_t blocks) {
    const std::string mib(1u << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(deflateBound(&z, mib.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mib.data()));
    z.avail_in = static_cast<uInt>(mib.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    std::string tail(64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(tail.data());
    z.avail_out = static_cast<uInt>(tail.size());
    deflate(&z, Z_FINISH);
    tail.resize(tail.size() - z.avail_out);
    deflateEnd(&z);
    std::string out;
    out.reserve(block.size() * blocks + tail.size());
    for (std::size_t i = 0; i < blocks; ++i) out += block;
    return out + tail;
}

// The archive of `entries`, in order.
inline std::string build(const std::vector<Entry>& entries) {
    std::string out, directory;
    for (const auto& e : entries) {
        std::string data;
        std::uint32_t crc, size;
        std::uint16_t method;
        if (e.raw) {
            data = e.content;
            crc = e.crc;
            size = static_cast<std::uint32_t>(e.declared_size);
            method = e.method == 0xFFFF ? 8 : e.method;
        } else {
            crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size())));
            size = static_cast<std::uint32_t>(e.content.size());
            data = e.deflate ? deflate_raw(e.content) : e.content;
            method = e.method != 0xFFFF ? e.method : e.deflate ? 8 : 0;
        }
        const std::uint16_t flags = static_cast<std::uint16_t>((e.encrypted ? 1 : 0) | 0x800);  // UTF-8 names
        const auto offset = static_cast<std::uint32_t>(out.size());
        auto common = [&](std::string& h) {
            put16(h, 20);  // version needed
            put16(h, flags);
            put16(h, method);
            put16(h, 0);     // time
            put16(h, 0x21);  // date: 1980-01-01
            put32(h, crc);
            put32(h, static_cast<std::uint32_t>(data.size()));
            put32(h, size);
            put16(h, static_cast<std::uint32_t>(e.name.size()));
            put16(h, 0);  // extra
        };
        put32(out, 0x04034b50);
        common(out);
        out += e.name;
        out += data;

        put32(directory, 0x02014b50);
        put16(directory, 20);  // made by
        common(directory);
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += e.name;
    }
    const auto dir_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, dir_offset);
    put16(out, 0);
    return out;
}

// A package of text parts, each deflated.
inline std::string package(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::vector<Entry> entries;
    for (const auto& [name, content] : parts) entries.push_back(Entry{.name = name, .content = content});
    return build(entries);
}

}  // namespace quorl::test_zip
