// Entries of a ZIP archive that share bytes. Each entry names its local header in the central
// directory; a crafted archive lets many entries name one header, or lets their data overlap, so that a
// few kilobytes inflate once per entry (2,000 entries over one 1 MB part read 2 GB). Real packages
// never share bytes between entries, so any sharing is refused before anything is inflated.
//
// libzip does not tell where an entry's local header is, so the central directory is read here as
// well, and used only when it is the one libzip read (the same names and sizes in the same order).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "util/little_endian.h"
#include "zip_overlap.h"

namespace quorl::zip {

namespace {

constexpr std::uint32_t LOCAL_HEADER = 0x04034b50, CENTRAL_HEADER = 0x02014b50, END = 0x06054b50,
                        END64_LOCATOR = 0x07064b50, END64 = 0x06064b50;
constexpr std::uint32_t MAX32 = 0xFFFFFFFFu;

std::uint64_t u64(std::string_view b, std::size_t at) {
    return static_cast<std::uint64_t>(le::u32(b, at)) | static_cast<std::uint64_t>(le::u32(b, at + 4)) << 32;
}

struct CentralEntry {
    std::string_view name;
    std::uint64_t compressed;
    std::uint64_t local_header;
};

// The central directory whose end record is at `end`, or nothing when it does not read.
std::optional<std::vector<CentralEntry>> central_directory(std::string_view b, std::size_t end) {
    if (end + 22 > b.size()) return std::nullopt;
    std::uint64_t entries = le::u16(b, end + 10), at = le::u32(b, end + 16);
    if (entries == 0xFFFF || at == MAX32) {
        // ZIP64: the locator stands right before the end record and points at the ZIP64 end record.
        if (end < 20 || le::u32(b, end - 20) != END64_LOCATOR) return std::nullopt;
        const std::uint64_t end64 = u64(b, end - 20 + 8);
        if (end64 > b.size() || b.size() - end64 < 56 || le::u32(b, end64) != END64) return std::nullopt;
        entries = u64(b, end64 + 32);
        at = u64(b, end64 + 48);
    }
    std::vector<CentralEntry> out;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (at > b.size() || b.size() - at < 46 || le::u32(b, at) != CENTRAL_HEADER) return std::nullopt;
        const std::size_t name_len = le::u16(b, at + 28), extra_len = le::u16(b, at + 30),
                          comment_len = le::u16(b, at + 32);
        if (b.size() - at - 46 < name_len + extra_len + comment_len) return std::nullopt;
        CentralEntry e{b.substr(at + 46, name_len), le::u32(b, at + 20), le::u32(b, at + 42)};
        const bool big_size = le::u32(b, at + 24) == MAX32, big_compressed = e.compressed == MAX32,
                   big_offset = e.local_header == MAX32;
        if (big_size || big_compressed || big_offset) {
            // The ZIP64 extra field holds, in this order, the sizes and the offset that did not fit.
            std::string_view extra = b.substr(at + 46 + name_len, extra_len);
            bool found = false;
            while (extra.size() >= 4 && !found) {
                const std::size_t id = le::u16(extra, 0), len = le::u16(extra, 2);
                if (extra.size() - 4 < len) return std::nullopt;
                if (id == 0x0001) {
                    std::string_view field = extra.substr(4, len);
                    std::size_t p = 0;
                    auto next = [&](std::uint64_t& v) {
                        if (field.size() < p + 8) return false;
                        v = u64(field, p);
                        p += 8;
                        return true;
                    };
                    std::uint64_t size = 0;
                    if ((big_size && !next(size)) || (big_compressed && !next(e.compressed)) ||
                        (big_offset && !next(e.local_header)))
                        return std::nullopt;
                    found = true;
                }
                extra.remove_prefix(4 + len);
            }
            if (!found) return std::nullopt;
        }
        out.push_back(e);
        at += 46 + name_len + extra_len + comment_len;
    }
    return out;
}

// Whether `entries` is the directory libzip read: as many entries, with the same names (as stored)
// and compressed sizes, in the same order.
bool is_libzips(const std::vector<CentralEntry>& entries, zip_t* archive) {
    if (static_cast<zip_int64_t>(entries.size()) != zip_get_num_entries(archive, 0)) return false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const char* name = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        zip_stat_t st;
        zip_stat_init(&st);
        if (!name || entries[i].name != name || zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &st) != 0 ||
            !(st.valid & ZIP_STAT_COMP_SIZE) || st.comp_size != entries[i].compressed)
            return false;
    }
    return true;
}

}  // namespace

Result<void> refuse_shared_bytes(std::string_view b, zip_t* archive) {
    // The end record is in the last 65,557 bytes; the one nearest the end whose directory is libzip's
    // counts.
    std::optional<std::vector<CentralEntry>> entries;
    if (b.size() >= 22) {
        const std::size_t lowest = b.size() - 22 > 65'535 ? b.size() - 22 - 65'535 : 0;
        for (std::size_t end = b.size() - 22 + 1; end-- > lowest;) {
            if (le::u32(b, end) != END) continue;
            entries = central_directory(b, end);
            if (entries && is_libzips(*entries, archive)) break;
            entries.reset();
        }
    }
    if (!entries) return fail("文件已损坏，或者不是 Office 文件");

    // Each entry's bytes: its local header, name and extra field as the local header gives them,
    // then its compressed data.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    spans.reserve(entries->size());
    for (const CentralEntry& e : *entries) {
        if (e.local_header > b.size() || b.size() - e.local_header < 30 || le::u32(b, e.local_header) != LOCAL_HEADER)
            return fail("文件已损坏，或者不是 Office 文件");
        const std::uint64_t header = 30 + le::u16(b, e.local_header + 26) + le::u16(b, e.local_header + 28);
        spans.emplace_back(e.local_header, e.local_header + header + e.compressed);
    }
    std::ranges::sort(spans);
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return fail("压缩包里有几个条目共用同一段数据，文件可能是恶意构造的");
    return {};
}

}  // namespace quorl::zip
