// BIFF record reading: the record walk over a workbook stream, little-endian fields, strings that run
// on across CONTINUE records, and the decisions about cell values (compact numbers, date formats).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/little_endian.h"

namespace quorl::xls::biff {

// Record types read.
enum : std::uint16_t {
    kFormula = 0x0006,
    kExternSheet = 0x0017,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kSupBook = 0x01AE,
    kShrFmla = 0x04BC,
    kFormat = 0x041E,
    kBof = 0x0809,
};

using le::u16;
using le::u32;
inline double f64(std::string_view b, std::size_t at) {
    std::uint64_t bits = static_cast<std::uint64_t>(u32(b, at)) | static_cast<std::uint64_t>(u32(b, at + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

struct Record {
    std::uint16_t type = 0;
    std::string_view body;
    std::size_t offset = 0;  // of the record header in the stream
};

// Walks the records of a stream from an offset. A record whose header or body would run past the end
// of the stream (or past `end`) is not returned: the walk ends there.
class Records {
public:
    Records(std::string_view stream, std::size_t at, std::size_t end = std::string_view::npos)
        : s_(stream.substr(0, end < stream.size() ? end : stream.size())), at_(at) {}

    std::optional<Record> next() {
        auto r = peek();
        if (r) at_ = r->offset + 4 + r->body.size();
        return r;
    }
    std::optional<Record> peek() const {
        if (at_ > s_.size() || s_.size() - at_ < 4) return std::nullopt;
        const std::uint16_t type = u16(s_, at_);
        const std::uint16_t size = u16(s_, at_ + 2);
        if (s_.size() - at_ - 4 < size) return std::nullopt;
        return Record{type, s_.substr(at_ + 4, size), at_};
    }

private:
    std::string_view s_;
    std::size_t at_;
};

// The body of a record and the bodies of the CONTINUE records right after it, read as one run of bytes
// in which character data carries a fresh option byte at each record boundary.
class Pieces {
public:
    // `pieces` holds at least the first record's body.
    explicit Pieces(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {
        if (pieces_.empty()) pieces_.emplace_back();
    }

    // Reads n raw bytes across record boundaries into `out` (appended) when given.
    bool raw(std::size_t n, std::string* out = nullptr) {
        while (n > 0) {
            if (!settle()) return false;
            const std::string_view p = pieces_[piece_];
            const std::size_t take = std::min(n, p.size() - at_);
            if (out) out->append(p.substr(at_, take));
            at_ += take;
            n -= take;
        }
        return true;
    }
    std::optional<std::uint8_t> byte() {
        std::string b;
        if (!raw(1, &b)) return std::nullopt;
        return static_cast<std::uint8_t>(b[0]);
    }
    std::optional<std::uint16_t> word() {
        std::string b;
        if (!raw(2, &b)) return std::nullopt;
        return u16(b, 0);
    }
    std::optional<std::uint32_t> dword() {
        std::string b;
        if (!raw(4, &b)) return std::nullopt;
        return u32(b, 0);
    }

    // Reads `count` characters, one byte each (the low byte of UTF-16) or two (UTF-16LE) as `high`
    // says; at a record boundary inside the characters the next record starts with an option byte
    // whose bit 0 gives the width of the characters that follow. Appends UTF-16 code units.
    bool chars(std::size_t count, bool high, std::u16string& out) {
        while (count > 0) {
            const std::size_t width = high ? 2 : 1;
            if (pieces_[piece_].size() - at_ < width) {
                // This record is used up (a lone byte left of a two-byte character is damage and is
                // passed over): the next one opens with the option byte.
                if (!next_piece()) return false;
                const std::string_view p = pieces_[piece_];
                if (p.empty()) continue;
                high = (static_cast<unsigned char>(p[0]) & 1) != 0;
                at_ = 1;
                continue;
            }
            const std::string_view p = pieces_[piece_];
            const std::size_t take = std::min(count, (p.size() - at_) / width);
            for (std::size_t k = 0; k < take; ++k, at_ += width)
                out.push_back(high ? u16(p, at_) : static_cast<unsigned char>(p[at_]));
            count -= take;
        }
        return true;
    }

private:
    // Moves to a piece with bytes left; false at the end of the last one.
    bool settle() {
        while (piece_ < pieces_.size() && at_ == pieces_[piece_].size()) {
            if (!next_piece()) return false;
        }
        return piece_ < pieces_.size();
    }
    bool next_piece() {
        if (piece_ + 1 >= pieces_.size()) return false;
        ++piece_;
        at_ = 0;
        return true;
    }

    std::vector<std::string_view> pieces_;
    std::size_t piece_ = 0;
    std::size_t at_ = 0;
};

// The value of a compact number (RK): a 30-bit integer or the high 30 bits of a double, optionally
// divided by 100. `integer` tells the integer form without the division.
struct Rk {
    double value;
    bool integer;
    std::int64_t int_value;
};
Rk decode_rk(std::uint32_t rk);

}  // namespace quorl::xls::biff
