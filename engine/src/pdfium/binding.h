// The bound library inside this module: the process-wide lock and slot, and documents and pages as
// owned handles that close themselves.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
// Inside the lock: the bound instance, binding it first when the slot is empty.
Result<const Pdfium*> bind_locked();
}  // namespace detail

// The folder the library is loaded from: the one given to init, else default_dir().
std::filesystem::path library_dir();

// Runs `op(const Pdfium&)` under the library lock, binding the library first when needed; a binding
// error is returned without running op. The lock is released however op ends.
template <class Op>
auto with_pdfium(Op&& op) -> decltype(op(std::declval<const Pdfium&>())) {
    std::lock_guard guard(detail::lock());
    auto bound = detail::bind_locked();
    if (!bound) return std::unexpected(std::move(bound.error()));
    return op(**bound);
}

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

private:
    friend Result<Document> open(const Pdfium& pdfium, std::string_view bytes);
    Document() = default;
    void close();

    const Pdfium* pdfium_ = nullptr;
    fpdf::FPDF_DOCUMENT doc_ = nullptr;
    fpdf::FPDF_FORMHANDLE form_ = nullptr;
    // Must outlive the form environment, which keeps a pointer to it.
    std::unique_ptr<fpdf::FPDF_FORMFILLINFO> form_info_;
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

// Loads page `index`; none when the library cannot load it.
std::optional<Page> load_page(const Document& doc, int index);

// What a Pdf holds open.
struct Pdf::Handle {
    Document doc;
};

// Inside the lock: page `index` of an open document rendered at `scale` (render_page's messages).
Result<RgbImage> render_loaded(const Document& doc, std::size_t index, float scale);
// Inside the lock: the text layer of an open document (layout's messages), whole or page by page.
Result<Layout> read_layout(const Document& doc);
Result<std::vector<Layout>> read_page_layouts(const Document& doc);

}  // namespace quorl::pdfium
