// The pictures of Word, PowerPoint and Excel 97-2003 files: their picture records (BLIPs) read out of
// the streams that keep them, as picture files for the minimal packages the files are converted into.
//
// A BLIP record is an 8-byte header (version and instance, type, length) and a body: one or two
// 16-byte ids, then for bitmaps (PNG, JPEG, DIB, TIFF) a tag byte and the file, for drawings (EMF,
// WMF, PICT) a 34-byte header (the inflated size, bounds, the shown size in EMU, the stored size,
// the compression) and the drawing, usually deflated. Every length and count read from the file is
// checked against the bytes at hand; nothing read here is passed on unread: what cannot be made into
// a picture is carried as it is under a picture name, and opening then takes it as undecodable.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorl/legacy.h"
#include "quorl/ole.h"
#include "util/little_endian.h"

namespace quorl::legacy {

namespace {

using le::u16;
using le::u32;

enum class Blip : std::uint8_t { Emf, Wmf, Pict, Jpeg, Png, Dib, Tiff };

struct BlipType {
    std::uint16_t type, one_id, two_ids;  // record type; instances with one and with two ids
    Blip kind;
};
constexpr BlipType kBlips[] = {
    {0xF01A, 0x3D4, 0x3D5, Blip::Emf},  {0xF01B, 0x216, 0x217, Blip::Wmf},  {0xF01C, 0x542, 0x543, Blip::Pict},
    {0xF01D, 0x46A, 0x46B, Blip::Jpeg}, {0xF01D, 0x6E2, 0x6E3, Blip::Jpeg}, {0xF02A, 0x46A, 0x46B, Blip::Jpeg},
    {0xF02A, 0x6E2, 0x6E3, Blip::Jpeg}, {0xF01E, 0x6E0, 0x6E1, Blip::Png},  {0xF01F, 0x7A8, 0x7A9, Blip::Dib},
    {0xF029, 0x6E4, 0x6E5, Blip::Tiff},
};

constexpr std::uint64_t kEmuPerPixel = 9525;  // at 96 pixels per inch
// A drawing is inflated up to this size; a larger one is carried as stored (and so blanked).
constexpr std::size_t kMaxDrawing = 64u << 20;

bool metafile(Blip k) { return k == Blip::Emf || k == Blip::Wmf || k == Blip::Pict; }

std::string_view extension(Blip k) {
    switch (k) {
        case Blip::Emf: return "emf";
        case Blip::Wmf: return "wmf";
        case Blip::Pict: return "pict";
        case Blip::Jpeg: return "jpeg";
        case Blip::Png: return "png";
        case Blip::Dib: return "bmp";
        case Blip::Tiff: return "tiff";
    }
    return "png";
}

struct Header {
    Blip kind;
    std::size_t ids;  // bytes of the ids: 16 or 32
    std::uint32_t length;
};

// The BLIP record header at `at`, when there is one (the caller checked that 8 bytes are there).
std::optional<Header> blip_header(std::string_view s, std::size_t at) {
    const std::uint16_t ver_inst = u16(s, at), type = u16(s, at + 2);
    if ((ver_inst & 0xF) != 0) return std::nullopt;
    const std::uint16_t inst = ver_inst >> 4;
    for (const BlipType& t : kBlips) {
        if (t.type != type || (inst != t.one_id && inst != t.two_ids)) continue;
        const Header h{t.kind, inst == t.two_ids ? std::size_t{32} : std::size_t{16}, u32(s, at + 4)};
        // The ids and the tag byte or drawing header must fit in the record.
        if (h.length < h.ids + (metafile(t.kind) ? 34 : 1)) return std::nullopt;
        return h;
    }
    return std::nullopt;
}

std::uint32_t be16(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8 | static_cast<unsigned char>(b[at + 1]);
}

// The pixel size a bitmap file declares in its header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pixel_size(std::string_view b, Blip k) {
    if (k == Blip::Png && b.size() >= 24 && b.starts_with("\x89PNG"))
        return std::pair{be16(b, 16) << 16 | be16(b, 18), be16(b, 20) << 16 | be16(b, 22)};
    if (k == Blip::Dib && b.size() >= 26 && b.starts_with("BM")) {
        const auto h = static_cast<std::int32_t>(u32(b, 22));
        return std::pair{u32(b, 18), h < 0 ? 0u - static_cast<std::uint32_t>(h) : static_cast<std::uint32_t>(h)};
    }
    if (k == Blip::Jpeg && b.starts_with("\xFF\xD8")) {
        for (std::size_t at = 2; at + 9 < b.size();) {
            if (static_cast<unsigned char>(b[at]) != 0xFF) break;
            const auto m = static_cast<unsigned char>(b[at + 1]);
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
                return std::pair{be16(b, at + 7), be16(b, at + 5)};
            at += 2 + be16(b, at + 2);
        }
    }
    return std::nullopt;
}

// A device-independent bitmap as a bitmap file: the 14-byte file header that says where the pixels
// start (after the info header, the colour masks of a 40-byte header with bit fields, the palette).
// A DIB whose header cannot be read is given a header anyway; decoding it then fails.
std::string bitmap_file(std::string_view dib) {
    std::uint64_t offset = 14;
    if (dib.size() >= 16) {
        const std::uint32_t size = u32(dib, 0);
        if (size == 12) {
            const std::uint32_t bits = u16(dib, 10);
            offset += 12 + (bits <= 8 ? (std::uint64_t{1} << bits) * 3 : 0);
        } else if (size >= 40 && dib.size() >= 36) {
            const std::uint32_t bits = u16(dib, 14), compression = u32(dib, 16), used = u32(dib, 32);
            const std::uint64_t colours = used ? used : bits <= 8 ? std::uint64_t{1} << bits : 0;
            const std::uint64_t masks = size == 40 ? (compression == 3 ? 12 : compression == 6 ? 16 : 0) : 0;
            offset += size + masks + colours * 4;
        }
    }
    offset = std::min<std::uint64_t>(offset, 14 + dib.size());
    const std::uint64_t total = 14 + dib.size();
    std::string out = "BM";
    for (std::uint64_t v : {total, std::uint64_t{0}, offset})
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    out += dib;
    return out;
}

// Zlib data inflated to exactly `size` bytes; none when it is damaged or holds more or less.
std::optional<std::string> inflate_exact(std::string_view in, std::size_t size) {
    if (size == 0 || size > kMaxDrawing) return std::nullopt;
    std::string out(size, '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), 0x7FFF'FFFF));
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(size);
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

// The picture of a BLIP record's body (cut to what the stream holds).
Picture picture_of(const Header& h, std::string_view body) {
    Picture p;
    p.extension = extension(h.kind);
    if (!metafile(h.kind)) {
        const std::string_view file = body.substr(std::min(body.size(), h.ids + 1));
        p.bytes = h.kind == Blip::Dib ? bitmap_file(file) : std::string(file);
        if (const auto size = pixel_size(p.bytes, h.kind)) {
            p.cx = std::uint64_t{size->first} * kEmuPerPixel;
            p.cy = std::uint64_t{size->second} * kEmuPerPixel;
        }
        return p;
    }
    const std::size_t at = h.ids;
    if (body.size() < at + 34) {
        p.bytes = std::string(body);
        return p;
    }
    const std::uint32_t inflated = u32(body, at);
    const auto shown_x = static_cast<std::int32_t>(u32(body, at + 20)),
               shown_y = static_cast<std::int32_t>(u32(body, at + 24));
    const std::uint32_t stored = u32(body, at + 28);
    const auto compression = static_cast<unsigned char>(body[at + 32]);
    std::string_view data = body.substr(at + 34);
    if (stored < data.size()) data = data.substr(0, stored);
    std::optional<std::string> drawing;
    if (compression == 0x00) drawing = inflate_exact(data, inflated);
    p.bytes = drawing ? std::move(*drawing) : std::string(data);
    if (shown_x > 0 && shown_y > 0) {
        p.cx = static_cast<std::uint64_t>(shown_x);
        p.cy = static_cast<std::uint64_t>(shown_y);
    }
    return p;
}

// `pictures` without repeats (the same file under the same extension), in order.
void drop_repeats(std::vector<Picture>& pictures) {
    std::unordered_map<std::size_t, std::vector<std::size_t>> seen;
    std::vector<Picture> kept;
    for (Picture& p : pictures) {
        auto& same = seen[std::hash<std::string>{}(p.bytes)];
        const bool repeat = std::any_of(same.begin(), same.end(), [&](std::size_t k) {
            return kept[k].bytes == p.bytes && kept[k].extension == p.extension;
        });
        if (repeat) continue;
        same.push_back(kept.size());
        kept.push_back(std::move(p));
    }
    pictures = std::move(kept);
}

// The pictures of a drawing group's picture store (an OfficeArt container 0xF000 holding the store
// 0xF001 of entries 0xF007) whose record an entry holds but whose header is not a picture's: the scan
// does not find them, and they are carried as damaged pictures. An entry is 36 bytes, the length of
// its name at byte 33, the name, then the picture record when the entry holds one.
void damaged_in_store(std::string_view s, std::vector<Picture>& out, int depth = 0) {
    for (std::size_t at = 0; at + 8 <= s.size();) {
        const std::uint16_t type = u16(s, at + 2);
        const std::string_view body = s.substr(at + 8, std::min<std::size_t>(u32(s, at + 4), s.size() - at - 8));
        if (type == 0xF000 || type == 0xF001) {
            if (depth < 2) damaged_in_store(body, out, depth + 1);  // the store inside the group
        } else if (type == 0xF007 && body.size() > 36) {
            const std::size_t held = 36 + static_cast<unsigned char>(body[33]);
            if (held < body.size() && (body.size() - held < 8 || !blip_header(body, held)))
                out.push_back(Picture{std::string(body.substr(held)), "png", 0, 0});
        }
        at += 8 + body.size();
    }
}

Result<std::vector<Picture>> counted(std::vector<Picture> pictures) {
    drop_repeats(pictures);
    if (pictures.size() > kMaxLegacyPictures)
        return fail(
            "文件里的图片超过 " + std::to_string(kMaxLegacyPictures) + " 张，无法逐张检查，请把文件拆成几份再打开",
            Error::Code::TooLarge);
    return pictures;
}

}  // namespace

void scan_blips(std::string_view s, std::vector<Picture>& out) {
    for (std::size_t at = 0; at + 8 <= s.size() && out.size() <= kMaxLegacyPictures;) {
        // Every BLIP record type is 0xF0xx: its fourth byte is 0xF0.
        if (static_cast<unsigned char>(s[at + 3]) != 0xF0) {
            ++at;
            continue;
        }
        const auto h = blip_header(s, at);
        if (!h) {
            ++at;
            continue;
        }
        const std::string_view body = s.substr(at + 8, std::min<std::size_t>(h->length, s.size() - at - 8));
        out.push_back(picture_of(*h, body));
        at += 8 + body.size();
    }
}

Result<std::vector<Picture>> doc_pictures(std::string_view file) {
    auto ole = Ole::open(file);
    if (!ole) return std::unexpected(std::move(ole.error()));
    std::vector<Picture> out;
    // Pictures in the text first, then the floating ones (kept in the main stream, listed in the
    // table stream's drawing store, where a store may also hold them itself).
    for (const char* name : {"Data", "WordDocument", "1Table", "0Table"})
        if (const Ole::Entry* e = ole->find(name)) scan_blips(ole->read(*e), out);
    return counted(std::move(out));
}

Result<std::vector<Picture>> ppt_pictures(std::string_view file) {
    auto ole = Ole::open(file);
    if (!ole) return std::unexpected(std::move(ole.error()));
    const Ole::Entry* e = ole->find("Pictures");
    if (!e) return std::vector<Picture>();
    const std::string s = ole->read(*e);
    // The stream is the pictures' records one after another. A record that is not a picture (a
    // damaged one) is carried as it is, up to the next record when its length can be trusted,
    // else to the end of the stream; a tail of zero bytes is padding.
    std::vector<Picture> out;
    for (std::size_t at = 0; at < s.size() && out.size() <= kMaxLegacyPictures;) {
        const std::string_view rest = std::string_view(s).substr(at);
        if (rest.find_first_not_of('\0') == std::string_view::npos) break;
        const auto h = rest.size() >= 8 ? blip_header(rest, 0) : std::nullopt;
        if (!h) {
            const std::uint64_t length = rest.size() >= 8 ? u32(rest, 4) : rest.size();
            const std::size_t take = 8 + length <= rest.size() ? static_cast<std::size_t>(8 + length) : rest.size();
            out.push_back(Picture{std::string(rest.substr(0, take)), "png", 0, 0});
            at += take;
            continue;
        }
        const std::string_view body = rest.substr(8, std::min<std::size_t>(h->length, rest.size() - 8));
        out.push_back(picture_of(*h, body));
        at += 8 + body.size();
    }
    return counted(std::move(out));
}

Result<std::vector<Picture>> xls_pictures(std::string_view file) {
    auto ole = Ole::open(file);
    if (!ole) return std::unexpected(std::move(ole.error()));
    const Ole::Entry* e = ole->find("Workbook", true);
    if (!e) e = ole->find("Book", true);
    if (!e) return std::vector<Picture>();
    const std::string s = ole->read(*e);
    // The drawing group: the bodies of a drawing-group record (0x00EB) and of the records that
    // continue it (0x00EB and 0x003C), joined; a group is scanned when another record ends it.
    std::vector<Picture> out;
    std::string group;
    bool in_group = false;
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const std::uint16_t type = u16(s, at), size = u16(s, at + 2);
        if (s.size() - at - 4 < size) break;
        const std::string_view body = std::string_view(s).substr(at + 4, size);
        if (type == 0x00EB || (in_group && type == 0x003C)) {
            group += body;
            in_group = true;
        } else if (in_group) {
            scan_blips(group, out);
            damaged_in_store(group, out);
            group.clear();
            in_group = false;
        }
        at += 4 + size;
    }
    if (in_group) {
        scan_blips(group, out);
        damaged_in_store(group, out);
    }
    return counted(std::move(out));
}

}  // namespace quorl::legacy
