// The text layer of a PDF: characters with their page boxes, the usable-text test, reflow with
// boxes, and span rectangles.
#include <algorithm>
#include <cmath>
#include <string>

#include <unicode/uchar.h>

#include "binding.h"
#include "quorl/char_text.h"
#include "quorl/pdfium.h"
#include "quorl/pdftext.h"
#include "quorl/utf8.h"

namespace quorl::pdfium {

namespace {

bool is_scalar(unsigned int u) { return u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF); }

bool counts_as_text(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

// Where the page's own coordinates land on the page as it is shown (and rendered): the visible box
// (media box and crop box intersected) from its top-left corner, turned by the page's /Rotate. For an
// upright page whose box starts at the origin this is x across and the height minus y down.
class Placement {
public:
    Placement(const Pdfium& pdf, fpdf::FPDF_PAGE page, float width, float height) {
        fpdf::FS_RECTF box{};
        if (pdf.f.GetPageBoundingBox(page, &box)) {
            left_ = std::min(box.left, box.right);
            top_ = std::max(box.top, box.bottom);
            w_ = std::fabs(box.right - box.left);
            h_ = std::fabs(box.top - box.bottom);
        } else {
            top_ = height;
            w_ = width;
            h_ = height;
        }
        turn_ = pdf.f.PageGetRotation(page);
    }
    // The box (in the page's coordinates, y up) as a Rect of the shown page (y down).
    Rect place(float x0, float y0, float x1, float y1) const {
        const auto [a, b] = point(x0, y0);
        const auto [c, d] = point(x1, y1);
        return Rect{std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)};
    }

private:
    std::pair<float, float> point(float x, float y) const {
        const float u = x - left_, v = top_ - y;
        switch (turn_) {
            case 1: return {h_ - v, u};       // a quarter clockwise
            case 2: return {w_ - u, h_ - v};  // upside down
            case 3: return {v, w_ - u};       // a quarter counter-clockwise
            default: return {u, v};
        }
    }
    float left_ = 0, top_ = 0, w_ = 0, h_ = 0;
    int turn_ = 0;
};

// One page's characters, their boxes on page p, and the page's size. Fails with the page's message.
Result<Layout> read_page(const Document& doc, int p) {
    Layout out;
    const Pdfium& pdf = doc.pdfium();
    const std::string unreadable = "第 " + std::to_string(p + 1) + " 页的文字读不出来：";
    // The library reports no reason for a page or text page it cannot load (its last-error value
    // belongs to document loading), so the message says which step failed.
    // A page the library cannot load fails the whole reading: dropping it (and every page after it)
    // would hide text that detection never saw.
    auto page = load_page(doc, p);
    if (!page) return fail(unreadable + "页面无法载入");

    const float width = pdf.f.GetPageWidthF(page->handle()), height = pdf.f.GetPageHeightF(page->handle());
    out.pages.push_back({width, height});
    // Boxes are read in the page's own coordinates; a page that is cropped or turned shows them
    // elsewhere, and they must land where the rendered page shows their characters.
    const Placement placement(pdf, page->handle(), width, height);

    fpdf::FPDF_TEXTPAGE text = pdf.f.TextLoadPage(page->handle());
    if (!text) return fail(unreadable + "文字层无法载入");
    std::unique_ptr<fpdf::TextPage_, fpdf::TextClosePage_fn*> text_guard(text, pdf.f.TextClosePage);

    const int count = pdf.f.TextCountChars(text);
    for (int k = 0; k < count; ++k) {
        const unsigned int u = pdf.f.TextGetUnicode(text, k);
        if (!is_scalar(u) || u == 0x0002 || u == 0x000D || u == 0xFFFE) continue;
        const auto c = static_cast<char32_t>(u);
        std::optional<PageBox> box;
        if (c != U'\n' && pdf.f.TextIsGenerated(text, k) != 1 && !u_isUWhiteSpace(static_cast<UChar32>(c))) {
            fpdf::FS_RECTF r{};
            if (pdf.f.TextGetLooseCharBox(text, k, &r))
                box = PageBox{static_cast<std::size_t>(p), placement.place(r.left, r.top, r.right, r.bottom)};
        }
        chars::append_utf8(out.text, c);
        out.boxes.push_back(box);
    }
    return out;
}

}  // namespace

Result<std::vector<Layout>> read_page_layouts(const Document& doc) {
    std::vector<Layout> out;
    const int pages = doc.pdfium().f.GetPageCount(doc.handle());
    for (int i = 0; i < pages; ++i) {
        auto read = read_page(doc, i);
        if (!read) return std::unexpected(std::move(read.error()));
        out.push_back(std::move(*read));
    }
    return out;
}

Result<Layout> read_layout(const Document& doc) {
    auto pages = read_page_layouts(doc);
    if (!pages) return std::unexpected(std::move(pages.error()));
    return join_pages(*pages);
}

Layout join_pages(std::span<const Layout> pages) {
    Layout out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Pages are separated by one blank line; nothing follows the last.
        if (i > 0) {
            out.text += "\n\n";
            out.boxes.insert(out.boxes.end(), 2, std::nullopt);
        }
        out.text += pages[i].text;
        out.boxes.insert(out.boxes.end(), pages[i].boxes.begin(), pages[i].boxes.end());
        out.pages.insert(out.pages.end(), pages[i].pages.begin(), pages[i].pages.end());
    }
    return out;
}

Result<Layout> layout(std::string_view pdf) {
    return with_pdfium([&](const Pdfium& p) -> Result<Layout> {
        auto doc = open(p, pdf);
        if (!doc) return std::unexpected(std::move(doc.error()));
        return read_layout(*doc);
    });
}

Result<std::vector<Layout>> Pdf::page_layouts() const {
    return with_pdfium([&](const Pdfium&) { return read_page_layouts(handle_->doc); });
}

bool usable_char(char32_t c) {
    if (c == 0xFFFD || u_isUWhiteSpace(static_cast<UChar32>(c))) return false;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_UNASSIGNED:
        case U_CONTROL_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
            return false;
        default:
            return true;
    }
}

std::vector<Rect> usable_boxes(const Layout& layout, std::size_t page) {
    std::vector<Rect> out;
    std::size_t i = 0;
    for (std::size_t at = 0; at < layout.text.size() && i < layout.boxes.size(); ++i) {
        const auto d = utf8::decode_at(layout.text, at);
        at += d.width;
        const auto& box = layout.boxes[i];
        if (box && box->page == page && usable_char(d.c)) out.push_back(box->rect);
    }
    return out;
}

bool has_text(const Layout& layout) {
    std::size_t count = 0;
    std::size_t i = 0;
    for (std::size_t at = 0; at < layout.text.size() && i < layout.boxes.size(); ++i) {
        const auto d = utf8::decode_at(layout.text, at);
        at += d.width;
        if (layout.boxes[i] && counts_as_text(d.c)) ++count;
    }
    const std::size_t pages = std::max<std::size_t>(layout.pages.size(), 1);
    return count >= 200 || count >= 20 * pages;
}

Layout reflow(const Layout& layout) {
    pdftext::Indexed flowed = pdftext::reflow_indexed(layout.text);
    Layout out;
    out.text = std::move(flowed.text);
    out.boxes.reserve(flowed.source.size());
    for (const auto& source : flowed.source) {
        if (source && *source < layout.boxes.size()) out.boxes.push_back(layout.boxes[*source]);
        else out.boxes.push_back(std::nullopt);
    }
    out.pages = layout.pages;
    return out;
}

std::vector<PageBox> spans_to_rects(const Layout& layout,
                                    const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
    std::vector<PageBox> out;
    for (const auto& [start, span_end] : spans) {
        const std::size_t end = std::min(span_end, layout.boxes.size());
        if (start >= end) continue;
        std::optional<PageBox> run;
        for (std::size_t i = start; i < end; ++i) {
            const auto& box = layout.boxes[i];
            if (!box) continue;
            const Rect& r = box->rect;
            if (!run) {
                run = *box;
                continue;
            }
            Rect& cr = run->rect;
            const bool same_page = box->page == run->page;
            const bool overlap = std::min(r.y1, cr.y1) > std::max(r.y0, cr.y0);
            const bool near = 2 * (r.y1 - r.y0) > std::fabs(r.x0 - cr.x1);
            if (same_page && overlap && near) {
                cr = Rect{std::min(cr.x0, r.x0), std::min(cr.y0, r.y0), std::max(cr.x1, r.x1), std::max(cr.y1, r.y1)};
            } else {
                out.push_back(*run);
                run = *box;
            }
        }
        if (run) out.push_back(*run);
    }
    return out;
}

}  // namespace quorl::pdfium
