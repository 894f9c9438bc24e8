// The text layer of a PDF: characters with their page boxes, the usable-text test, reflow with
// boxes, and span rectangles.
#include <algorithm>
#include <cctype>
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
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The least gap between two printed characters of a line that is a column gap: in ems of the taller,
// and in widths of the blank the page prints there (two blanks of a half-width font are an em).
constexpr float kColumnGap = 0.95f;
constexpr float kColumnBlanks = 1.6f;

// The most character comparisons placing a page's annotation texts may take.
constexpr std::size_t kPlacingBudget = 50'000'000;
// Pages with more annotations than this keep the library's order of their characters (telling each
// annotation's text apart takes a look at every annotation for each character).
constexpr std::size_t kMaxPlacedAnnotations = 2'000;

// A character of a page and where it is printed; of a blank the page prints, its own width; whether
// it parts an annotation's text placed among the page's (no gap of the page's own).
struct Glyph {
    char32_t c;
    std::optional<PageBox> box;
    float blank_width = 0;
    bool placed = false;
};

// The library writes one blank for a gap of any width. A gap of about an em and more between two
// printed characters of one line, and wider than a blank of the font, is a column gap (a tab stop, a
// run of blanks that sets out a table or a form): it is read as a tab, as the typed text has it, so
// that the rows of a table stay rows and their cells stay apart. A heading set out letter by letter
// (房 屋 租 赁) has gaps as wide between single characters: those stay blanks, and so does the gap
// of a two-character name padded to the width of three right after its label (姓名：普  琼), or after
// the list mark before a field's next name (承办人：盖立新、季  楠), whose surname stands glued to the
// colon or the mark; the given name may have a bracket glued after it (尹  帆（工号 17）).
void read_column_gaps(std::vector<Glyph>& glyphs) {
    const auto word_char = [&](std::size_t i) { return i < glyphs.size() && !chars::is_white_space(glyphs[i].c); };
    const auto name_ends = [&](std::size_t i) { return !word_char(i) || glyphs[i].c == U'（' || glyphs[i].c == U'('; };
    const auto label_end = [&](std::size_t i) {
        const char32_t c = glyphs[i].c;
        return c == U'：' || c == U':' || c == U'、' || c == U'，' || c == U'；';
    };
    for (std::size_t i = 1; i + 1 < glyphs.size(); ++i) {
        Glyph& g = glyphs[i];
        const auto& a = glyphs[i - 1].box;
        const auto& b = glyphs[i + 1].box;
        if (g.c != U' ' || g.box || g.placed || !a || !b || a->page != b->page) continue;
        if ((i < 2 || !word_char(i - 2)) && !word_char(i + 2)) continue;
        if (i >= 2 && label_end(i - 2) && chars::is_cjk(glyphs[i - 1].c) && chars::is_cjk(glyphs[i + 1].c) &&
            name_ends(i + 2))
            continue;
        const float em = std::max(a->rect.y1 - a->rect.y0, b->rect.y1 - b->rect.y0);
        const float gap = b->rect.x0 - a->rect.x1;
        const bool same_line = std::min(a->rect.y1, b->rect.y1) > std::max(a->rect.y0, b->rect.y0);
        if (same_line && em > 0 && gap >= kColumnGap * em && gap >= kColumnBlanks * g.blank_width) g.c = U'\t';
    }
}

using chars::is_white_space;

// The text one annotation shows, and where it goes among the page's own characters.
struct Shown {
    std::vector<Glyph> glyphs;
    Rect first;              // the box of its first character
    Rect area;               // the annotation's rectangle (the first box when it lies in none)
    std::size_t before = 0;  // the index of the page character it goes before
    bool own_line = false;   // on a line of its own, or within a line of the page
};

// The smallest of `rects` that holds the centre of `r`, or -1.
int owner(const Rect& r, std::span<const Rect> rects) {
    const float x = (r.x0 + r.x1) / 2, y = (r.y0 + r.y1) / 2;
    int best = -1;
    float best_area = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& a = rects[i];
        if (x < a.x0 || x > a.x1 || y < a.y0 || y > a.y1) continue;
        const float area = (a.x1 - a.x0) * (a.y1 - a.y0);
        if (best < 0 || area < best_area) best = static_cast<int>(i), best_area = area;
    }
    return best;
}

// The characters the merged annotations added, cut into one piece per annotation (the library runs
// the texts of two annotations together, with at most a generated space between them). A character
// outside every annotation (text running past its field, which the field hides) stays with the piece
// before it. The separators the library generated around a piece are dropped: placing it gives it
// its own.
std::vector<Shown> cut_by_annotation(const std::vector<Glyph>& added, std::span<const Rect> rects) {
    std::vector<Shown> out;
    int current = -1;
    for (const Glyph& g : added) {
        if (!g.box) {
            if (!out.empty()) out.back().glyphs.push_back(g);
            continue;
        }
        const int in = owner(g.box->rect, rects);
        if (out.empty() || (in >= 0 && in != current)) {
            out.push_back({{}, g.box->rect, in >= 0 ? rects[static_cast<std::size_t>(in)] : g.box->rect});
            current = in;
        }
        out.back().glyphs.push_back(g);
    }
    for (Shown& s : out)
        while (!s.glyphs.empty() && !s.glyphs.back().box) s.glyphs.pop_back();
    return out;
}

// Where a piece of annotation text is read among the page's characters: after the nearest character
// to its left on the same line (a form field after its label), else before the nearest one to its
// right, else on a line of its own before the first character printed below it. A character is on
// the piece's line when the two overlap by half a line, or when it stands beside the annotation's
// rectangle (a field is often taller than its label and its text sits higher).
void place(Shown& s, const std::vector<Glyph>& page) {
    const Rect& a = s.first;
    const float h = a.y1 - a.y0;
    auto same_line = [&](const Rect& b) {
        const float middle = (b.y0 + b.y1) / 2;
        return std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.5f * std::min(h, b.y1 - b.y0) ||
               (middle > s.area.y0 && middle < s.area.y1);
    };
    std::optional<std::size_t> left, right, below;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (!page[i].box) continue;
        const Rect& b = page[i].box->rect;
        if (same_line(b)) {
            if (b.x1 <= a.x0 + 0.5f * h) {
                if (!left || b.x1 >= page[*left].box->rect.x1) left = i;
            } else if (b.x0 >= a.x0) {
                if (!right || b.x0 < page[*right].box->rect.x0) right = i;
            }
        } else if (!below && b.y0 >= a.y1 - 0.25f * h) {
            below = i;
        }
    }
    if (left) s.before = *left + 1;
    else if (right) s.before = *right;
    else s.before = below.value_or(page.size()), s.own_line = true;
    // Never inside a word of Latin letters and digits (an annotation laid over the page's text).
    auto word = [&](std::size_t i) {
        const char32_t c = page[i].c;
        return c < 0x80 && (std::isalnum(static_cast<int>(c)) != 0);
    };
    if (!s.own_line)
        while (s.before > 0 && s.before < page.size() && word(s.before - 1) && word(s.before)) ++s.before;
}

// The page's characters with the annotations' texts read where they are shown.
std::vector<Glyph> read_in_place(std::vector<Glyph> page, const std::vector<Glyph>& added,
                                 std::span<const Rect> rects) {
    std::vector<Shown> shown = cut_by_annotation(added, rects);
    if (shown.empty()) return page;
    // Placing looks at every character of the page for each piece; beyond a budget (a page of
    // thousands of annotations) the pieces follow the page's text, each on a line of its own.
    const bool placed = shown.size() * page.size() <= kPlacingBudget;
    for (Shown& s : shown) {
        if (placed) place(s, page);
        else s.before = page.size(), s.own_line = true;
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& x, const Shown& y) {
        if (x.before != y.before) return x.before < y.before;
        if (x.own_line != y.own_line) return !x.own_line;
        return x.own_line ? std::pair(x.first.y0, x.first.x0) < std::pair(y.first.y0, y.first.x0)
                          : x.first.x0 < y.first.x0;
    });

    std::vector<Glyph> out;
    out.reserve(page.size() + added.size() + 2 * shown.size());
    // A separator owed after a piece (0: none), written before the next character unless that is
    // white space.
    char32_t owed = 0;
    auto put = [&](const Glyph& g) {
        if (owed && !is_white_space(g.c)) out.push_back({owed, std::nullopt, 0, true});
        owed = 0;
        out.push_back(g);
    };
    std::size_t next = 0;
    for (std::size_t i = 0; i <= page.size(); ++i) {
        for (; next < shown.size() && shown[next].before == i; ++next) {
            const char32_t sep = shown[next].own_line ? U'\n' : U' ';
            if (owed) out.push_back({owed, std::nullopt, 0, true}), owed = 0;
            if (!out.empty() && !is_white_space(out.back().c)) out.push_back({sep, std::nullopt, 0, true});
            for (const Glyph& g : shown[next].glyphs) out.push_back(g);
            owed = sep;
        }
        if (i < page.size()) put(page[i]);
    }
    return out;
}

// Splits a merged page's characters into the page's own (left in `glyphs`) and the annotations'
// (moved to `added`): a printed character whose code and place were among the page's before the
// merge is its own. A character without a place goes with the printed characters around it when
// both are the annotations' and stays with the page's otherwise; of the separators on either side
// of an annotation's text that the library read in among the page's own, only one stays. False,
// leaving `glyphs` as they are, when the page's own characters are not all found again (the merge
// moved them): the library's order is kept.
bool split_merged(std::vector<Glyph>& glyphs, const std::vector<std::optional<CharKey>>& keys,
                  const std::vector<CharKey>& before, std::vector<Glyph>& added) {
    std::vector<char> theirs(glyphs.size(), 0);
    // Of each run of equal keys in `before`, how many a character of the merged page has taken
    // (counted at the run's first entry).
    std::vector<std::size_t> taken(before.size(), 0);
    std::size_t found = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (!keys[i]) continue;
        const auto [first, last] = std::equal_range(before.begin(), before.end(), *keys[i]);
        const auto run = static_cast<std::size_t>(first - before.begin());
        if (first == last || taken[run] >= static_cast<std::size_t>(last - first)) {
            theirs[i] = 1;
            continue;
        }
        ++taken[run];
        ++found;
    }
    if (found < before.size()) return false;
    // Characters without a place: between two of the annotations' they are theirs; right after
    // their text (2) they separate it from the page's next character.
    std::optional<char> last_placed;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (keys[i]) {
            last_placed = theirs[i];
            continue;
        }
        if (last_placed != 1) continue;
        std::size_t j = i + 1;
        while (j < glyphs.size() && !keys[j]) ++j;
        theirs[i] = j < glyphs.size() && theirs[j] ? 1 : 2;
    }
    std::vector<Glyph> page;
    std::size_t last = 0;  // after the page's last printed character
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (theirs[i] == 1) {
            added.push_back(glyphs[i]);
            continue;
        }
        // A separator after their text when one of the page's stood before it is left out.
        if (theirs[i] == 2 && !page.empty() && !page.back().box) continue;
        page.push_back(glyphs[i]);
        if (keys[i]) last = page.size();
    }
    // What separated the page's end from their text is no longer followed by anything.
    if (!added.empty()) page.resize(last);
    glyphs = std::move(page);
    return true;
}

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
    const Placement placement(pdf, page->handle());

    fpdf::FPDF_TEXTPAGE text = pdf.f.TextLoadPage(page->handle());
    if (!text) return fail(unreadable + "文字层无法载入");
    std::unique_ptr<fpdf::TextPage_, fpdf::TextClosePage_fn*> text_guard(text, pdf.f.TextClosePage);

    const int count = std::max(pdf.f.TextCountChars(text), 0);
    std::vector<Glyph> glyphs;
    std::vector<std::optional<CharKey>> keys;  // per character kept: its key when it is printed
    for (int k = 0; k < count; ++k) {
        const unsigned int u = pdf.f.TextGetUnicode(text, k);
        if (!is_scalar(u) || u == 0x000D || u == 0xFFFE) continue;
        fpdf::FS_RECTF r{};
        std::optional<PageBox> box;
        if (printed(pdf, text, k, u, r))
            box = PageBox{static_cast<std::size_t>(p), placement.place(r.left, r.top, r.right, r.bottom)};
        // A hyphen that ends a printed line comes as U+0002, the word of the next line joined to it.
        // It is the hyphen the page prints, often inside a value (qiyun-tech.cn, 0571-8888…): it is
        // kept. One the library made up is left out.
        if (u == 0x0002 && !box) continue;
        keys.emplace_back();
        if (box) keys.back() = char_key(u, r);
        glyphs.push_back({u == 0x0002 ? U'-' : static_cast<char32_t>(u), box});
        // The width of a blank the page prints (one the library made up has none).
        fpdf::FS_RECTF blank{};
        if (u == U' ' && pdf.f.TextIsGenerated(text, k) != 1 && pdf.f.TextGetLooseCharBox(text, k, &blank))
            glyphs.back().blank_width = std::fabs(blank.right - blank.left);
    }
    // With annotations merged in, the characters the page printed before are its own and the rest
    // are the annotations' texts, placed where they are shown.
    const PageAnnotations* annotations = doc.annotations(p);
    std::vector<Glyph> added;
    if (annotations && annotations->merged && annotations->shown.size() <= kMaxPlacedAnnotations &&
        split_merged(glyphs, keys, annotations->before, added) && !added.empty()) {
        std::vector<Rect> rects;
        for (const Annotation& a : annotations->shown) rects.push_back(a.rect);
        glyphs = read_in_place(std::move(glyphs), added, rects);
    }
    read_column_gaps(glyphs);
    for (const Glyph& g : glyphs) {
        utf8::append(out.text, g.c);
        out.boxes.push_back(g.box);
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
    if (c == 0xFFFD || is_white_space(c)) return false;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_UNASSIGNED:
        case U_CONTROL_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE: return false;
        default: return true;
    }
}

CharBoxes char_boxes(const Layout& layout, std::size_t page) {
    CharBoxes out;
    std::size_t i = 0;
    for (std::size_t at = 0; at < layout.text.size() && i < layout.boxes.size(); ++i) {
        const auto d = utf8::decode_at(layout.text, at);
        at += d.width;
        const auto& box = layout.boxes[i];
        if (box && box->page == page) (usable_char(d.c) ? out.usable : out.unusable).push_back(box->rect);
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
    // The library writes a blank wherever two printed characters stand apart, and writers lay a narrow
    // gap between Chinese and Latin letters or digits (路 126 号): the blanks of such gaps are left out,
    // so the text reads as it was typed. `kept` maps each char of the tightened text to the layout's.
    std::vector<char32_t> chars;
    std::vector<std::size_t> kept;
    for (std::size_t at = 0; at < layout.text.size();) {
        const auto d = utf8::decode_at(layout.text, at);
        at += d.width;
        chars.push_back(d.c);
    }
    const auto narrow_gap = [&](std::size_t i) {
        if (i == 0 || i + 1 >= chars.size() || i + 1 >= layout.boxes.size() || chars[i] != U' ' || layout.boxes[i])
            return false;
        const auto& a = layout.boxes[i - 1];
        const auto& b = layout.boxes[i + 1];
        if (!a || !b || a->page != b->page) return false;
        const bool cjk_a = chars::is_cjk(chars[i - 1]), cjk_b = chars::is_cjk(chars[i + 1]);
        if (!((cjk_a && chars::is_ascii_alnum(chars[i + 1])) || (cjk_b && chars::is_ascii_alnum(chars[i - 1]))))
            return false;
        const Rect& wide = cjk_a ? a->rect : b->rect;
        const float em = wide.y1 - wide.y0;
        const float gap = b->rect.x0 - a->rect.x1;
        const bool same_line = std::min(a->rect.y1, b->rect.y1) > std::max(a->rect.y0, b->rect.y0);
        return same_line && em > 0 && gap >= -0.05f * em && gap < 0.3f * em;
    };
    std::u32string tight;
    tight.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (narrow_gap(i)) continue;
        tight.push_back(chars[i]);
        kept.push_back(i);
    }
    pdftext::Indexed flowed = pdftext::reflow_indexed(utf8::encode(tight.data(), tight.data() + tight.size()));
    Layout out;
    out.text = std::move(flowed.text);
    out.boxes.reserve(flowed.source.size());
    for (const auto& source : flowed.source) {
        const std::size_t old = source && *source < kept.size() ? kept[*source] : SIZE_MAX;
        if (old < layout.boxes.size()) out.boxes.push_back(layout.boxes[old]);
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
