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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
Result<std::string> images_to_pdf_sized(std::span<const RgbImage> images, std::span<const pdfium::PageSize> sizes = {});

// Where a file goes as it is made: called with consecutive pieces of it. An error stops the writing
// and is handed back to whoever writes.
using ByteSink = std::function<Result<void>(std::string_view)>;
// A sink that appends to a string.
ByteSink string_sink(std::string& out);

// The same file written page by page, for documents too large to hold: the page tree first (so the
// number of pages is given at the start), then each page's picture, content and page object as it
// is added, and the catalogue and the cross-reference table last. Only the offsets of the objects
// are kept between pages.
class ImagePdfWriter {
public:
    ImagePdfWriter(std::size_t pages, ByteSink out);
    // The next page: its picture, and its size in points (none: 595 points wide with the picture's
    // aspect ratio). Errors: an empty picture, a size that is not positive and finite, more pages
    // than announced, and the sink's.
    Result<void> add(const JpegPage& page, std::optional<pdfium::PageSize> size);
    // Ends the file; exactly the announced number of pages must have been added.
    Result<void> finish();

private:
    Result<void> put(std::string_view bytes);
    Result<void> object(const std::string& body);
    Result<void> stream(const std::string& dict, std::string_view data);

    std::size_t pages_;
    std::size_t added_ = 0;
    ByteSink out_;
    std::size_t written_ = 0;
    std::vector<std::size_t> offsets_;
};

// Makes page k of an image-only PDF: its picture.
using PageMaker = std::function<Result<RgbImage>(std::size_t page)>;

// The image-only PDF of `pages` pages written into `out` page by page: page k is make(k), encoded
// as JPEG at quality 85 and sized sizes[k] points (595 points wide when `sizes` has no entry k).
// Pages are made on up to `threads` threads at once (0: one per core, at most 8), a few pages
// ahead of the one being written and no more, so that memory holds a handful of pages whatever the
// document's length; with 1 every page is made on the calling thread, in page order. The first page
// that fails (in page order) ends the writing with its error, after the pages in work are done; so
// does running out of memory ("内存不足，第 {n} 页无法完成：…"). What was written before then is an
// incomplete file that the caller throws away.
Result<void> write_pages_pdf(std::size_t pages, std::span<const pdfium::PageSize> sizes, const PageMaker& make,
                             const ByteSink& out, unsigned threads = 0);

}  // namespace quorl::office
