// PDFium, the PDF rendering library, bound at run time; and the text layer of a PDF read through it.
//
// The library is libpdfium.so in a folder chosen at start-up (init), opened once per process and
// never unloaded. Every call into it runs under one process-wide lock, held for one whole operation
// (one text-layer pass, one page render). The free functions below open the document anew from its
// bytes and close it again; a Pdf keeps one document open across operations, so that a document of
// thousands of pages is parsed once, not once per page.
//
// The text layer (`layout`) is the document text of all pages with, for each character, the page and
// the box where it is printed. `reflow` turns its lines into paragraphs (quorl/pdftext.h) and carries
// the boxes along; `spans_to_rects` turns character ranges of that text back into page rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

// Keeps the library lock while it lives: every call into the library on another thread waits
// meanwhile. For a caller that must keep renders and readings in the middle, as the tests of what
// goes on beside a long render do.
class LibraryHold {
public:
    LibraryHold();
    ~LibraryHold();
    LibraryHold(const LibraryHold&) = delete;
    LibraryHold& operator=(const LibraryHold&) = delete;
    // How many calls wait for the library lock now.
    static std::size_t waiting();
};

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

// Page layouts (each one page's characters, with their boxes on that page, and that page's size
// alone in `pages`) joined as `layout` joins the pages of a document: one blank line between two
// pages, the page sizes in order.
Layout join_pages(std::span<const Layout> pages);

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

// True when a character of the text layer is text a reader can use: a printed character (not white
// space) that is an assigned Unicode character and not a control, private-use, surrogate or
// replacement character. A glyph whose font maps it to no Unicode value comes out of the library as
// one of those; only recognition can read it.
bool usable_char(char32_t c);

// The boxes of the characters that a layout prints on one page: those a reader can use, and those
// it cannot (usable_char).
struct CharBoxes {
    std::vector<Rect> usable;
    std::vector<Rect> unusable;
};
CharBoxes char_boxes(const Layout& layout, std::size_t page);

// --- Ink ---

// The ink of a page rendered at one pixel per point, split by where it lies: inside the box of a
// usable character of the text layer (grown by a pixel), or anywhere else. A pixel is ink when its
// luma lies at least kInkContrast below the lightest luma within kInkReach pixels of it: strokes
// stand out from their paper, whether the paper is white, grey or in shadow, while an even area of
// any shade holds none. Ink pixels in a horizontal or vertical run of at least kInkRun (rules, table
// borders, underlines, the edges of filled shapes) count nowhere: a page of text with a table is
// still a page of text.
//
// The same split is kept within the rectangle of each annotation merged into the page, whose text
// may be unreadable while the page's own text outweighs it (Annotation says which ink counts there).
// `apart` is set for a page whose annotations could not be merged and are drawn over it, so that no
// text layer holds their text.
struct PageInk {
    std::uint64_t text = 0;
    std::uint64_t other = 0;
    std::vector<PageInk> annotations;
    bool apart = false;
};

// An annotation merged into a page, as the ink test sees it: its rectangle in points on the shown
// page, and whether it is a picture. A stamp or a drawing may show text as a picture or as
// outlines: all of its ink that no usable character accounts for counts, away from the band along
// its edges (kFrameBand of its smaller side) where frames lie. Any other annotation (a form field,
// a free text) shows its text in fonts, and only the ink within the boxes of characters the text
// layer cannot use counts: its frame, buttons, check marks and icons never do.
struct Annotation {
    Rect rect;
    bool picture = false;
    bool operator==(const Annotation&) const = default;
};
inline constexpr float kFrameBand = 0.2f;
inline constexpr int kInkContrast = 64;
inline constexpr std::uint32_t kInkReach = 4;
inline constexpr std::uint32_t kInkRun = 32;
inline constexpr float kInkSide = 1200;

// True when a page is for recognition rather than its text layer: more of its ink lies outside the
// boxes of its usable characters than inside (a scanned page, text drawn as a picture or as outlines,
// glyphs that map to no Unicode value), and at least kMinUnreadInk pixels of it, about two
// characters of body text. A page whose few characters are all it shows (a one-letter title, a line
// of kana) keeps its text layer. The same holds for the rectangle of any of its annotations alone,
// and for a page whose annotations are drawn apart.
bool needs_recognition(const PageInk& ink);
inline constexpr std::uint64_t kMinUnreadInk = 60;

// The ink of a page image rendered at `scale` pixels per point, `chars` being the boxes (in points)
// of the page's characters, and within each of `annotations`.
PageInk measure_ink(const RgbImage& page, const CharBoxes& chars, float scale,
                    std::span<const Annotation> annotations = {});

// --- What a page draws ---

// What a page draws besides the characters of its text layer, as opening decides by it: its pictures
// (image objects, and forms that hold one) with their rectangles on the shown page, and its text
// objects: how many, how many a reader cannot see (drawn invisible, the text layer a scanner lays under
// or over its page picture), how many lie under a picture drawn after them (half covered or more), and
// how many carry an ActualText, which the text layer reads instead of the glyphs.
struct PageDrawing {
    std::vector<Rect> pictures;
    // Anything drawn but text: pictures, paths (lines, shapes), shadings.
    std::size_t drawings = 0;
    std::size_t texts = 0;
    std::size_t hidden_texts = 0;
    std::size_t covered_texts = 0;
    std::size_t actual_texts = 0;
};

// True when the page draws nothing but text: no dark ring of a seal nor a QR code can be on it (a
// seal in red ink, drawn as text, still can).
inline bool text_only(const PageDrawing& page) { return page.drawings == 0; }

// True when the page's text layer may say what its ink does not: text a reader cannot see, text under
// a picture, or ActualText. Such a page is read by recognition; its layer never decides alone.
bool hides_text(const PageDrawing& page);

// The pictures of a page large enough to hold a line of text (kMinPictureWidth × kMinPictureHeight
// points or more), which recognition reads on a page read through its text layer.
std::vector<Rect> pictures_with_room_for_text(const PageDrawing& page);
inline constexpr float kMinPictureWidth = 16;
inline constexpr float kMinPictureHeight = 8;

// --- A document kept open ---

// A PDF opened once and kept open while something holds it: the opening's page-by-page work, the
// page views and the blacked-out copy then never parse the file again. It owns a copy of its bytes.
// The library's handle of it is only touched under the library lock, one operation at a time, and
// the lock is free between two operations. Shared between the copies of the document that holds it
// and closed, under the lock, when the last one goes.
class Pdf {
public:
    // Opens the bytes. Messages: the binding message, and the password and damaged-file messages.
    static Result<std::shared_ptr<const Pdf>> open(std::string bytes);
    ~Pdf();
    Pdf(const Pdf&) = delete;
    Pdf& operator=(const Pdf&) = delete;

    std::string_view bytes() const { return bytes_; }
    // The number of pages the file declares.
    std::size_t page_count() const { return pages_; }
    // render_page on this document.
    Result<RgbImage> render(std::size_t index, float scale) const;
    // The same for `area` of the page alone (in points of the shown page, clipped to it): the picture
    // is the area's size at `scale`.
    Result<RgbImage> render_area(std::size_t index, float scale, const Rect& area) const;
    // layout on this document.
    Result<Layout> layout() const;
    // The same page by page: entry p holds page p's characters and its size (join_pages of them is
    // layout()).
    Result<std::vector<Layout>> page_layouts() const;
    // The width and height in points of every page, in page order. Every page must load: a copy that
    // silently left out a damaged page would pass for a whole one. Messages: "这个 PDF 没有页面", and
    // "第 {n} 页无法载入".
    Result<std::vector<PageSize>> page_sizes() const;
    // The ink of page `index` of size `size` (see PageInk), `chars` being the boxes of its
    // characters, with the ink within each of its annotations. A page larger than kInkSide points on a side is measured
    // on a smaller render, so that a poster-sized page costs no more than a sheet of A3. The messages of render_page.
    Result<PageInk> ink(std::size_t index, PageSize size, const CharBoxes& chars) const;
    // What page `index` draws (PageDrawing). Messages: the binding message, "第 {n} 页无法载入".
    Result<PageDrawing> drawing(std::size_t index) const;

private:
    struct Handle;
    explicit Pdf(std::string bytes);
    std::string bytes_;
    std::size_t pages_ = 0;
    std::unique_ptr<Handle> handle_;
};

// --- Blacked-out copies ---

// Paints the rectangle `r` in points black on a page image of sx, sy pixels per point: grown by 8 %
// of its height (at least 0.6 points) on every side and clipped to the image.
void paint_rect(RgbImage& image, const Rect& r, float sx, float sy);

// Called with each rendered page image, in page order, after its rectangles are painted.
using PageHook = std::function<void(RgbImage&)>;

// The image-only PDF (quorl/image_pdf.h) of every page of `pdf` rendered at `scale` pixels per point,
// with every rectangle of `rects` painted black on its page (paint_rect) and `hook` applied to each
// page image. A rectangle on a page the document does not have is ignored. Each output page keeps
// its source page's size in points. The document is opened once; each page takes the library lock
// for its render only, and is encoded as JPEG (quality 85) and written as soon as it is painted.
// Fails as a whole: the binding and open messages, those of Pdf::page_sizes, render_page's errors (which
// name the page), the encoder's errors.
Result<std::string> redact(std::string_view pdf, std::span<const PageBox> rects, float scale, const PageHook& hook);

}  // namespace quorl::pdfium
