// Image-only PDFs: one JPEG picture per page that fills the whole page, and nothing else — no text,
// no fonts, no annotations, no metadata, no outline. The blacked-out copies are written this way so
// that nothing painted over can survive in a text layer or a page description.
//
// The file is PDF 1.5 with a plain cross-reference table and uncompressed streams. Objects are
// numbered so that page i (from 0) has its image as object 3i + 2, its content stream as 3i + 3 and
// the page itself as 3i + 4; object 1 is the page tree and 3n + 2 the catalogue. For a page of w × h
// points the content stream reads "q w 0 0 h 0 0 cm /Im0 Do Q" with w and h to two decimals.
// The output is a pure function of the input: the same pages give the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "quorl/error.h"
#include "quorl/pdfium.h"
#include "quorl/rgb_image.h"

namespace quorl::office {

// One page already encoded: the JPEG file's bytes (baseline, three channels) and its size in pixels.
struct JpegPage {
    std::string jpeg;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The image-only PDF of the pages, in order. Page i is sizes[i] points when `sizes` has an entry i,
// else 595 points wide with the picture's aspect ratio. Errors: no page at all ("没有页面，无法生成
// PDF"), a page with an empty picture.
Result<std::string> jpeg_pages_to_pdf(std::span<const JpegPage> pages, std::span<const pdfium::PageSize> sizes = {});

// The same for page images, each encoded as JPEG at quality 85 first; the encoder's errors as they come.
Result<std::string> images_to_pdf_sized(std::span<const RgbImage> images,
                                        std::span<const pdfium::PageSize> sizes = {});

}  // namespace quorl::office
