// Ole: a read-only reader of compound files, the small file system of sectors, allocation tables
// and a directory inside one file that holds Word, PowerPoint and Excel 97-2003 documents (and
// password-protected current Office documents).
//
// Contract
//   * The reader works on a view of the whole file in memory and never writes. The caller owns the
//     bytes and keeps them alive, unmoved, for as long as the Ole (or a copy of it) is used.
//   * Only four conditions are errors: not a compound file, a bad sector shift, a directory
//     without a root entry, and a stream asked for by name that is not there (messages below).
//     Every other kind of damage (sectors past the end of the file, broken or looping chains,
//     table entries pointing nowhere, sizes larger than their chain) gives shorter or empty data;
//     the caller decides what that means.
//   * Everything is bounded by the file: the allocation tables hold at most one entry per four
//     bytes of the file (a table sector listed twice is read once), a chain visits each sector at
//     most once (a loop ends it), so the bytes of any chain or stream never exceed the file's size,
//     whatever sizes the file declares.
//   * The directory is used as a flat list in file order, not as a tree: a stream inside a
//     sub-storage is found by name like one at the top.
//
// Sector k of the file starts at byte (k + 1) x sector size; mini sector k starts at byte 64 x k of
// the mini stream (the root entry's stream). A stream smaller than the header's mini stream cutoff
// lives in the mini stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/error.h"

namespace quorl {

class Ole {
public:
    // The messages of the four errors.
    static constexpr const char* kNotCompound = "不是 Office 97-2003 文件";  // < 512 bytes or no signature
    static constexpr const char* kBadHeader = "文件头已损坏";                // sector shift outside 7..16
    static constexpr const char* kBadDirectory = "文件目录已损坏";           // no root entry (type 5)
    // "文件里缺少 {name}": stream() of a name no stream entry has (code NotFound).
    static std::string missing_message(std::string_view name);

    // Directory entry object types.
    static constexpr std::uint8_t kStorage = 1;
    static constexpr std::uint8_t kStream = 2;
    static constexpr std::uint8_t kRoot = 5;

    // A chain start (or table entry) of 0xFFFFFFFE or more ends a chain: end of chain, free.
    static constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

    // One directory entry, as read from the file.
    struct Entry {
        // The name as UTF-8 (UTF-16LE in the file; unpaired surrogates become U+FFFD).
        std::string name;
        std::uint32_t start = 0;
        std::uint8_t type = 0;
        // With 512-byte sectors only the low 32 bits of the size field count.
        std::uint64_t size = 0;
    };

    // Parses header, FAT, directory, mini FAT and mini stream. Errors: kNotCompound, kBadHeader,
    // kBadDirectory. Only the first 8 bytes, the sector shift, the directory, mini FAT and DIFAT
    // starts, the mini stream cutoff and the 109 header DIFAT entries are read from the header.
    static Result<Ole> open(std::string_view data);

    // The bytes of the sector chain starting at `start`, through the FAT, cut to `limit` when one
    // is given. A start of kEndOfChain or more gives no bytes; a chain that ends early gives fewer.
    std::string chain(std::uint32_t start, std::optional<std::uint64_t> limit = std::nullopt) const;

    // The bytes of the first stream entry (type 2), in file order, named exactly `name` (code unit
    // for code unit, case-sensitive), or missing_message(name) with code NotFound.
    Result<std::string> stream(std::string_view name) const;

    // The first stream entry named `name`, or null. With ignore_case, names are compared with
    // Unicode simple case folding, as compound files compare names.
    const Entry* find(std::string_view name, bool ignore_case = false) const;
    // The bytes of a stream entry (one of entries()): from the mini stream when its size is below
    // the cutoff, else through the FAT; at most its size and never more than the file holds.
    std::string read(const Entry& entry) const;

    // Every directory entry in file order (storages, streams, the root and unused entries alike).
    const std::vector<Entry>& entries() const { return dir_; }
    std::uint32_t sector_size() const { return sector_size_; }
    std::uint64_t mini_cutoff() const { return mini_cutoff_; }

private:
    std::string_view data_;
    std::uint32_t sector_size_ = 512;
    std::uint64_t mini_cutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> minifat_;
    std::string ministream_;
    std::vector<Entry> dir_;

    // The sector's bytes when it lies wholly inside the data.
    std::optional<std::string_view> sector(std::uint64_t k) const;
    std::string mini_chain(std::uint32_t start, std::uint64_t size) const;
};

}  // namespace quorl
