// Pictures of a package (pictures.cpp): the formats a picture comes in, its reading by text
// recognition when the document is opened, and what a masked copy makes of it: painted where a
// masked value stands and re-encoded in its own format, or a blank of the same size when it cannot be
// decoded or was not recognised.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package_internal.h"
#include "quorl/error.h"
#include "quorl/ocr.h"
#include "quorl/copies.h"
#include "quorl/file_kind.h"
#include "quorl/ocr.h"

namespace quorl::office {

enum class PictureFormat : unsigned char {
    None,  // not a picture
    Png,
    Jpeg,
    Gif,
    Bmp,
    Tiff,
    WebP,  // decoded, recognised, painted
    Emf,
    Wmf,
    Svg,
    Emz,
    Wmz,    // vector drawings: never decoded here
    Other,  // a picture by its name in a format nobody here reads
};

// The format of an entry by its bytes (and, for compressed drawings and formats known only by their
// extension, its name).
PictureFormat picture_format(std::string_view name, std::string_view bytes);
// True for the formats that are decoded and recognised.
bool decodable(PictureFormat format);
// The picture as recognition reads it: one of more than ocr::kMaxScanPixels pixels is decoded smaller
// (each side divided by the same whole number, a JPEG by its decoder's own scaling), never held whole.
// Reading, the picture view and the masked copy all decode through here, so the boxes of the lines read
// fall on the picture that is painted: a masked copy keeps such a picture at that size.
Result<RgbImage> decode_picture(std::string_view bytes, PictureFormat format);
// The picture in `format` (JPEG at quality 92, WebP at 90); the errors of the encoders.
Result<std::string> encode_picture(const RgbImage& image, PictureFormat format);

// A blank of the same size in the entry's own format: a metafile with the original's frame and
// nothing drawn (compressed again when it was), an SVG with the original's measures, a white picture
// of the declared size; one white pixel of PNG for a format nobody here reads. None for an entry that
// is no picture.
std::optional<std::string> blank_of_same_size(std::string_view name, std::string_view bytes);

// Reads the pictures of a package that no part holds as text, in name order: each decodable one is
// recognised with `ocr` (progress reported per picture) and its text appended to the document text
// after a line "〔图片 N〕"; without `ocr`, or when a picture cannot be decoded, it is recorded as not
// read. Errors: those of recognition, naming the picture.
Result<void> read_pictures(PackageRoad& road, TextOut& out, const ocr::Ocr* ocr, const ocr::Progress& progress);

// The box on the stored picture of characters a..b of one of its lines (as numbered in its map),
// widened by a few pixels: the frame the line was read in turned back.
ocr::Box picture_box(const PackagePicture& pic, const ocr::TextLine& line, std::size_t a, std::size_t b);

// Calls `box_of(box)` for every run of characters [a, b) of the picture's text (offsets into its
// character map) that stand next to each other on one recognised line: the boxes a masked copy paints.
template <class BoxOf>
void for_each_run_box(const PackagePicture& pic, std::size_t a, std::size_t b, BoxOf&& box_of) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t line = kNone, first = 0, last = 0;
    const auto flush = [&] {
        if (line == kNone) return;
        box_of(picture_box(pic, pic.lines[line], first, last));
        line = kNone;
    };
    for (std::size_t c = a; c < b && c < pic.map.size(); ++c) {
        const auto& at = pic.map[c];
        if (!at || at->line >= pic.lines.size()) {
            flush();
            continue;
        }
        if (line == at->line && at->ch == last + 1) {
            last = at->ch;
            continue;
        }
        flush();
        line = at->line;
        first = last = at->ch;
    }
    flush();
}

// The picture `bytes` (of entry `name`, as read into `pic`) with the characters `ranges` of its text
// (positions within the picture's text) painted black, each run of a line as one box, re-encoded in
// its own format; `painted` gets the number of boxes. None when the bytes no longer decode to the
// picture that was read.
std::optional<std::string> paint_picture(const PackagePicture& pic, std::string_view name, std::string_view bytes,
                                         const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                                         std::size_t* painted);

}  // namespace quorl::office
