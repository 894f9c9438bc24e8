// Pictures of a package: recognised when the document is opened (their text joins the document text
// after the parts', a line "〔图片 N〕" before each picture's text), and in a masked copy painted where
// a masked value stands, re-encoded in their own format; a picture that cannot be decoded (EMF, WMF,
// SVG, their compressed forms, a damaged file) or that was not recognised becomes a blank of the same
// size.
#include "pictures.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package.h"
#include "package_internal.h"
#include "quorl/image.h"
#include "quorl/package_road.h"
#include "quorl/utf8.h"

namespace quorl::office {

namespace {

// Reads four bytes at `at` as a big-endian number; the caller must have checked that `at + 3` lies
// inside `b`.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<unsigned char>(b[at + 3]);
}
// Reads two bytes at `at` as a little-endian number, widened to 32 bits so that le32 can shift it
// by 16.
std::uint32_t le16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
// Joins two little-endian halves, the low one first; four bytes from `at` must exist.
std::uint32_t le32(std::string_view b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// The gzip magic bytes followed by compression method 8 (deflate), the only method gzip defines.
bool gzipped(std::string_view b) { return b.size() >= 3 && b.starts_with("\x1F\x8B\x08"); }

// Gzip data inflated, at most `cap` bytes; none when it is not gzip or is damaged.
std::optional<std::string> gunzip(std::string_view b, std::size_t cap) {
    // Zero-initialised so zlib uses its default allocator; adding 16 to MAX_WBITS makes inflate
    // expect a gzip header and trailer rather than a zlib one.
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data()));
    // avail_in is a uInt, so at most 0x7FFFFFFF bytes are offered; inflate never sees input beyond
    // that.
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(b.size(), 0x7FFF'FFFF));
    char buf[16384];
    int rc = Z_OK;
    // Each pass fills the 16 KiB buffer and appends what was produced; Z_STREAM_END or any error
    // ends the loop.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        // Checked after each append, so `out` may pass `cap` by up to one buffer before
        // Z_MEM_ERROR stops the loop; the caller then gets none, never a cut-off result.
        if (out.size() > cap) rc = Z_MEM_ERROR;
    }
    inflateEnd(&z);
    // Only a stream that reached its trailer counts; truncated or corrupt input leaves another
    // code here.
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// Gzip-wrapped deflate at level 6 in a single call: the buffer holds deflateBound plus 32 bytes of
// room for the gzip header and trailer, so Z_FINISH can finish in one step, and the string is then
// cut to total_out.
std::string gzip(std::string_view b) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, b.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data()));
    z.avail_in = static_cast<uInt>(b.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The width and height a picture file declares, read from its header only.
std::optional<std::pair<std::uint32_t, std::uint32_t>> declared_size(std::string_view b, PictureFormat f) {
    switch (f) {
        case PictureFormat::Png:
            // PNG: the 8-byte signature, the IHDR length and type come first, so the big-endian
            // width sits at 16 and the height at 20.
            if (b.size() >= 24) return std::pair{be32(b, 16), be32(b, 20)};
            break;
        case PictureFormat::Gif:
            // GIF: the logical screen width and height, little-endian, follow the 6-byte
            // signature.
            if (b.size() >= 10) return std::pair{le16(b, 6), le16(b, 8)};
            break;
        case PictureFormat::Bmp:
            if (b.size() >= 26) {
                // BMP: the info header's height is signed, and a negative value means rows stored
                // top-down; it is widened to 64 bits before negating so that INT32_MIN does not
                // overflow.
                const std::int32_t h = static_cast<std::int32_t>(le32(b, 22));
                return std::pair{le32(b, 18), static_cast<std::uint32_t>(h < 0 ? -static_cast<std::int64_t>(h) : h)};
            }
            break;
        case PictureFormat::Jpeg:
            // JPEG: walks the segments after the two-byte SOI; each length counts its own two
            // bytes, so the next marker is at `at + 2 + len` (an APP0 at 2 with length 16 leads to
            // 20). A byte other than 0xFF ends the walk, and `at + 9 < size` keeps offsets up to
            // `at + 8` readable.
            for (std::size_t at = 2; at + 9 < b.size();) {
                if (static_cast<unsigned char>(b[at]) != 0xFF) break;
                const auto m = static_cast<unsigned char>(b[at + 1]);
                const std::size_t len = static_cast<std::size_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
                                        static_cast<unsigned char>(b[at + 3]);
                // A start-of-frame marker, that is C0–CF without C4, C8 and CC, which are not
                // frames; after its length and precision byte come the height at `at + 5` and the
                // width at `at + 7`.
                if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
                    return std::pair{static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 7]) << 8 |
                                                                static_cast<unsigned char>(b[at + 8])),
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 5]) << 8 |
                                                                static_cast<unsigned char>(b[at + 6]))};
                at += 2 + len;
            }
            break;
        default: break;
    }
    return std::nullopt;
}

// A white picture of the size a file declares (one pixel when it declares none), in its format.
std::optional<std::string> white_of_size(std::string_view b, PictureFormat f) {
    RgbImage white;
    const auto size = declared_size(b, f);
    // A side outside 1..20000 becomes 1: a declared 30000×200 gives a 1×200 blank.
    white.width = size && size->first > 0 && size->first <= 20000 ? size->first : 1;
    white.height = size && size->second > 0 && size->second <= 20000 ? size->second : 1;
    // Three bytes per pixel, all 255: white in RGB.
    white.pixels.assign(static_cast<std::size_t>(white.width) * white.height * 3, 255);
    auto bytes = encode_picture(white, f);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// An SVG drawing nothing, with the original's width, height and view box.
std::string blank_svg(std::string_view b) {
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    // Only the first "<svg" is searched for, with that exact case; when it is missing or its tag
    // never closes, the result is the bare root with no measures.
    const std::size_t open = b.find("<svg");
    const std::size_t close = open == std::string_view::npos ? std::string_view::npos : tag_end(b, open);
    if (close != std::string_view::npos) {
        const std::string_view tag = b.substr(open, close - open + 1);
        for (std::string_view name : {"width", "height", "viewBox"}) {
            const auto value = tag_attribute(tag, name);
            // Only measures: digits, points, signs, spaces and units.
            if (!value || value->size() > 64 ||
                value->find_first_not_of("0123456789.-+ ,eEptxcmnirh%") != std::string::npos)
                continue;
            out += " " + std::string(name) + "=\"" + *value + "\"";
        }
    }
    return out + "/>";
}

// Where a point of the frame the lines were found in lies on the picture as stored.
struct Point {
    float x, y;
};
Point to_picture(const PackagePicture& pic, Point p) {
    // Undo the deskewing: the frame's pixel (x, y) was read from this point of the turned picture.
    if (pic.angle != 0.0f) {
        // Degrees to radians (π/180); the point turns about the centre of the frame the lines were
        // found in.
        const float rad = pic.angle * 0.017453292f;
        const float c = std::cos(rad), s = std::sin(rad);
        const float cx = static_cast<float>(pic.frame_width) * 0.5f, cy = static_cast<float>(pic.frame_height) * 0.5f;
        const float dx = p.x - cx, dy = p.y - cy;
        p = Point{dx * c - dy * s + cx, cy + dy * c + dx * s};
    }
    // Undo the quarter turn (clockwise turns of the stored picture of pic.width × pic.height).
    const float w = static_cast<float>(pic.width), h = static_cast<float>(pic.height);
    switch (pic.quarter_turns & 3) {
        // A clockwise quarter turn maps stored (sx, sy) to frame (h − sy, sx), so a frame point
        // (10, 40) of a picture 100 high comes from stored (40, 90).
        case 1: return Point{p.y, h - p.x};  // turned clockwise: the stored picture's column was the row
        case 2: return Point{w - p.x, h - p.y};
        case 3: return Point{w - p.y, p.x};
        default: return p;
    }
}

}  // namespace

ocr::Box picture_box(const PackagePicture& pic, const ocr::TextLine& line, std::size_t a, std::size_t b) {
    const ocr::Box box = ocr::run_box(line, a, b);
    // The padding is 12 % of the run's height, at least 2 px: a 30-pixel run gets 3.6 px on each
    // side.
    const float pad = std::max(2.0f, 0.12f * static_cast<float>(box.y1 - box.y0));
    const Point corners[] = {{static_cast<float>(box.x0) - pad, static_cast<float>(box.y0) - pad},
                             {static_cast<float>(box.x1) + pad, static_cast<float>(box.y0) - pad},
                             {static_cast<float>(box.x0) - pad, static_cast<float>(box.y1) + pad},
                             {static_cast<float>(box.x1) + pad, static_cast<float>(box.y1) + pad}};
    // All four corners are mapped because a deskewed rectangle lands tilted on the stored picture;
    // their bounding box covers it, starting from sentinels that the first corner replaces.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (Point c : corners) {
        const Point q = to_picture(pic, c);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    // Clamps to [0, hi] with hi included, since x1 and y1 are exclusive ends: a box may reach
    // `width` but never pass it, which keeps paint_picture's row fills inside their rows.
    const auto clamp = [](float v, std::uint32_t hi) {
        return static_cast<std::uint32_t>(std::clamp(v, 0.0f, static_cast<float>(hi)));
    };
    return ocr::Box{clamp(std::floor(x0), pic.width), clamp(std::floor(y0), pic.height),
                    clamp(std::ceil(x1), pic.width), clamp(std::ceil(y1), pic.height)};
}

namespace {

// The turn Ocr::recognize gave the picture when it read it from a turned copy (`turned`): a quarter
// turn, then the deskewing that recognition itself does. Recomputed from the same functions, so the
// copy matches exactly; none when no turn gives it.
std::optional<std::pair<std::uint8_t, float>> find_turn(const RgbImage& picture, const RgbImage& turned) {
    // Tries each quarter turn in order and returns the first that reproduces `turned`; for a
    // non-square picture, the size check rejects half of the turns before any pixels are compared.
    for (std::uint8_t q = 0; q < 4; ++q) {
        RgbImage c = q == 0   ? picture
                     : q == 1 ? image::rotate90(picture)
                     : q == 2 ? image::rotate180(picture)
                              : image::rotate270(picture);
        if (c.width != turned.width || c.height != turned.height) continue;
        // An unrotated copy equal to `turned` is not accepted, since a turned copy exists only
        // when recognition changed something.
        if (q > 0 && c.pixels == turned.pixels) return std::pair{q, 0.0f};
        const float angle = ocr::skew_angle(c);
        // Only an angle of at least 0.15° is tried as a deskew; the skew is measured on the
        // quarter-turned copy, as the lines' frame was.
        if (std::fabs(angle) >= 0.15f && ocr::rotate(c, angle).pixels == turned.pixels) return std::pair{q, angle};
    }
    return std::nullopt;
}

}  // namespace

PictureFormat picture_format(std::string_view name, std::string_view b) {
    // Content signatures are tested before the name, so a PNG stored under ".svg" is still read as
    // PNG.
    if (b.starts_with("\x89PNG")) return PictureFormat::Png;
    if (b.starts_with("\xFF\xD8")) return PictureFormat::Jpeg;
    if (b.starts_with("GIF8")) return PictureFormat::Gif;
    if (b.starts_with("BM")) return PictureFormat::Bmp;
    if (b.starts_with(std::string_view("II*\0", 4)) || b.starts_with(std::string_view("MM\0*", 4)))
        return PictureFormat::Tiff;
    if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return PictureFormat::WebP;
    // EMF: the first record has type 1, and the header's signature field at offset 40 must hold
    // the EMF signature.
    if (b.size() >= 44 && le32(b, 0) == 1 && le32(b, 40) == 0x464D4520) return PictureFormat::Emf;
    // WMF: either the placeable-metafile key, or a standard header whose first word is 1 or 2 and
    // whose header size is 9 words.
    if ((b.size() >= 22 && le32(b, 0) == 0x9AC6CDD7) ||
        (b.size() >= 18 && (b.starts_with(std::string_view("\x01\x00\x09\x00", 4)) ||
                            b.starts_with(std::string_view("\x02\x00\x09\x00", 4)))))
        return PictureFormat::Wmf;
    const std::string n = ascii_lower(name);
    // The name is consulted only for gzip data; a gzipped ".svgz" is reported as Svg, and
    // blank_of_same_size checks the bytes again to tell the two apart.
    if (gzipped(b)) {
        if (n.ends_with(".emz")) return PictureFormat::Emz;
        if (n.ends_with(".wmz")) return PictureFormat::Wmz;
        if (n.ends_with(".svgz")) return PictureFormat::Svg;
    }
    // Only the first 512 bytes are lowercased and searched for an SVG root.
    const std::string head = ascii_lower(b.substr(0, 512));
    if (n.ends_with(".svg") || head.find("<svg") != std::string::npos) return PictureFormat::Svg;
    // A name that is_picture accepts but that no signature matched still counts as a picture, so
    // it is blanked rather than kept.
    if (is_picture(name)) return PictureFormat::Other;
    return PictureFormat::None;
}

bool decodable(PictureFormat f) {
    return f == PictureFormat::Png || f == PictureFormat::Jpeg || f == PictureFormat::Gif || f == PictureFormat::Bmp ||
           f == PictureFormat::Tiff || f == PictureFormat::WebP;
}

Result<RgbImage> decode_picture(std::string_view bytes, PictureFormat f) {
    // Formats other than GIF are scaled inside image::decode under the same side and pixel limits.
    if (f != PictureFormat::Gif) return image::decode(bytes, image::kMaxSide, kMaxScanPixels);
    // A GIF's frame is decoded whole (its rows come interlaced), then made smaller like the others.
    auto gif = image::decode_gif(bytes);
    if (!gif) return gif;
    std::uint32_t k = 1;
    while ((static_cast<std::uint64_t>(gif->width + k - 1) / k) * ((gif->height + k - 1) / k) > kMaxScanPixels) ++k;
    if (k == 1) return gif;
    return image::resize(*gif, (gif->width + k - 1) / k, (gif->height + k - 1) / k);
}

Result<std::string> encode_picture(const RgbImage& image, PictureFormat f) {
    switch (f) {
        case PictureFormat::Png: return image::encode_png(image);
        case PictureFormat::Jpeg: return image::encode_jpeg(image, 92);
        case PictureFormat::Gif: return image::encode_gif(image);
        case PictureFormat::Bmp: return image::encode_bmp(image);
        case PictureFormat::Tiff: return image::encode_tiff(image);
        case PictureFormat::WebP: return image::encode_webp(image, 90);
        // The vector formats, None and Other have no encoder, so a caller gets this failure rather
        // than bytes.
        default: return fail("这种图片格式无法重新编码");
    }
}

std::optional<std::string> blank_of_same_size(std::string_view name, std::string_view bytes) {
    const PictureFormat f = picture_format(name, bytes);
    switch (f) {
        case PictureFormat::Emf:
        case PictureFormat::Wmf: return blank_picture(bytes);
        case PictureFormat::Emz:
        case PictureFormat::Wmz: {
            // Inflated up to 64 MiB; a damaged or larger stream gives a gzipped empty file, as
            // does a metafile blank_picture cannot rebuild.
            const auto inner = gunzip(bytes, 64u << 20);
            if (!inner) return gzip(std::string_view());
            const auto blank = blank_picture(*inner);
            return gzip(blank ? std::string_view(*blank) : std::string_view());
        }
        case PictureFormat::Svg: {
            if (gzipped(bytes)) {
                const auto inner = gunzip(bytes, 64u << 20);
                // A gzipped SVG that does not inflate becomes the bare empty root, compressed
                // again.
                return gzip(blank_svg(inner ? std::string_view(*inner) : std::string_view()));
            }
            return blank_svg(bytes);
        }
        case PictureFormat::None: return std::nullopt;
        case PictureFormat::Other: {
            // A format nobody here reads (HD Photo, PICT...): one white pixel of PNG; the document
            // keeps the picture's place and size, which it records itself.
            RgbImage white{1, 1, {255, 255, 255}};
            auto png = image::encode_png(white);
            if (!png) return std::nullopt;
            return std::move(*png);
        }
        // The raster formats: a white picture of the declared size, or none when encoding fails.
        default: return white_of_size(bytes, f);
    }
}

Result<void> read_pictures(PackageRoad& road, TextOut& out, const ocr::Ocr* ocr, const ocr::Progress& progress) {
    // Entries nothing in the package refers to, entries already read as text parts, thumbnails and
    // embedded files are never read as pictures.
    const std::vector<bool> loose = unreferenced_entries(road.names, road.data);
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < road.names.size(); ++i) {
        const std::string n = ascii_lower(road.names[i]);
        if (loose[i] || road.parts.count(i) || n.starts_with("docprops/thumbnail") ||
            n.find("embeddings/") != std::string::npos)
            continue;
        if (picture_format(road.names[i], road.data[i]) != PictureFormat::None) found.push_back(i);
    }
    // Indices are already ascending, so the stable sort orders by name and keeps index order
    // between equal names.
    std::stable_sort(found.begin(), found.end(),
                     [&](std::size_t a, std::size_t b) { return road.names[a] < road.names[b]; });
    for (std::size_t k = 0; k < found.size(); ++k) {
        PackagePicture pic;
        pic.entry = found[k];
        const std::string_view bytes = road.data[pic.entry];
        // Every found entry becomes one PackagePicture, readable or not, so the N in "〔图片 N〕" is
        // the picture's index plus one, the same index that package_picture_image and
        // package_picture_boxes take.
        const PictureFormat format = picture_format(road.names[pic.entry], bytes);
        if (!decodable(format)) {
            pic.state = PackagePicture::State::Undecodable;
            road.pictures.push_back(std::move(pic));
            continue;
        }
        // The header's size is kept for a picture that is not decoded; a decoded one replaces it
        // with the decoded size, which may be smaller.
        if (const auto size = declared_size(bytes, format)) pic.width = size->first, pic.height = size->second;
        if (!ocr) {
            road.pictures.push_back(std::move(pic));  // not read: blanked in a masked copy
            continue;
        }
        // Reported only when recognition runs, counting the found entries, including those skipped
        // as undecodable.
        if (progress) progress(k + 1, found.size());
        auto picture = decode_picture(bytes, format);
        if (!picture) {
            pic.state = PackagePicture::State::Undecodable;
            road.pictures.push_back(std::move(pic));
            continue;
        }
        // The size as decode_picture gives it: paint_picture compares against this, so a masked
        // copy decodes to the same scale before painting.
        pic.width = picture->width;
        pic.height = picture->height;
        pic.state = PackagePicture::State::Read;
        // Too small to hold a line of text.
        if (picture->width < 16 || picture->height < 12) {
            road.pictures.push_back(std::move(pic));
            continue;
        }
        auto read = ocr->recognize(*picture);
        if (!read)
            return std::unexpected(std::move(read.error()).context("识别图片 " + road.names[pic.entry] + " 时出错"));
        // Without a turn, the frame of the lines is the picture itself.
        pic.frame_width = pic.width;
        pic.frame_height = pic.height;
        if (read->turned) {
            const auto turn = find_turn(*picture, *read->turned);
            // Lines that cannot be placed on the picture cannot be painted: the picture is blanked.
            if (!turn) {
                pic.state = PackagePicture::State::Undecodable;
                road.pictures.push_back(std::move(pic));
                continue;
            }
            pic.quarter_turns = turn->first;
            pic.angle = turn->second;
            pic.frame_width = read->turned->width;
            pic.frame_height = read->turned->height;
        }
        // `map` gives, for each character of `text`, the line and character it came from, or
        // nothing for characters layout added.
        auto [text, map] = ocr::layout_mapped(read->lines);
        pic.lines = std::move(read->lines);
        // Text that is only white space adds no heading; char_count stays 0, so no masked range
        // ever reaches this picture.
        if (!utf8::trim(text).empty()) {
            if (out.chars() > 0 && !out.ends_with('\n')) out.push('\n');
            const std::string head = "〔图片 " + std::to_string(road.pictures.size() + 1) + "〕\n";
            out.append(head, utf8::char_count(head));
            // The picture's text starts right after its heading; `map` is indexed from this
            // position.
            pic.char_start = out.chars();
            pic.char_count = map.size();
            pic.map = std::move(map);
            out.append(text, pic.char_count);
            out.push('\n');
        }
        road.pictures.push_back(std::move(pic));
    }
    return {};
}

std::optional<std::string> paint_picture(const PackagePicture& pic, std::string_view name, std::string_view bytes,
                                         const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                                         std::size_t* painted) {
    const PictureFormat format = picture_format(name, bytes);
    auto picture = decode_picture(bytes, format);
    // Decoded through decode_picture again; a size other than the one read means the stored boxes
    // would not fit, so the caller gets none.
    if (!picture || picture->width != pic.width || picture->height != pic.height) return std::nullopt;
    std::size_t boxes = 0;
    for (const auto& [a, b] : ranges) {
        // Runs of characters of one line, each painted as one box.
        for_each_run_box(pic, a, b, [&](const ocr::Box& box) {
            // Each row of the box is set to black, three bytes per pixel from x0 to x1; the
            // clamping in picture_box keeps x1 at or below the width.
            for (std::uint32_t y = box.y0; y < box.y1; ++y)
                std::fill_n(picture->pixels.data() + (static_cast<std::size_t>(y) * picture->width + box.x0) * 3,
                            static_cast<std::size_t>(box.x1 - box.x0) * 3, std::uint8_t{0});
            ++boxes;
        });
    }
    auto encoded = encode_picture(*picture, format);
    if (!encoded) return std::nullopt;
    // Written only on success, so a failed paint leaves the caller's count untouched.
    if (painted) *painted = boxes;
    return std::move(*encoded);
}

}  // namespace quorl::office

namespace quorl {

bool office::package_needs_ocr(const PackageRoad& road) {
    // True when any picture still has the NotRead state, such as those recorded while `ocr` was
    // null.
    return std::any_of(road.pictures.begin(), road.pictures.end(),
                       [](const PackagePicture& p) { return p.state == PackagePicture::State::NotRead; });
}

Result<std::string> office::package_picture_image(const PackageRoad& road, std::size_t index, std::uint32_t width) {
    // Indices count from 0; the message counts pictures from 1, as the text's headings do.
    if (index >= road.pictures.size()) return fail("没有第 " + std::to_string(index + 1) + " 张图片");
    const PackagePicture& pic = road.pictures[index];
    const std::string_view bytes = road.data[pic.entry];
    const auto format = office::picture_format(road.names[pic.entry], bytes);
    if (!office::decodable(format)) return fail("这张图片的格式无法显示：" + road.names[pic.entry]);
    auto picture = office::decode_picture(bytes, format);
    if (!picture) return std::unexpected(std::move(picture.error()));
    // The requested width is held to 16–2000 and the picture is only ever shrunk: 3000×1500 asked
    // at 800 becomes 800×400, with the height at least 1.
    const std::uint32_t w = std::clamp<std::uint32_t>(width, 16, 2000);
    if (picture->width > w) {
        const auto h = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(1, static_cast<std::uint64_t>(picture->height) * w / picture->width));
        *picture = image::resize(*picture, w, h);
    }
    return image::encode_jpeg(*picture, 85);
}

std::vector<std::pair<std::size_t, PageRect>> office::package_picture_boxes(const PackageRoad& road, std::size_t start,
                                                                            std::size_t end) {
    std::vector<std::pair<std::size_t, PageRect>> out;
    for (std::size_t i = 0; i < road.pictures.size(); ++i) {
        const PackagePicture& pic = road.pictures[i];
        // A picture with no known size is skipped; it has no text, and dividing by its size would
        // be by zero.
        if (pic.width == 0 || pic.height == 0) continue;
        // The overlap of [start, end) with the picture's text: a picture at 100..150 asked for
        // 120..200 gives 120..150, passed on as offsets 20..30 of its map.
        const std::size_t a = std::max(start, pic.char_start), b = std::min(end, pic.char_start + pic.char_count);
        if (a >= b) continue;
        // Runs of one line, as the masked copy paints them.
        const float w = static_cast<float>(pic.width), h = static_cast<float>(pic.height);
        office::for_each_run_box(pic, a - pic.char_start, b - pic.char_start, [&](const ocr::Box& box) {
            // Each box is returned in fractions of the decoded picture's width and height, so 0..1
            // on both axes, whatever size it is shown at.
            out.emplace_back(i, PageRect{static_cast<float>(box.x0) / w, static_cast<float>(box.y0) / h,
                                         static_cast<float>(box.x1) / w, static_cast<float>(box.y1) / h});
        });
    }
    return out;
}

}  // namespace quorl
