// Binding PDFium: the library folder, the process-wide slot and lock, opening documents, rendering.
#include "binding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <unicode/uchar.h>

#include "quorl/pdfium.h"
#include "quorl/utf8.h"

namespace quorl::pdfium {

namespace {

// Coordinates beyond this many points are taken as this many when a character is keyed.
constexpr float kKeyLimit = 1e7f;

// The folder given to init: set at most once.
std::mutex lib_mutex;
std::optional<std::filesystem::path> lib_dir;

// The slot: empty until the first successful binding, then filled for the life of the process.
std::optional<Pdfium> slot;
// FPDF_InitLibrary runs once per process, whatever happens to the slot.
bool library_initialised = false;

const std::string kBindMessage = "PDF 组件没有加载成功（{}），请重新安装岚雀书卫";
const std::string kPasswordMessage = "这个 PDF 加了密：请在 PDF 阅读器里取消密码，或「打印为 PDF」后再试";
const std::string kDamagedMessage = "PDF 文件打不开，可能已损坏：请用 PDF 阅读器「另存为」或「打印为 PDF」后再试";

std::string fill(std::string pattern, const std::string& value) {
    const auto at = pattern.find("{}");
    if (at != std::string::npos) pattern.replace(at, 2, value);
    return pattern;
}

Result<Pdfium> bind(const std::filesystem::path& dir) {
    auto lib = Dylib::open(dir / "libpdfium.so");
    if (!lib) return fail(fill(kBindMessage, lib.error().full()), Error::Code::NotFound);
    Pdfium p{std::move(*lib), {}};
#define QUORL_FPDF_RESOLVE(field, name)                                            \
    if (auto fn = p.lib.symbol<fpdf::field##_fn>(name)) {                          \
        p.f.field = *fn;                                                           \
    } else {                                                                       \
        return fail(fill(kBindMessage, fn.error().full()), Error::Code::NotFound); \
    }
    QUORL_FPDF_FUNCTIONS(QUORL_FPDF_RESOLVE)
#undef QUORL_FPDF_RESOLVE
    return p;
}

// Rounds half away from zero and clamps to the range of int.
int to_pixels(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

}  // namespace

std::filesystem::path default_dir() {
    if (const char* env = std::getenv("QUORL_PDFIUM"); env != nullptr && utf8::is_valid(env))
        return std::filesystem::path(env);
    return std::filesystem::path(QUORL_PDFIUM_DEV_BASE) / "pdfium" / "linux-x64" / "lib";
}

void init(const std::filesystem::path& dir) {
    std::lock_guard guard(lib_mutex);
    if (!lib_dir) lib_dir = dir;
}

std::filesystem::path library_dir() {
    {
        std::lock_guard guard(lib_mutex);
        if (lib_dir) return *lib_dir;
    }
    return default_dir();
}

namespace detail {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

namespace {
std::atomic<std::size_t> waiters{0};
}  // namespace

Waiting::Waiting() { ++waiters; }
Waiting::~Waiting() { --waiters; }

Result<const Pdfium*> bind_locked() {
    if (slot) return &*slot;
    auto bound = bind(library_dir());
    if (!bound) return std::unexpected(std::move(bound.error()));
    if (!library_initialised) {
        bound->f.InitLibrary();
        library_initialised = true;
    }
    slot.emplace(std::move(*bound));
    return &*slot;
}

}  // namespace detail

LibraryHold::LibraryHold() { detail::lock().lock(); }
LibraryHold::~LibraryHold() { detail::lock().unlock(); }
std::size_t LibraryHold::waiting() { return detail::waiters.load(); }

Result<void> check() {
    auto bound = with_pdfium([](const Pdfium&) -> Result<void> { return {}; });
    if (bound) return bound;
    // The folder is read again after the lock is released: it names the one the next try will use.
    return fail(bound.error().full() + "（目录 " + library_dir().string() + "）", bound.error().code());
}

// --- Documents and pages ---

CharKey char_key(unsigned int code, const fpdf::FS_RECTF& box) {
    const auto hundredths = [](float v) {
        return std::isfinite(v) ? std::lround(std::clamp(v, -kKeyLimit, kKeyLimit) * 100) : 0L;
    };
    return {code, hundredths(std::min(box.left, box.right)), hundredths(std::min(box.top, box.bottom))};
}

bool printed(const Pdfium& pdf, fpdf::FPDF_TEXTPAGE text, int k, unsigned int code, fpdf::FS_RECTF& box) {
    if (code == '\n' || code == 0x000D || code == 0xFFFE || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        u_isUWhiteSpace(static_cast<UChar32>(code)))
        return false;
    return pdf.f.TextIsGenerated(text, k) != 1 && pdf.f.TextGetLooseCharBox(text, k, &box);
}

Placement::Placement(const Pdfium& pdf, fpdf::FPDF_PAGE page) {
    fpdf::FS_RECTF box{};
    if (pdf.f.GetPageBoundingBox(page, &box)) {
        left_ = std::min(box.left, box.right);
        top_ = std::max(box.top, box.bottom);
        w_ = std::fabs(box.right - box.left);
        h_ = std::fabs(box.top - box.bottom);
    } else {
        w_ = pdf.f.GetPageWidthF(page);
        h_ = top_ = pdf.f.GetPageHeightF(page);
    }
    turn_ = pdf.f.PageGetRotation(page);
}

Rect Placement::place(float x0, float y0, float x1, float y1) const {
    const auto [a, b] = point(x0, y0);
    const auto [c, d] = point(x1, y1);
    return Rect{std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)};
}

std::pair<float, float> Placement::point(float x, float y) const {
    const float u = x - left_, v = top_ - y;
    switch (turn_) {
        case 1: return {h_ - v, u};       // a quarter clockwise
        case 2: return {w_ - u, h_ - v};  // upside down
        case 3: return {v, w_ - u};       // a quarter counter-clockwise
        default: return {u, v};
    }
}

Document& Document::operator=(Document&& other) noexcept {
    if (this != &other) {
        close();
        pdfium_ = other.pdfium_;
        doc_ = std::exchange(other.doc_, nullptr);
        form_ = std::exchange(other.form_, nullptr);
        form_info_ = std::move(other.form_info_);
        annotations_ = std::move(other.annotations_);
    }
    return *this;
}

Document::~Document() { close(); }

void Document::close() {
    if (form_) pdfium_->f.ExitFormFillEnvironment(form_);
    if (doc_) pdfium_->f.CloseDocument(doc_);
    form_ = nullptr;
    doc_ = nullptr;
    form_info_.reset();
    annotations_.clear();
}

const PageAnnotations* Document::annotations(int index) const {
    const auto found = annotations_.find(index);
    return found == annotations_.end() ? nullptr : &found->second;
}

Result<Document> open(const Pdfium& pdfium, std::string_view bytes) {
    Document doc;
    doc.pdfium_ = &pdfium;
    doc.doc_ = pdfium.f.LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
    if (!doc.doc_) {
        if (pdfium.f.GetLastError() == fpdf::FPDF_ERR_PASSWORD) return fail(kPasswordMessage, Error::Code::Password);
        return fail(kDamagedMessage);
    }
    if (pdfium.f.GetFormType(doc.doc_) != fpdf::FORMTYPE_NONE) {
        // Form fields are drawn only through a form-fill environment; a rendering host implements
        // none of its callbacks.
        doc.form_info_ = std::make_unique<fpdf::FPDF_FORMFILLINFO>();
        doc.form_info_->version = 1;
        doc.form_ = pdfium.f.InitFormFillEnvironment(doc.doc_, doc.form_info_.get());
    }
    return doc;
}

Page::~Page() {
    if (!page_) return;
    const Pdfium& p = doc_->pdfium();
    if (doc_->form()) p.f.OnBeforeClosePage(page_, doc_->form());
    p.f.ClosePage(page_);
}

namespace {

fpdf::FPDF_PAGE load_raw(const Document& doc, int index) {
    const Pdfium& p = doc.pdfium();
    fpdf::FPDF_PAGE page = p.f.LoadPage(doc.handle(), index);
    if (page && doc.form()) p.f.OnAfterLoadPage(page, doc.form());
    return page;
}

// The annotations of a freshly loaded page that may show something: every one but links, pop-ups
// (the library draws neither) and those hidden from the screen.
std::vector<Annotation> shown_annotations(const Pdfium& p, fpdf::FPDF_PAGE page) {
    std::vector<Annotation> rects;
    const int count = p.f.PageGetAnnotCount(page);
    if (count <= 0) return rects;
    const Placement placement(p, page);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<fpdf::Annotation_, fpdf::PageCloseAnnot_fn*> annot(p.f.PageGetAnnot(page, i),
                                                                           p.f.PageCloseAnnot);
        if (!annot) continue;
        const int subtype = p.f.AnnotGetSubtype(annot.get());
        if (subtype == fpdf::FPDF_ANNOT_LINK || subtype == fpdf::FPDF_ANNOT_POPUP) continue;
        if (p.f.AnnotGetFlags(annot.get()) & fpdf::FPDF_ANNOT_FLAG_HIDDEN) continue;
        fpdf::FS_RECTF r{};
        if (!p.f.AnnotGetRect(annot.get(), &r)) continue;
        const bool picture = subtype == fpdf::FPDF_ANNOT_STAMP || subtype == fpdf::FPDF_ANNOT_INK ||
                             subtype == fpdf::FPDF_ANNOT_WATERMARK;
        rects.push_back({placement.place(r.left, r.bottom, r.right, r.top), picture});
    }
    return rects;
}

// The page's printed characters (those with a box), sorted.
std::vector<CharKey> char_keys(const Pdfium& p, fpdf::FPDF_PAGE page) {
    std::vector<CharKey> keys;
    fpdf::FPDF_TEXTPAGE text = p.f.TextLoadPage(page);
    if (!text) return keys;
    const int n = p.f.TextCountChars(text);
    for (int k = 0; k < n; ++k) {
        fpdf::FS_RECTF r{};
        const unsigned int code = p.f.TextGetUnicode(text, k);
        if (printed(p, text, k, code, r)) keys.push_back(char_key(code, r));
    }
    p.f.TextClosePage(text);
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

std::optional<Page> load_page(const Document& doc, int index) {
    const Pdfium& p = doc.pdfium();
    std::optional<Page> page;
    if (fpdf::FPDF_PAGE loaded = load_raw(doc, index)) page.emplace(doc, loaded);
    if (!page || doc.annotations_.contains(index)) return page;

    // The first loading: the annotations that may show something are merged into the page's content
    // for display, so that what a render draws and what the text layer reads are the same content.
    PageAnnotations found;
    found.shown = shown_annotations(p, page->handle());
    if (!found.shown.empty()) {
        found.before = char_keys(p, page->handle());
        const int merged = p.f.PageFlatten(page->handle(), fpdf::FLAT_NORMALDISPLAY);
        found.merged = merged == fpdf::FLATTEN_SUCCESS;
        found.failed = merged == fpdf::FLATTEN_FAIL;
        if (found.merged) {
            // The loaded page keeps its old content; the merged content is read by loading it anew.
            page.reset();
            if (fpdf::FPDF_PAGE loaded = load_raw(doc, index)) page.emplace(doc, loaded);
        }
    }
    doc.annotations_.emplace(index, std::move(found));
    return page;
}

// --- Rendering ---

Result<RgbImage> render_loaded(const Document& doc, std::size_t index, float scale, const Rect* area) {
    const Pdfium& p = doc.pdfium();
    const std::string number = std::to_string(index + 1);

    const int count = p.f.GetPageCount(doc.handle());
    if (index >= static_cast<std::size_t>(std::max(count, 0)))
        return fail("没有第 " + number + " 页：文件只有 " + std::to_string(std::max(count, 0)) + " 页");
    auto page = load_page(doc, static_cast<int>(index));
    if (!page) return fail("没有第 " + number + " 页：" + "页面无法载入");

    const double w_points = p.f.GetPageWidthF(page->handle());
    const double h_points = p.f.GetPageHeightF(page->handle());
    const int page_width = to_pixels(w_points * scale);
    const int page_height = to_pixels(h_points * scale);
    // An area of the page: the bitmap holds it alone, the page drawn shifted so that the area's corner
    // lies at the bitmap's.
    int left = 0, top = 0, width = page_width, height = page_height;
    if (area) {
        left = std::clamp(to_pixels(area->x0 * scale), 0, std::max(page_width - 1, 0));
        top = std::clamp(to_pixels(area->y0 * scale), 0, std::max(page_height - 1, 0));
        width = std::clamp(to_pixels(area->x1 * scale), 0, page_width) - left;
        height = std::clamp(to_pixels(area->y1 * scale), 0, page_height) - top;
    }
    if (width <= 0 || height <= 0)
        return fail("第 " + number + " 页渲染失败：页面尺寸无效（" + std::to_string(width) + "×" +
                    std::to_string(height) + " 像素）");
    if (width > kMaxRenderSide || height > kMaxRenderSide)
        return fail("第 " + number + " 页太大，无法渲染：" + std::to_string(width) + "×" + std::to_string(height) +
                        " 像素，每边最多 " + std::to_string(kMaxRenderSide) + " 像素",
                    Error::Code::TooLarge);

    std::unique_ptr<fpdf::Bitmap_, fpdf::BitmapDestroy_fn*> bitmap(
        p.f.BitmapCreateEx(width, height, fpdf::FPDFBitmap_BGRA, nullptr, 0), p.f.BitmapDestroy);
    if (!bitmap)
        return fail("第 " + number + " 页渲染失败：无法分配 " + std::to_string(width) + "×" + std::to_string(height) +
                    " 像素的位图");
    p.f.BitmapFillRect(bitmap.get(), 0, 0, width, height, 0xFFFFFFFFul);
    // A page draws its content only: its annotations are part of it (load_page), and drawing
    // anything beside the content would show text the text layer never reads. Only a page whose
    // annotations could not be merged draws them apart, and it is read from its picture.
    const PageAnnotations* annotations = doc.annotations(static_cast<int>(index));
    const bool apart = annotations && annotations->failed;
    const int flags = fpdf::FPDF_REVERSE_BYTE_ORDER | (apart ? fpdf::FPDF_ANNOT : 0);
    p.f.RenderPageBitmap(bitmap.get(), page->handle(), -left, -top, page_width, page_height, 0, flags);
    if (apart && doc.form())
        p.f.FFLDraw(doc.form(), bitmap.get(), page->handle(), -left, -top, page_width, page_height, 0, flags);

    // With the reversed byte order the pixels are R, G, B, A in memory.
    const auto* buffer = static_cast<const std::uint8_t*>(p.f.BitmapGetBuffer(bitmap.get()));
    const int stride = p.f.BitmapGetStride(bitmap.get());
    if (!buffer || p.f.BitmapGetWidth(bitmap.get()) != width || p.f.BitmapGetHeight(bitmap.get()) != height ||
        stride < width * 4)
        return fail("位图数据不完整，无法转成图片");
    RgbImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    std::uint8_t* out = image.pixels.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = buffer + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = row[4 * x];
            out[1] = row[4 * x + 1];
            out[2] = row[4 * x + 2];
        }
    }
    return image;
}

Result<RgbImage> render_page(std::string_view pdf, std::size_t index, float scale) {
    return with_pdfium([&](const Pdfium& p) -> Result<RgbImage> {
        auto doc = open(p, pdf);
        if (!doc) return std::unexpected(std::move(doc.error()));
        return render_loaded(*doc, index, scale);
    });
}

// --- A document kept open ---

Pdf::Pdf(std::string bytes) : bytes_(std::move(bytes)) {}

Result<std::shared_ptr<const Pdf>> Pdf::open(std::string bytes) {
    // The document keeps pointing into the bytes, so they are moved into their final place first.
    std::shared_ptr<Pdf> pdf(new Pdf(std::move(bytes)));
    auto opened = with_pdfium([&](const Pdfium& p) -> Result<void> {
        auto doc = pdfium::open(p, pdf->bytes_);
        if (!doc) return std::unexpected(std::move(doc.error()));
        pdf->pages_ = static_cast<std::size_t>(std::max(p.f.GetPageCount(doc->handle()), 0));
        pdf->handle_ = std::make_unique<Handle>(Handle{std::move(*doc)});
        return {};
    });
    if (!opened) return std::unexpected(std::move(opened.error()));
    return std::shared_ptr<const Pdf>(std::move(pdf));
}

Pdf::~Pdf() {
    if (!handle_) return;
    std::lock_guard guard(detail::lock());
    handle_.reset();
}

Result<RgbImage> Pdf::render(std::size_t index, float scale) const {
    return with_pdfium([&](const Pdfium&) { return render_loaded(handle_->doc, index, scale); });
}

Result<RgbImage> Pdf::render_area(std::size_t index, float scale, const Rect& area) const {
    return with_pdfium([&](const Pdfium&) { return render_loaded(handle_->doc, index, scale, &area); });
}

Result<Layout> Pdf::layout() const {
    return with_pdfium([&](const Pdfium&) { return read_layout(handle_->doc); });
}

}  // namespace quorl::pdfium
