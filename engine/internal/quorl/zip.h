// ZIP archives in memory: reading a package's entries under caps that stop a bomb, and writing the
// archives the system makes. Office packages, converted legacy files and the copies of both go
// through here.
//
// Every archive written goes through zip_parts: Deflate at level 6, modification time 1980-01-01
// 00:00:00, Unix mode 0644, no encryption, no forced ZIP64. No clock is read, so the same entries
// always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/error.h"

namespace quorl::zip {

// Caps on what a package may inflate to. A ZIP entry of a few kilobytes can inflate to gigabytes
// (a zip bomb); each cap is checked on the bytes actually inflated, never on sizes the archive
// claims, and every refusal names the cap.
struct ZipLimits {
    std::uint64_t entry_bytes = 256ull << 20;  // one entry, inflated
    std::uint64_t total_bytes = 512ull << 20;  // all entries together, inflated
    // Deflate cannot do better than about 1032:1, which only crafted, highly repetitive data comes
    // near; real Office parts stay far below this ratio. Entries up to ratio_grace bytes are not
    // checked, so tiny, very regular parts never trip it.
    std::uint64_t ratio = 500;
    std::uint64_t ratio_grace = 1ull << 20;
    // Entries of one package; the central directory of a large file could otherwise list millions.
    std::size_t entries = 100'000;
};

// "256 MiB", "200 倍" and so on, for messages.
std::string size_text(std::uint64_t bytes);

// The entries of a ZIP archive held in memory, in archive order.
struct ZipEntries {
    std::vector<std::string> names;
    std::vector<std::string> data;
};

// Reads every entry of the archive `bytes` (stored or Deflate, no password). Errors: "文件已损坏，或者
// 不是 Office 文件" when the bytes are not a readable archive, the archive reader's own message for an
// entry it cannot open or read, and the caps of `limits`.
Result<ZipEntries> read_zip(std::string_view bytes, const ZipLimits& limits = {});

// Part list: (entry name, bytes), in archive order.
using PartList = std::vector<std::pair<std::string, std::string>>;

// A ZIP archive of the parts, in list order, with the fixed entry options above. The archive
// writer's errors are passed up unchanged; no partial archive is returned.
Result<std::string> zip_parts(const PartList& parts);

}  // namespace quorl::zip
