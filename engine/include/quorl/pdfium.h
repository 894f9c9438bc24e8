// PDFium, the PDF rendering library, bound at run time; and the text layer of a PDF read through it.
//
// The library is libpdfium.so in a folder chosen at start-up (init), opened once per process and
// never unloaded. Every call into it runs under one process-wide lock, held for one whole operation
// (one text-layer pass, one page render); every operation opens the document anew from its bytes and
// closes it again, so no library object lives outside the lock.
//
// The text layer (`layout`) is the document text of all pages with, for each character, the page and
// the box where it is printed. `reflow` turns its lines into paragraphs (quorl/pdftext.h) and carries
// the boxes along; `spans_to_rects` turns character ranges of that text back into page rectangles.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/error.h"
#include "quorl/rgb_image.h"

namespace quorl::pdfium {

// --- The library ---

// The folder used when init was never called: $QUORL_PDFIUM when it is set and valid UTF-8 (as it
// is, an empty value too), else the development build's copy fetched by scripts/setup
// (third_party/pdfium/linux-x64/lib).
std::filesystem::path default_dir();

// Sets the library folder. Only the first call has an effect; nothing is loaded.
void init(const std::filesystem::path& dir);

// Binds the library unless it is bound already (then success at once, nothing loaded). A failure
// leaves it unbound, so the next call tries again; its message is the binding error with its
// causes, then "（目录 {folder}）".
Result<void> check();

// Renders page `index` (0-based) of a PDF to RGB at `scale` pixels per point, on white. Messages:
// the binding and open errors, "没有第 {n} 页：{why}", "第 {n} 页渲染失败：{why}", and a size refusal
// (code TooLarge) for a page whose image would exceed kMaxRenderSide pixels on a side.
Result<RgbImage> render_page(std::string_view pdf, std::size_t index, float scale);

// Largest rendered width or height in pixels; page sizes come from the file and are checked before
// a bitmap is allocated.
inline constexpr int kMaxRenderSide = 20'000;

// --- The text layer ---

// A box in PDF points, origin at the top-left corner of the page, y growing downwards.
struct Rect {
    float x0 = 0;  // left
    float y0 = 0;  // top
    float x1 = 0;  // right
    float y1 = 0;  // bottom
    bool operator==(const Rect&) const = default;
};

struct PageSize {
    float width = 0;
    float height = 0;
    bool operator==(const PageSize&) const = default;
};

// A place on a page: the 0-based page index and a box on it.
struct PageBox {
    std::size_t page = 0;
    Rect rect;
    bool operator==(const PageBox&) const = default;
};

struct Layout {
    // The text of all pages in page order, pages separated by one blank line.
    std::string text;
    // One entry per character of `text`: where it is printed, or none for characters without a place
    // of their own (line breaks, white space, characters the library generated, page separators).
    std::vector<std::optional<PageBox>> boxes;
    // One per page, in points as the library reports them.
    std::vector<PageSize> pages;
};

// Reads the text layer of a PDF in one pass under the library lock. Fails as a whole: the binding
// and open messages, and "第 {n} 页的文字读不出来：{why}" for a page that cannot be loaded or whose
// text cannot be read. A character whose box cannot be read only loses its box.
Result<Layout> layout(std::string_view pdf);

// True when the text layer is usable: at least 200 boxed characters that are CJK ideographs
// (U+4E00..U+9FFF) or ASCII letters and digits, or at least 20 of them per page.
bool has_text(const Layout& layout);

// The layout with its text reflowed into paragraphs; each character keeps the box of the character it
// came from, separators written by reflow have none; pages are copied.
Layout reflow(const Layout& layout);

// The page rectangles of character ranges [start, end) of the layout's text: the boxed characters of
// each range merged into runs along a line; the results of all ranges in range order. Parts of
// ranges beyond the text are ignored.
std::vector<PageBox> spans_to_rects(const Layout& layout,
                                    const std::vector<std::pair<std::size_t, std::size_t>>& spans);

// --- Blacked-out copies ---

// Called with each rendered page image, in page order, after its rectangles are painted.
using PageHook = std::function<void(RgbImage&)>;

// The image-only PDF (quorl/image_pdf.h) of every page of `pdf` rendered at `scale` pixels per point,
// with every rectangle of `rects` painted black on its page and `hook` applied to each page image.
// A rectangle is grown by 8 % of its height (at least 0.6 points) on every side and clipped to the
// page; one on a page the document does not have is ignored. Each output page keeps its source
// page's size in points. The page sizes are read under the library lock, then each page is rendered
// with render_page, so other work on the library can run between two pages; each page is encoded as
// JPEG (quality 85) as soon as it is painted.
// Fails as a whole, nothing written: the binding and open messages; "这个 PDF 没有页面"; "第 {n} 页
// 无法载入" for a page the library cannot load; render_page's errors, which name the page; the
// encoder's errors.
Result<std::string> redact(std::string_view pdf, std::span<const PageBox> rects, float scale, const PageHook& hook);

}  // namespace quorl::pdfium
