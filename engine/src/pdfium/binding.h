// The bound library inside this module: the process-wide lock and slot, and documents and pages as
// owned handles that close themselves.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fpdf_api.h"
#include "quorl/dylib.h"
#include "quorl/error.h"
#include "quorl/pdfium.h"
#include "quorl/rgb_image.h"

namespace quorl::pdfium {

// A bound library: the loaded file and its resolved functions. Made once and kept for the process.
struct Pdfium {
    Dylib lib;
    fpdf::Functions f;
};

namespace detail {
std::mutex& lock();
// Counts a caller waiting for the lock while it lives (LibraryHold::waiting).
class Waiting {
public:
    Waiting();
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};
// Inside the lock: the bound instance, binding it first when the slot is empty.
Result<const Pdfium*> bind_locked();
}  // namespace detail

// The folder the library is loaded from: the one given to init, else default_dir().
std::filesystem::path library_dir();

// Runs `op(const Pdfium&)` under the library lock, binding the library first when needed; a binding
// error is returned without running op. The lock is released however op ends.
template <class Op>
auto with_pdfium(Op&& op) -> decltype(op(std::declval<const Pdfium&>())) {
    std::unique_lock guard(detail::lock(), std::defer_lock);
    if (!guard.try_lock()) {
        const detail::Waiting waiting;
        guard.lock();
    }
    auto bound = detail::bind_locked();
    if (!bound) return std::unexpected(std::move(bound.error()));
    return op(**bound);
}

// Where the page's own coordinates land on the page as it is shown (and rendered): the visible box
// (media box and crop box intersected) from its top-left corner, turned by the page's /Rotate. For an
// upright page whose box starts at the origin this is x across and the height minus y down.
class Placement {
public:
    Placement(const Pdfium& pdf, fpdf::FPDF_PAGE page);
    // The box (in the page's coordinates, y up) as a Rect of the shown page (y down).
    Rect place(float x0, float y0, float x1, float y1) const;

private:
    std::pair<float, float> point(float x, float y) const;
    float left_ = 0, top_ = 0, w_ = 0, h_ = 0;
    int turn_ = 0;
};

// A printed character as the library reads it: its code and the lower left corner of its box, in
// hundredths of a point of the page's own coordinates.
struct CharKey {
    unsigned int code = 0;
    long x = 0;
    long y = 0;
    auto operator<=>(const CharKey&) const = default;
};
CharKey char_key(unsigned int code, const fpdf::FS_RECTF& box);

// True when character k of a text page, of code `code`, is printed: a character of the page's
// content (not one the library generated), neither white space nor a line break, whose box (read
// into `box`, page coordinates) the library gives. The hyphen that ends a line and that the library
// reports as U+0002 (it joins the word on the next line to it) is printed.
bool printed(const Pdfium& pdf, fpdf::FPDF_TEXTPAGE text, int k, unsigned int code, fpdf::FS_RECTF& box);

// The annotations of a page (form fields with their values, free text, stamps, notes' icons) as the
// first loading of the page found them. They are merged into the page's own content (the library's
// flattening, for display), so that the text layer reads every text they show and a render draws
// exactly that content: pages are rendered without annotations. A page whose merge failed keeps
// its annotations apart; it is rendered with them and must be recognised from its picture.
struct PageAnnotations {
    // The annotations that may be drawn (links, pop-ups and hidden ones left out), with their
    // rectangles on the shown page.
    std::vector<Annotation> shown;
    // The page's own printed characters, taken before the merge (sorted): a character of the merged
    // page that is not among them is an annotation's. The library may read an annotation's text in
    // among the page's own (on the same line), so they are told apart by what and where they are,
    // not by their order.
    std::vector<CharKey> before;
    bool merged = false;
    bool failed = false;
};

class Page;

// An open document; closed (after its form environment) when it goes. Lives inside one with_pdfium.
class Document {
public:
    Document(Document&& other) noexcept { *this = std::move(other); }
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    fpdf::FPDF_DOCUMENT handle() const { return doc_; }
    // The form-fill environment, or null when the document has no interactive form.
    fpdf::FPDF_FORMHANDLE form() const { return form_; }
    const Pdfium& pdfium() const { return *pdfium_; }
    // Page `index`'s annotations as its first loading found and merged them; none before that.
    const PageAnnotations* annotations(int index) const;

private:
    friend Result<Document> open(const Pdfium& pdfium, std::string_view bytes);
    friend std::optional<Page> load_page(const Document& doc, int index);
    Document() = default;
    void close();

    const Pdfium* pdfium_ = nullptr;
    fpdf::FPDF_DOCUMENT doc_ = nullptr;
    fpdf::FPDF_FORMHANDLE form_ = nullptr;
    // Must outlive the form environment, which keeps a pointer to it.
    std::unique_ptr<fpdf::FPDF_FORMFILLINFO> form_info_;
    // Filled page by page as pages are first loaded (always under the library lock).
    mutable std::map<int, PageAnnotations> annotations_;
};

// Opens a document from memory without a password. `bytes` must stay alive as long as the document.
// Messages: the password message (code Password) or the damaged-file message.
Result<Document> open(const Pdfium& pdfium, std::string_view bytes);

// A loaded page of a document; closed when it goes (after telling the form environment).
class Page {
public:
    Page(const Document& doc, fpdf::FPDF_PAGE page) : doc_(&doc), page_(page) {}
    Page(Page&& other) noexcept : doc_(other.doc_), page_(std::exchange(other.page_, nullptr)) {}
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    Page& operator=(Page&&) = delete;
    ~Page();
    fpdf::FPDF_PAGE handle() const { return page_; }

private:
    const Document* doc_;
    fpdf::FPDF_PAGE page_;
};

// Loads page `index`; none when the library cannot load it. The first time a page of the document is
// loaded its annotations are merged into its content (PageAnnotations).
std::optional<Page> load_page(const Document& doc, int index);

// What a Pdf holds open.
struct Pdf::Handle {
    Document doc;
};

// Inside the lock: page `index` of an open document rendered at `scale` (render_page's messages); only
// `area` of it (points of the shown page) when one is given.
Result<RgbImage> render_loaded(const Document& doc, std::size_t index, float scale, const Rect* area = nullptr);
// Inside the lock: the text layer of an open document (layout's messages), whole or page by page.
Result<Layout> read_layout(const Document& doc);
Result<std::vector<Layout>> read_page_layouts(const Document& doc);

}  // namespace quorl::pdfium
