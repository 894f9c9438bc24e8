// PDFs read without the rendering library: the fallback text reader and the page images of scans.
//
// Both work on the file's bytes alone through qpdf's object reader, each on a private in-memory copy of
// the document that is dropped at the end; the file is never written.
//
// read_pdf gives the plain text of a PDF. It repairs the simplified-Chinese Type0 fonts whose text the
// extractor could not decode (a predefined GB/GBK encoding CMap: it is replaced by an embedded
// one-or-two-byte CMap, "QuorlGBK", and given a GBK ToUnicode map when it has none), extracts the text
// of every page with the system's own extractor on qpdf's content-stream tokenizer, reflows the lines
// into paragraphs (quorl/pdftext.h) and decides whether the PDF has usable text at all. A PDF without
// any fails with code Scanned; its pages then come from page_images and go to text recognition.
//
// page_images takes from each page its largest embedded image and decodes it (JPEG, CCITT fax
// Group 3/4, raw samples), turned upright by the page's own /Rotate. Pages without a usable image are
// left out; the result is in page order. Sizes declared by the file are checked before any pixel
// buffer is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/error.h"
#include "quorl/rgb_image.h"

namespace quorl::pdf {

// The display text of a PDF without a usable text layer (code Scanned).
inline constexpr const char* kScannedMessage = "这个 PDF 没有文字层，是扫描件或图片，需要文字识别";

// The reflowed text of the PDF, or an error:
//   "这个 PDF 加了密：…"             the file needs a password (or an encryption the reader lacks)
//   "PDF 文件结构损坏，…"            the object reader cannot load it
//   "PDF 文字读取失败：{why}"         the extractor refused (a content stream or the text over its cap)
//   "PDF 里的字体无法解析，…"        the extractor broke down on a PDF without images
//   code Scanned                      too little text: fewer than 200 countable characters and fewer
//                                     than 20 per page (CJK ideographs and ASCII letters and digits)
Result<std::string> read_pdf(std::string_view bytes);

// One RGB image per page that gave one, in page order; or the error of the last page that failed
// ("读取图片失败：…", "扫描页是 JBIG2 格式…", "扫描页 JPEG 解码失败：…", "扫描页（传真压缩）解码失败",
// "扫描页的像素格式暂不支持（N 位）", a size refusal with code TooLarge naming the page), or
// "这个 PDF 里既没有文字，也没有可识别的图片" when no page has an image.
Result<std::vector<RgbImage>> page_images(std::string_view bytes);

// A page's image as page_images gives it, with the page's size in points: its crop box (the media box
// when it has none), turned with the page's own /Rotate so that it fits the upright image.
struct PageImage {
    RgbImage image;
    float width = 0;
    float height = 0;
};
// page_images with each page's size.
Result<std::vector<PageImage>> page_images_sized(std::string_view bytes);

// Refuses a PDF one of whose pages would make the rendering library do more than a page can ask of
// it: draw more than kMaxPageOperators operators or kMaxPageForms form XObjects, counted as often as
// the forms that hold them are drawn (a fan-out of nested forms), or decode a JPEG of more than
// kMaxJpegScans scans. The message names the first such page (code TooLarge). Reads the file through
// qpdf, each content stream once; a file qpdf cannot read is left to the library.
Result<void> check_page_work(std::string_view bytes);
inline constexpr std::uint64_t kMaxPageOperators = 8'000'000;
inline constexpr std::uint64_t kMaxPageForms = 50'000;
inline constexpr std::uint64_t kMaxJpegScans = 100;
inline constexpr int kMaxFormNesting = 64;

// Caps on what a file may make the readers allocate.
inline constexpr std::uint32_t kMaxImageSide = 20'000;          // pixels, width or height
inline constexpr std::uint64_t kMaxImagePixels = 150'000'000;   // pixels of one page image
inline constexpr std::uint64_t kMaxStreamBytes = 256ull << 20;  // one decoded stream
inline constexpr std::uint64_t kMaxTextBytes = 64ull << 20;     // extracted text of a whole PDF

}  // namespace quorl::pdf
