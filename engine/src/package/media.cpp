// Binary parts of a masked copy: macro projects removed, the metadata of media files stripped, and the
// text runs of binary data that detection reads (package.h).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package.h"
#include "package_internal.h"
#include "quorl/utf8.h"
#include "util/charset.h"

namespace quorl::office {

namespace {

// Gives the part after the last slash, or the whole name when it has none: "word/vbaProject.bin"
// gives "vbaProject.bin".
std::string_view base_name(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Reads the four bytes from `at` as one big-endian number, so the caller must make sure `at + 4`
// is within the view. For example, bytes 00 00 01 00 give 256.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}
// Little-endian counterpart of be32: the same bytes 00 00 01 00 give 65536.
std::uint32_t le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// Overwrites four bytes that already exist at `at` with v, least significant byte first. The
// string is never grown, so the caller needs `at + 4 <= b.size()`.
void put_le32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
// Big-endian counterpart of put_le32, most significant byte first.
void put_be32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
}

// --- MP3: ID3 tags ---

std::optional<std::string> strip_id3(std::string_view b) {
    // `body` is a view that is only narrowed from either end, and it is copied once at the end.
    // When nothing was cut, the result is nullopt so the caller keeps the original bytes.
    std::string_view body = b;
    bool changed = false;
    // ID3v2 at the start (repeated tags are possible), its size in four 7-bit bytes.
    while (body.size() >= 10 && body.starts_with("ID3")) {
        const auto s = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(body[i])); };
        // Each of the four size bytes carries 7 bits. For example, bytes 00 00 02 01 give 2 * 128
        // + 1 = 257 bytes of tag after the header.
        std::size_t size = ((s(6) & 0x7F) << 21) | ((s(7) & 0x7F) << 14) | ((s(8) & 0x7F) << 7) | (s(9) & 0x7F);
        // Adds the 10-byte header, plus a 10-byte footer when bit 0x10 of byte 5 is set. The 257
        // above becomes 267, or 277 with the footer.
        size += 10 + ((s(5) & 0x10) ? 10 : 0);  // a footer
        // A tag that claims more than remains takes the rest. The body is then empty, which ends
        // the loop.
        if (size > body.size()) size = body.size();
        body.remove_prefix(size);
        changed = true;
    }
    // ID3v1 (and its extended "TAG+" block) at the end.
    if (body.size() >= 128 && body.substr(body.size() - 128, 3) == "TAG") {
        // An ID3v1 tag is a fixed 128 bytes.
        body.remove_suffix(128);
        changed = true;
        // Checked only after the 128-byte tag is gone, so the extended block must sit directly
        // before it.
        if (body.size() >= 227 && body.substr(body.size() - 227, 4) == "TAG+") body.remove_suffix(227);
    }
    // An APE tag before the end: its footer (32 bytes, the tag's size at byte 12) ends the file. A
    // footer cut shorter than its size field is no tag.
    const std::size_t ape = body.rfind("APETAGEX");
    // The marker must start within the last 32 bytes, because the footer ends the file. At least
    // 16 bytes must follow it so that the size field at offsets 12 to 15 is readable.
    if (ape != std::string_view::npos && body.size() - ape >= 16 && body.size() - ape <= 32) {
        const std::uint32_t size = le32(body, ape + 12);  // items and footer
        // The size counts the items and the footer but not the header. It must cover at least the
        // footer and must not reach before the start of body. For example, ape = 1000 and size 132
        // give start = 900.
        if (size <= ape + 32 && size >= 32) {
            const std::size_t start = ape + 32 - size;
            // An optional 32-byte header before the items goes too, when its marker is present.
            const bool header = start >= 32 && body.substr(start - 32, 8) == "APETAGEX";
            body = body.substr(0, header ? start - 32 : start);
            changed = true;
        }
    }
    if (!changed) return std::nullopt;
    return std::string(body);
}

// --- RIFF (WAV, AVI, WebP): LIST INFO, id3 and metadata chunks ---

bool riff_metadata_chunk(std::string_view id, std::string_view body) {
    // LIST chunks are dropped only when their list type is INFO or adtl. Every other LIST chunk is
    // kept.
    if (id == "LIST") return body.size() >= 4 && (body.substr(0, 4) == "INFO" || body.substr(0, 4) == "adtl");
    return id == "id3 " || id == "ID3 " || id == "bext" || id == "iXML" || id == "EXIF" || id == "XMP " ||
           id == "_PMX" || id == "DISP" || id == "cart";
}

std::optional<std::string> strip_riff(std::string_view b) {
    // The form type sits at bytes 8 to 11 and is only checked later, for WebP.
    if (b.size() < 12 || !b.starts_with("RIFF")) return std::nullopt;
    const std::string_view form = b.substr(8, 4);
    // The 12-byte header is copied first. Its size field is patched once the kept chunks are
    // known.
    std::string out(b.substr(0, 12));
    bool changed = false, webp_vp8x = false;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string_view id = b.substr(at, 4);
        // Chunk bodies occupy an even number of bytes, so a declared size of 5 takes 6 bytes.
        std::size_t size = le32(b, at + 4);
        const std::size_t padded = size + (size & 1);
        // Clamps only the view of a chunk that runs past the end. `padded` keeps the declared
        // size, so the loop then ends.
        if (at + 8 + size > b.size()) size = b.size() - at - 8;
        const std::string_view body = b.substr(at + 8, size);
        if (riff_metadata_chunk(id, body)) {
            changed = true;
        } else {
            if (id == "VP8X") webp_vp8x = true;
            // A kept chunk is copied with its header and pad byte, cut at the end of the input.
            out.append(b.substr(at, std::min(8 + padded, b.size() - at)));
        }
        at += 8 + padded;
    }
    // Trailing bytes too short for a chunk header are copied as they are.
    if (at < b.size()) out.append(b.substr(at));
    if (!changed) return std::nullopt;
    // The RIFF size counts everything after its first 8 bytes.
    put_le32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    // WebP: the extended header's flags no longer announce EXIF or XMP.
    if (form == "WEBP" && webp_vp8x && out.size() >= 21 && out.substr(12, 4) == "VP8X")
        out[20] = static_cast<char>(static_cast<unsigned char>(out[20]) & ~0x0C);
    return out;
}

// --- MP4, MOV, M4A, 3GP: user data and metadata atoms ---

bool mp4_container(std::string_view type) {
    // Only atoms of these types are walked into. Every other kept atom is copied whole.
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" || type == "edts" ||
           type == "dinf";
}

// The atoms of [begin, end), metadata atoms left out; `changed` set when one was.
std::string mp4_without_metadata(std::string_view b, std::size_t begin, std::size_t end, int depth, bool& changed) {
    std::string out;
    std::size_t at = begin;
    // Each atom starts with a 4-byte big-endian size, which includes the header, followed by a
    // 4-byte type.
    while (at + 8 <= end) {
        std::uint64_t size = be32(b, at);
        const std::string_view type = b.substr(at + 4, 4);
        std::size_t header = 8;
        // A size of 1 means a 64-bit size follows and the header is 16 bytes. A size of 0 means
        // the atom runs to the end of the range.
        if (size == 1 && at + 16 <= end) {
            size = static_cast<std::uint64_t>(be32(b, at + 8)) << 32 | be32(b, at + 12);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // From a damaged atom on, the range is copied unchanged. `changed` then reflects only the
        // removals made before it.
        if (size < header || at + size > end) {
            out.append(b.substr(at, end - at));  // damaged: the rest as it is
            return out;
        }
        // A uuid atom is dropped only below the top level, and only when it has room for its
        // 16-byte identifier.
        if (type == "udta" || type == "meta" || type == "ilst" || type == "XMP_" ||
            (type == "uuid" && size >= header + 16 && depth > 0)) {
            changed = true;
        } else if (mp4_container(type) && depth < 8) {
            // Recursion stops at depth 8. Deeper containers are copied whole by the last branch.
            std::string inner = mp4_without_metadata(b, at + header, at + size, depth + 1, changed);
            std::string atom(b.substr(at, header));
            atom += inner;
            // The size field is rewritten to the new length only for an 8-byte header.
            if (header == 8) put_be32(atom, 0, static_cast<std::uint32_t>(atom.size()));
            out += atom;
        } else {
            out.append(b.substr(at, size));
        }
        at += size;
    }
    // A tail too short for an atom header is kept.
    if (at < end) out.append(b.substr(at, end - at));
    return out;
}

// The offset of the first top-level atom of `type`, or none.
std::optional<std::size_t> top_atom(std::string_view b, std::string_view type) {
    // Uses the same size rules as mp4_without_metadata. The type is compared before the size is
    // checked, so a damaged atom can still be found.
    std::size_t at = 0;
    while (at + 8 <= b.size()) {
        std::uint64_t size = be32(b, at);
        if (size == 1 && at + 16 <= b.size())
            size = static_cast<std::uint64_t>(be32(b, at + 8)) << 32 | be32(b, at + 12);
        else if (size == 0) size = b.size() - at;
        if (b.substr(at + 4, 4) == type) return at;
        if (size < 8 || at + size > b.size()) return std::nullopt;
        at += size;
    }
    return std::nullopt;
}

// Moves every chunk offset (stco, co64) inside [begin, end) back by `delta` bytes.
bool shift_chunk_offsets(std::string& b, std::size_t begin, std::size_t end, std::uint64_t delta, int depth) {
    // Returns false on any malformed atom or any offset smaller than delta. By then b may already
    // be partly shifted, and strip_mp4 then drops its copy.
    std::size_t at = begin;
    while (at + 8 <= end) {
        // Only 32-bit sizes are read here. A size of 0 or 1 is below 8 and fails.
        const std::uint64_t size = be32(b, at);
        const std::string_view type = std::string_view(b).substr(at + 4, 4);
        if (size < 8 || at + size > end) return false;
        if (type == "stco" || type == "co64") {
            if (at + 16 > end) return false;
            // These are full atoms: version and flags at offset 8, the entry count at 12, and
            // entries from 16.
            const std::uint32_t count = be32(b, at + 12);
            const std::size_t width = type == "stco" ? 4 : 8;
            // The entries must fit in the atom. The product is taken in 64 bits so that a huge
            // count cannot wrap around.
            if (at + 16 + static_cast<std::uint64_t>(count) * width > at + size) return false;
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::size_t p = at + 16 + k * width;
                if (width == 4) {
                    const std::uint32_t v = be32(b, p);
                    if (v < delta) return false;
                    // For example, offset 5000 with delta 300 becomes 4700.
                    put_be32(b, p, static_cast<std::uint32_t>(v - delta));
                } else {
                    std::uint64_t v = static_cast<std::uint64_t>(be32(b, p)) << 32 | be32(b, p + 4);
                    if (v < delta) return false;
                    v -= delta;
                    put_be32(b, p, static_cast<std::uint32_t>(v >> 32));
                    put_be32(b, p + 4, static_cast<std::uint32_t>(v));
                }
            }
        } else if (mp4_container(type) && depth < 8) {
            // Children start right after an 8-byte header.
            if (!shift_chunk_offsets(b, at + 8, at + static_cast<std::size_t>(size), delta, depth + 1)) return false;
        }
        at += static_cast<std::size_t>(size);
    }
    return true;
}

std::optional<std::string> strip_mp4(std::string_view b) {
    // The file must open with an ftyp atom.
    if (b.size() < 12 || b.substr(4, 4) != "ftyp") return std::nullopt;
    bool changed = false;
    std::string out = mp4_without_metadata(b, 0, b.size(), 0, changed);
    if (!changed) return std::nullopt;
    // Chunk offsets point into the media data: when what was removed stood before it, they move
    // back by as much. A file whose offsets cannot be corrected is not rewritten (it is then searched
    // as binary data, and emptied if it holds a value).
    const auto before = top_atom(b, "mdat"), after = top_atom(out, "mdat");
    // Both copies need an mdat, and the media data must not have moved later.
    if (!before || !after || *after > *before) return std::nullopt;
    // delta is the number of bytes removed before the media data. With mdat at 2000 before and
    // 1700 after, every chunk offset drops by 300. Removals made only after mdat give 0 and leave
    // the offsets alone.
    if (const std::uint64_t delta = *before - *after; delta > 0) {
        const auto moov = top_atom(out, "moov");
        if (!moov) return std::nullopt;
        // The walk of moov starts at depth 1, matching mp4_without_metadata, which walked moov's
        // children at that depth.
        const std::size_t size = be32(out, *moov);
        if (size < 8 || *moov + size > out.size() || !shift_chunk_offsets(out, *moov + 8, *moov + size, delta, 1))
            return std::nullopt;
    }
    return out;
}

// --- Pictures: JPEG, PNG, GIF ---

std::optional<std::string> strip_jpeg(std::string_view b) {
    // Every JPEG starts with this start-of-image marker.
    if (!b.starts_with("\xFF\xD8")) return std::nullopt;
    std::string out("\xFF\xD8");
    bool changed = false;
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        // Each segment must begin with 0xFF. Otherwise the file is left as it is.
        if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
        const unsigned char marker = static_cast<unsigned char>(b[at + 1]);
        // The scan ends at start of scan. Everything from there on is copied unread.
        if (marker == 0xDA) break;  // start of scan: the image data follows
        // These markers carry no length field.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            out.append(b.substr(at, 2));
            at += 2;
            continue;
        }
        // The big-endian length counts its own two bytes but not the marker. For example, 00 10
        // gives 16, so the segment spans 18 bytes.
        const std::size_t len = static_cast<std::size_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
                                static_cast<unsigned char>(b[at + 3]);
        if (len < 2 || at + 2 + len > b.size()) return std::nullopt;
        const std::string_view seg = b.substr(at, 2 + len);
        // APP0 (JFIF), APP2 (ICC colour profile) and APP14 (Adobe colour transform) say how to show
        // the picture; every other application segment and comments are metadata.
        const bool keep = !((marker >= 0xE1 && marker <= 0xEF && marker != 0xE2 && marker != 0xEE) || marker == 0xFE);
        if (keep) out.append(seg);
        else changed = true;
        at += 2 + len;
    }
    // Nothing is returned unless a segment was dropped, so an unchanged picture keeps its own
    // bytes.
    if (!changed) return std::nullopt;
    out.append(b.substr(at));
    return out;
}

std::optional<std::string> strip_png(std::string_view b) {
    // The 8-byte PNG signature is copied unchanged.
    if (!b.starts_with("\x89PNG\r\n\x1A\n")) return std::nullopt;
    std::string out(b.substr(0, 8));
    bool changed = false;
    std::size_t at = 8;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, which makes 12 + len
    // bytes. Kept chunks are copied with their own CRC.
    while (at + 12 <= b.size()) {
        const std::size_t len = be32(b, at);
        if (at + 12 + len > b.size()) return std::nullopt;
        const std::string_view type = b.substr(at + 4, 4);
        // Text chunks, Exif and the time stamp are removed.
        if (type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "eXIf" || type == "tIME") changed = true;
        else out.append(b.substr(at, 12 + len));
        at += 12 + len;
    }
    if (!changed) return std::nullopt;
    // A tail shorter than a chunk is copied as it is.
    out.append(b.substr(at));
    return out;
}

std::optional<std::string> strip_gif(std::string_view b) {
    // The first 13 bytes are the header and the logical screen descriptor, whose packed byte is
    // byte 10.
    if (b.size() < 13 || !b.starts_with("GIF8")) return std::nullopt;
    const unsigned char flags = static_cast<unsigned char>(b[10]);
    // A global colour table follows when bit 0x80 is set, holding 3 * 2^(n + 1) bytes. For
    // example, low bits 2 give 24 bytes, so blocks start at 37.
    std::size_t at = 13 + ((flags & 0x80) ? 3u * (1u << ((flags & 7) + 1)) : 0u);
    if (at > b.size()) return std::nullopt;
    std::string out(b.substr(0, at));
    bool changed = false;
    // Sub-blocks are a length byte followed by that many bytes, and a zero length ends them. The
    // lambda returns the offset after the terminator, or nullopt when they run off the end.
    const auto skip_blocks = [&](std::size_t i) -> std::optional<std::size_t> {
        while (i < b.size()) {
            const std::size_t n = static_cast<unsigned char>(b[i]);
            if (n == 0) return i + 1;
            i += 1 + n;
        }
        return std::nullopt;
    };
    while (at < b.size()) {
        const unsigned char c = static_cast<unsigned char>(b[at]);
        // Everything from the trailer on is copied unchanged.
        if (c == 0x3B) {
            out.append(b.substr(at));
            break;
        }
        // An extension is an introducer byte, a label byte, then sub-blocks.
        if (c == 0x21 && at + 2 <= b.size()) {
            const unsigned char label = static_cast<unsigned char>(b[at + 1]);
            const auto end = skip_blocks(at + 2);
            if (!end) return std::nullopt;
            // Comments, plain text and application data other than the loop count.
            const bool loop = label == 0xFF && b.substr(at + 3, 11) == "NETSCAPE2.0";
            if (label == 0xFE || label == 0x01 || (label == 0xFF && !loop)) changed = true;
            else out.append(b.substr(at, *end - at));
            at = *end;
            continue;
        }
        // An image descriptor is 10 bytes with its packed flags at byte 9. An optional local
        // colour table follows, then one code size byte before the data sub-blocks. The image is
        // always kept.
        if (c == 0x2C && at + 10 <= b.size()) {
            const unsigned char f = static_cast<unsigned char>(b[at + 9]);
            std::size_t i = at + 10 + ((f & 0x80) ? 3u * (1u << ((f & 7) + 1)) : 0u) + 1;  // + LZW code size
            const auto end = skip_blocks(i);
            if (!end) return std::nullopt;
            out.append(b.substr(at, *end - at));
            at = *end;
            continue;
        }
        // Any other byte means the file is not rewritten.
        return std::nullopt;
    }
    if (!changed) return std::nullopt;
    return out;
}

}  // namespace

// Matches base names without regard to case. It also matches relationship parts whose path names a
// vbaproject.
std::vector<std::string> macro_parts(const zip::PartList& entries) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : entries) {
        const std::string base = ascii_lower(base_name(name));
        if (base == "vbaproject.bin" || base == "vbadata.xml" || base.starts_with("vbaprojectsignature") ||
            (name.find("/_rels/") != std::string::npos && ascii_lower(name).find("vbaproject") != std::string::npos))
            out.push_back(name);
    }
    return out;
}

// Erases the named entries, then rewrites the content types and every .rels part so that they no
// longer refer to them. Parts that cannot be read as XML text are left as they were.
void remove_parts(zip::PartList& entries, const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::erase_if(entries,
                  [&](const auto& e) { return std::find(names.begin(), names.end(), e.first) != names.end(); });
    for (auto& [name, bytes] : entries) {
        if (name != "[Content_Types].xml" && !name.ends_with(".rels")) continue;
        const auto read = xml_text(bytes);
        if (!read) continue;
        const std::string out = name == "[Content_Types].xml" ? drop_content_types(read->utf8, names)
                                                              : drop_relationships(name, read->utf8, names);
        // The part is written back through xml_bytes with what xml_text read, and only when its
        // text changed.
        if (out != read->utf8) bytes = xml_bytes(*read, out);
    }
}

// Picks the stripper by leading bytes, though ID3v1 is also recognised by a trailing TAG alone.
// nullopt means the bytes stay as they are: the format is unknown, nothing was removed, or the
// file could not be walked.
std::optional<std::string> strip_metadata(std::string_view bytes) {
    if (bytes.starts_with("ID3") || (bytes.size() >= 128 && bytes.substr(bytes.size() - 128, 3) == "TAG"))
        return strip_id3(bytes);
    if (bytes.starts_with("RIFF")) return strip_riff(bytes);
    if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") return strip_mp4(bytes);
    if (bytes.starts_with("\xFF\xD8")) return strip_jpeg(bytes);
    if (bytes.starts_with("\x89PNG")) return strip_png(bytes);
    if (bytes.starts_with("GIF8")) return strip_gif(bytes);
    return std::nullopt;
}

// Decides by extension only, without regard to case.
bool is_font(std::string_view name) {
    const std::string n = ascii_lower(name);
    for (std::string_view ext : {".odttf", ".ttf", ".otf", ".fntdata", ".eot"})
        if (n.ends_with(ext)) return true;
    return false;
}

// Decides by leading bytes. The last test wants 0xFF followed by a byte with its top three bits
// set. For example, FF D8 gives D8 & E0 = C0, which is not media.
bool is_media(std::string_view b) {
    return b.starts_with("ID3") || b.starts_with("RIFF") || (b.size() >= 12 && b.substr(4, 4) == "ftyp") ||
           b.starts_with("OggS") || b.starts_with("fLaC") ||
           b.starts_with(std::string_view("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8)) ||  // ASF: WMA, WMV
           (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
            (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0);
}

// Three passes each add runs, one per line, so the same bytes can appear in more than one pass.
std::string binary_strings(std::string_view b) {
    std::string out;
    // UTF-16LE runs of letters, digits, CJK and common punctuation, three units and more.
    const auto unit_ok = [](std::uint32_t u) {
        return (u >= 0x20 && u < 0x7F) || (u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF) ||
               (u >= 0x2010 && u <= 0x206F);
    };
    // Both byte alignments are tried, because a UTF-16 run can start at an odd offset.
    for (std::size_t parity = 0; parity < 2; ++parity) {
        std::string run;
        std::size_t units = 0;
        for (std::size_t i = parity; i + 1 < b.size(); i += 2) {
            // Units are little-endian: bytes 41 00 give 0x41.
            const std::uint32_t u = static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8;
            if (unit_ok(u)) {
                utf8::append(run, static_cast<char32_t>(u));
                ++units;
                continue;
            }
            // Only runs of three units or more are kept. For example, two letters followed by a
            // zero unit are dropped.
            if (units >= 3) out += run + "\n";
            run.clear();
            units = 0;
        }
        // Flushes the run that reached the end of the data.
        if (units >= 3) out += run + "\n";
    }
    // UTF-8 and GBK runs of printable text holding a character beyond ASCII or a long number.
    std::size_t i = 0;
    while (i < b.size()) {
        std::size_t j = i;
        bool wide = false;
        std::size_t digits = 0, longest = 0;
        while (j < b.size()) {
            const unsigned char c = static_cast<unsigned char>(b[j]);
            if (c >= 0x20 && c < 0x7F) {
                // `digits` counts the current stretch of digits and `longest` keeps the longest
                // one, so "ab12345" gives 5.
                digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
                longest = std::max(longest, digits);
                ++j;
                continue;
            }
            const auto d = utf8::decode_at(b, j);
            // A byte beyond ASCII continues the run only when it begins a valid multi-byte UTF-8
            // character. A lone 0x80 ends the run.
            if (c >= 0x80 && d.c != 0xFFFD && d.width > 1) {
                wide = true;
                j += d.width;
                continue;
            }
            break;
        }
        // A run is kept when it spans 4 bytes or more and holds a wide character or 5 digits in a
        // row. For example, "id=12345" is kept and "hello" is not.
        if (j > i && (wide || longest >= 5) && j - i >= 4) out += std::string(b.substr(i, j - i)) + "\n";
        // Always moves at least one byte, so a byte that starts no run is skipped.
        i = j > i ? j : i + 1;
    }
    // GBK runs: double-byte characters among printable ASCII, two characters and more.
    i = 0;
    while (i < b.size()) {
        std::size_t j = i, pairs = 0;
        while (j < b.size()) {
            const unsigned char c = static_cast<unsigned char>(b[j]);
            if (c >= 0x20 && c < 0x7F) {
                ++j;
                continue;
            }
            // The hanzi of GB2312 (the characters of ordinary text), not every GBK byte pair.
            if (c >= 0xB0 && c <= 0xF7 && j + 1 < b.size()) {
                const unsigned char d = static_cast<unsigned char>(b[j + 1]);
                // The second byte must fall in the same range of trail bytes.
                if (d >= 0xA1 && d <= 0xFE) {
                    j += 2;
                    ++pairs;
                    continue;
                }
            }
            break;
        }
        // A run needs three pairs or more. It is decoded as gb18030, and a failed decode adds
        // nothing.
        if (pairs >= 3)
            if (auto text = codec::decode_charset(b.substr(i, j - i), "gb18030")) out += *text + "\n";
        // Always moves at least one byte forward.
        i = j > i ? j : i + 1;
    }
    return out;
}

}  // namespace quorl::office
