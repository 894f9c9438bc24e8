// What a page draws besides its text layer's characters: its pictures, and text a reader of the page
// cannot see (drawn invisible, or covered by a picture drawn after it) or whose layer says something
// else than its glyphs (a marked-content ActualText). Opening reads such a page, and the text of its
// pictures, by recognition: a text layer alone never decides what a page shows.
#include <algorithm>
#include <vector>

#include "binding.h"
#include "quorl/pdfium.h"

namespace quorl::pdfium {

namespace {

// Forms nested deeper than this are looked at as a whole (their own bounds) only.
constexpr int kMaxNesting = 8;

struct Walk {
    const Pdfium& pdf;
    const Placement& placement;
    PageDrawing out;
    // Top-level objects in drawing order: their rectangles, and whether each holds text or a picture.
    struct Drawn {
        Rect rect;
        bool text = false;
        bool picture = false;
    };
    std::vector<Drawn> drawn;

    std::optional<Rect> bounds(fpdf::FPDF_PAGEOBJECT object) const {
        float l = 0, b = 0, r = 0, t = 0;
        if (!pdf.f.PageObjGetBounds(object, &l, &b, &r, &t)) return std::nullopt;
        return placement.place(std::min(l, r), std::min(b, t), std::max(l, r), std::max(b, t));
    }

    bool has_actual_text(fpdf::FPDF_PAGEOBJECT object) const {
        const int marks = pdf.f.PageObjCountMarks(object);
        for (int m = 0; m < marks; ++m) {
            fpdf::FPDF_PAGEOBJECTMARK mark = pdf.f.PageObjGetMark(object, static_cast<unsigned long>(m));
            if (mark && pdf.f.PageObjMarkGetParamValueType(mark, "ActualText") != fpdf::FPDF_OBJECT_UNKNOWN)
                return true;
        }
        return false;
    }

    // Counts the text and pictures of an object (a form's inside, recursively); true in `text` and
    // `picture` when it holds any.
    void look(fpdf::FPDF_PAGEOBJECT object, int depth, bool& text, bool& picture) {
        switch (pdf.f.PageObjGetType(object)) {
            case fpdf::FPDF_PAGEOBJ_TEXT: {
                text = true;
                ++out.texts;
                const int mode = pdf.f.TextObjGetTextRenderMode(object);
                if (mode == fpdf::FPDF_TEXTRENDERMODE_INVISIBLE || mode == fpdf::FPDF_TEXTRENDERMODE_CLIP)
                    ++out.hidden_texts;
                if (has_actual_text(object)) ++out.actual_texts;
                return;
            }
            case fpdf::FPDF_PAGEOBJ_IMAGE:
                picture = true;
                ++out.drawings;
                return;
            case fpdf::FPDF_PAGEOBJ_PATH:
            case fpdf::FPDF_PAGEOBJ_SHADING: ++out.drawings; return;
            case fpdf::FPDF_PAGEOBJ_FORM: {
                if (depth >= kMaxNesting) return;
                const int n = pdf.f.FormObjCountObjects(object);
                for (int i = 0; i < n; ++i)
                    if (fpdf::FPDF_PAGEOBJECT inner = pdf.f.FormObjGetObject(object, static_cast<unsigned long>(i)))
                        look(inner, depth + 1, text, picture);
                return;
            }
            default: return;
        }
    }
};

// The share of `a` that `b` covers.
float covered(const Rect& a, const Rect& b) {
    const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    const float area = (a.x1 - a.x0) * (a.y1 - a.y0);
    if (w <= 0 || h <= 0 || area <= 0) return 0;
    return w * h / area;
}

}  // namespace

Result<PageDrawing> Pdf::drawing(std::size_t index) const {
    return with_pdfium([&](const Pdfium& pdf) -> Result<PageDrawing> {
        auto page = load_page(handle_->doc, static_cast<int>(index));
        if (!page) return fail("第 " + std::to_string(index + 1) + " 页无法载入");
        const Placement placement(pdf, page->handle());
        Walk walk{pdf, placement, {}, {}};
        const int n = pdf.f.PageCountObjects(page->handle());
        for (int i = 0; i < n; ++i) {
            fpdf::FPDF_PAGEOBJECT object = pdf.f.PageGetObject(page->handle(), i);
            if (!object) continue;
            bool text = false, picture = false;
            walk.look(object, 0, text, picture);
            if (!text && !picture) continue;
            const auto rect = walk.bounds(object);
            if (!rect) continue;
            if (picture) walk.out.pictures.push_back(*rect);
            walk.drawn.push_back({*rect, text, picture});
        }
        // Text under a picture drawn after it: half of it covered is hidden.
        for (std::size_t i = 0; i < walk.drawn.size(); ++i) {
            if (!walk.drawn[i].text) continue;
            for (std::size_t j = i + 1; j < walk.drawn.size(); ++j)
                if (walk.drawn[j].picture && covered(walk.drawn[i].rect, walk.drawn[j].rect) >= 0.5f) {
                    ++walk.out.covered_texts;
                    break;
                }
        }
        return walk.out;
    });
}

bool hides_text(const PageDrawing& page) {
    return page.hidden_texts > 0 || page.covered_texts > 0 || page.actual_texts > 0;
}

std::vector<Rect> pictures_with_room_for_text(const PageDrawing& page) {
    std::vector<Rect> out;
    for (const Rect& r : page.pictures)
        if (r.x1 - r.x0 >= kMinPictureWidth && r.y1 - r.y0 >= kMinPictureHeight) out.push_back(r);
    return out;
}

}  // namespace quorl::pdfium
