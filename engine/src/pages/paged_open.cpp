// The PDF road and the image road of opening: each page of a PDF read through its text layer or, when
// the layer does not hold what the page shows, rendered and recognised; the fallback reader and the
// scanned pages' own images when the rendering library is not bound; and images decoded whole.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "pages_internal.h"
#include "quorl/char_text.h"
#include "quorl/image.h"
#include "quorl/ocr.h"
#include "quorl/pdfium.h"
#include "quorl/pdf.h"
#include "quorl/pdfium.h"
#include "quorl/utf8.h"

namespace quorl::office {

namespace {

// 200 dots per inch for page sizes in points, as a single-precision value.
constexpr float kOcrScale = 200.0f / 72.0f;

// The recognition sample of a text page: how many lines, of at least how many characters, and the
// share of a line's characters (and of the digits it shows) recognition must read for the layer to be
// believed.
constexpr std::size_t kSampleLines = 4;
constexpr std::size_t kSampleMinChars = 4;
constexpr float kSampleAgreement = 0.5f;

// Full-width digits, Latin letters and the signs numbers and addresses are written with (＠．－＿＋) as
// their ASCII forms, in place: each is one character either way, so every map entry stays with its
// character. Recognition reads a digit or letter at either width whatever the writer typed, so its
// text takes one form. A text layer is not folded: it says which characters the writer typed, and the
// masked copy must show those (detection reads numbers at either width). Full-width punctuation of
// Chinese text stays as it is.
void fold_width(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto d = utf8::decode_at(text, at);
        const char32_t c = d.c;
        const bool fold = (c >= U'０' && c <= U'９') || (c >= U'Ａ' && c <= U'Ｚ') || (c >= U'ａ' && c <= U'ｚ') ||
                          c == U'＠' || c == U'．' || c == U'－' || c == U'＿' || c == U'＋';
        if (fold) out += static_cast<char>(c - 0xFEE0);
        else out.append(text, at, d.width);
        at += d.width;
    }
    text = std::move(out);
}

// Scans and images go through text recognition (NeedsOcr without its models). `points`: the size in
// points of the PDF page each picture came from (none for an image file).
Result<OpenedPages> scanned(std::vector<RgbImage> pages, std::vector<std::pair<float, float>> points, std::string ext,
                            const ocr::Ocr* ocr, const ocr::Progress& progress) {
    auto read = ocr::ocr_pages(std::move(pages), ocr, progress);
    if (!read) return std::unexpected(std::move(read.error()));
    OpenedPages opened;
    opened.converted_from = std::move(ext);
    opened.ocr = true;
    opened.text = std::move(read->text);
    fold_width(opened.text);
    opened.road.emplace<ScanRoad>(ScanRoad{std::move(read->scan)}).scan.points = std::move(points);
    return opened;
}

bool blank(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto d = utf8::decode_at(text, at);
        at += d.width;
        if (!chars::is_white_space(d.c)) return false;
    }
    return true;
}

Result<void> check_page_count(std::size_t pages) {
    if (pages <= kMaxPdfPages) return {};
    return fail("这个 PDF 有 " + std::to_string(pages) + " 页，超过了能打开的 " + std::to_string(kMaxPdfPages) +
                    " 页：请先拆成几个小一些的文件再打开",
                Error::Code::TooLarge);
}

Result<void> check_recognised_count(std::size_t pages) {
    if (pages <= kMaxRecognisedPages) return {};
    return fail("这个 PDF 有 " + std::to_string(pages) + " 页需要文字识别，超过了一次能识别的 " +
                    std::to_string(kMaxRecognisedPages) + " 页：请先拆成几个小一些的文件再打开",
                Error::Code::TooLarge);
}

// The document text, the text layer's boxes and the recognised pages' character map, grown page by
// page in step: one box entry and one map entry per character.
struct PagedText {
    pdfium::Layout layout;
    ocr::ScanData scan;

    void add_text_pages(const pdfium::Layout& flowed) {
        layout.text += flowed.text;
        layout.boxes.insert(layout.boxes.end(), flowed.boxes.begin(), flowed.boxes.end());
        scan.map.insert(scan.map.end(), flowed.boxes.size(), std::nullopt);
    }
    void add_recognised(ocr::PageRead read, std::size_t page) {
        fold_width(read.text);
        layout.text += read.text;
        layout.boxes.insert(layout.boxes.end(), read.map.size(), std::nullopt);
        scan.map.insert(scan.map.end(), read.map.begin(), read.map.end());
        scan.pages[page] = std::move(read.page);
    }
};

// The text of the pictures on a text page, recognised on the page rendered at 200 dots per inch and
// added to the page's layout after its own characters, from a new line: each recognised character
// with its box in points, the spaces and line breaks recognition's layout put between them without.
Result<void> read_pictures(const pdfium::Pdf& pdf, std::size_t p, const std::vector<pdfium::Rect>& pictures,
                           const ocr::Ocr& ocr, pdfium::Layout& page) {
    auto rendered = pdf.render(p, kOcrScale);
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    const RgbImage& whole = *rendered;
    const float sx = static_cast<float>(whole.width) / page.pages.front().width;
    const float sy = static_cast<float>(whole.height) / page.pages.front().height;
    for (const pdfium::Rect& r : pictures) {
        // The picture's area, two points wider on every side, clipped to the page.
        const std::uint32_t x0 = std::min(truncate((r.x0 - 2) * sx), whole.width);
        const std::uint32_t y0 = std::min(truncate((r.y0 - 2) * sy), whole.height);
        const std::uint32_t x1 = std::min(truncate(std::ceil((r.x1 + 2) * sx)), whole.width);
        const std::uint32_t y1 = std::min(truncate(std::ceil((r.y1 + 2) * sy)), whole.height);
        if (x1 <= x0 || y1 <= y0) continue;
        RgbImage crop;
        crop.width = x1 - x0;
        crop.height = y1 - y0;
        crop.pixels.resize(std::size_t{crop.width} * crop.height * 3);
        for (std::uint32_t y = 0; y < crop.height; ++y) {
            const std::uint8_t* from = whole.pixels.data() + (std::size_t{y0 + y} * whole.width + x0) * 3;
            std::copy(from, from + std::size_t{crop.width} * 3, crop.pixels.data() + std::size_t{y} * crop.width * 3);
        }
        auto boxes = ocr.detect(crop);
        if (!boxes) return std::unexpected(std::move(boxes.error()));
        auto lines = ocr.read_boxes(crop, *boxes);
        if (!lines) return std::unexpected(std::move(lines.error()));
        std::erase_if(*lines, [](const ocr::TextLine& l) { return blank(l.text); });
        if (lines->empty()) continue;
        auto [text, map] = ocr::layout_mapped(*lines);
        fold_width(text);
        if (!page.text.empty() && page.text.back() != '\n') {
            page.text += '\n';
            page.boxes.emplace_back();
        }
        page.text += text;
        for (const auto& at : map) {
            if (!at) {
                page.boxes.emplace_back();
                continue;
            }
            const ocr::Box b = ocr::run_box((*lines)[at->line], at->ch, at->ch);
            page.boxes.push_back(pdfium::PageBox{
                p, pdfium::Rect{(static_cast<float>(x0 + b.x0)) / sx, (static_cast<float>(y0 + b.y0)) / sy,
                                (static_cast<float>(x0 + b.x1)) / sx, (static_cast<float>(y0 + b.y1)) / sy}});
        }
    }
    return {};
}

// ---- Values wrapped inside a table cell ----

bool token_char(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'@' || c == U'.' ||
           c == U'_' || c == U'-' || c == U'+';
}

// A run of characters that is a whole value already: a mobile number, an identity or card number, an
// e-mail address, a number with dashes (a landline).
bool complete_value(const std::u32string& t) {
    const bool digits = std::ranges::all_of(t, [](char32_t c) { return c >= U'0' && c <= U'9'; });
    if (digits && t.size() == 11 && t[0] == U'1') return true;
    if (t.size() >= 15 &&
        std::ranges::all_of(t, [](char32_t c) { return (c >= U'0' && c <= U'9') || c == U'X' || c == U'x'; }))
        return true;
    const auto at = t.find(U'@');
    if (at != std::u32string::npos && t.find(U'.', at) != std::u32string::npos) return true;
    return t.find(U'-') != std::u32string::npos && t.size() >= 10;
}

// Joins the lines of a value a table cell wrapped (a phone number printed 139123456 over 78): a line
// that is one token of letters, digits and the signs of numbers and addresses, not a whole value by
// itself, followed close below (less than a third of a line apart) by a line of one token no longer
// than it, the two starting or ending at the same place. A list of whole numbers one per line is
// left as it is.
void join_wrapped_cells(pdfium::Layout& page) {
    struct Char {
        char32_t c;
        std::optional<pdfium::PageBox> box;
    };
    std::vector<Char> chars;
    for (std::size_t at = 0, i = 0; at < page.text.size() && i < page.boxes.size(); ++i) {
        const auto d = utf8::decode_at(page.text, at);
        at += d.width;
        chars.push_back({d.c, page.boxes[i]});
    }
    // Line starts: 0 and every character after a line feed.
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (chars[i].c == U'\n') starts.push_back(i + 1);
    starts.push_back(chars.size() + 1);
    // One line as a token: its characters (white space left out) and their boxes, or nothing. Blanks
    // part the groups of a number (6222 0240 1380); words of letters parted by blanks are a line of
    // prose or an address block (Mr. Daniel Whitfield over Procurement Manager), never one value.
    auto token = [&](std::size_t a, std::size_t b, std::u32string& t, pdfium::Rect& first, pdfium::Rect& last) {
        t.clear();
        bool blank = false, letters = false;
        for (std::size_t i = a; i < b && i < chars.size(); ++i) {
            if (chars[i].c == U'\n' || chars::is_white_space(chars[i].c)) {
                blank = blank || !t.empty();
                continue;
            }
            letters = letters || chars::is_ascii_alpha(chars[i].c);
            if (blank && letters) return false;
            if (!token_char(chars[i].c) || !chars[i].box) return false;
            if (t.empty()) first = chars[i].box->rect;
            last = chars[i].box->rect;
            t.push_back(chars[i].c);
        }
        return !t.empty();
    };
    std::vector<char> drop(chars.size(), 0);
    bool any = false;
    for (std::size_t k = 0; k + 2 < starts.size(); ++k) {
        std::u32string a, b;
        pdfium::Rect af{}, al{}, bf{}, bl{};
        if (!token(starts[k], starts[k + 1] - 1, a, af, al) || !token(starts[k + 1], starts[k + 2] - 1, b, bf, bl))
            continue;
        const float h = af.y1 - af.y0;
        const bool below = bf.y0 >= af.y0 + 0.5f * h && bf.y0 - af.y1 < h / 3;
        const bool aligned = std::fabs(bf.x0 - af.x0) < 0.6f * h || std::fabs(bl.x1 - al.x1) < 0.6f * h;
        if (a.size() < 4 || complete_value(a) || b.size() > a.size() || !below || !aligned) continue;
        drop[starts[k + 1] - 1] = 1;
        any = true;
    }
    if (!any) return;
    pdfium::Layout out;
    out.pages = page.pages;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (drop[i]) continue;
        utf8::append(out.text, chars[i].c);
        out.boxes.push_back(chars[i].box);
    }
    page = std::move(out);
}

// ---- A recognition sample of a text page ----

// The share of the characters of `layer` that recognition read in the same order (their longest
// common subsequence over the layer's length).
float agreement(const std::u32string& layer, const std::u32string& read) {
    if (layer.empty()) return 1;
    std::vector<std::size_t> row(read.size() + 1, 0), next(read.size() + 1, 0);
    for (char32_t c : layer) {
        for (std::size_t j = 0; j < read.size(); ++j)
            next[j + 1] = c == read[j] ? row[j] + 1 : std::max(row[j + 1], next[j]);
        std::swap(row, next);
    }
    return static_cast<float>(row.back()) / static_cast<float>(layer.size());
}

// The digits of a text, full-width ones as ASCII (a layer may hold either, recognition may read either).
std::u32string digits_of(const std::u32string& t) {
    std::u32string out;
    for (char32_t c : t) {
        if (c >= U'0' && c <= U'9') out.push_back(c);
        else if (c >= U'\uFF10' && c <= U'\uFF19') out.push_back(c - U'\uFF10' + U'0');
    }
    return out;
}

// One printed line of a page's layer: its usable characters without white space, and the box around
// them.
struct SampleLine {
    std::u32string text;
    pdfium::Rect box;
    bool digits = false;
};

std::vector<SampleLine> layer_lines(const pdfium::Layout& page) {
    std::vector<SampleLine> out;
    SampleLine line;
    bool open = false;
    auto close = [&] {
        if (open && line.text.size() >= kSampleMinChars) out.push_back(line);
        open = false;
    };
    std::size_t i = 0;
    for (std::size_t at = 0; at < page.text.size() && i < page.boxes.size(); ++i) {
        const auto d = utf8::decode_at(page.text, at);
        at += d.width;
        if (d.c == U'\n') {
            close();
            continue;
        }
        const auto& box = page.boxes[i];
        if (!box || !pdfium::usable_char(d.c)) continue;
        const pdfium::Rect& r = box->rect;
        // A character off the line's height starts a new line (a layer without line breaks).
        if (open && (r.y0 > line.box.y1 || r.y1 < line.box.y0)) close();
        if (!open) line = SampleLine{{}, r, false}, open = true;
        line.text.push_back(d.c);
        line.digits = line.digits || (d.c >= U'0' && d.c <= U'9');
        line.box = {std::min(line.box.x0, r.x0), std::min(line.box.y0, r.y0), std::max(line.box.x1, r.x1),
                    std::max(line.box.y1, r.y1)};
    }
    close();
    return out;
}

// Whether the text layer of a page says what its ink shows: a few of its lines (those with digits
// first, where a wrong map hides a number, then lines spread over the page) are rendered alone at 200
// dots per inch and read by recognition; a line of which recognition reads less than half of what the
// layer says there shows the layer lies (a shifted or made-up Unicode map, glyphs of a font drawn
// by its own procedures).
Result<bool> layer_agrees(const pdfium::Pdf& pdf, std::size_t p, const pdfium::Layout& page, const ocr::Ocr& ocr) {
    std::vector<SampleLine> lines = layer_lines(page);
    if (lines.empty()) return true;
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < lines.size() && picked.size() < kSampleLines / 2; ++i)
        if (lines[i].digits) picked.push_back(i);
    for (std::size_t k = 0; k < kSampleLines && picked.size() < kSampleLines; ++k) {
        const std::size_t i = k * lines.size() / kSampleLines;
        if (std::ranges::find(picked, i) == picked.end()) picked.push_back(i);
    }
    for (std::size_t i : picked) {
        const SampleLine& line = lines[i];
        const float h = line.box.y1 - line.box.y0;
        const pdfium::Rect area{line.box.x0 - h, line.box.y0 - 0.4f * h, line.box.x1 + h, line.box.y1 + 0.4f * h};
        auto strip = pdf.render_area(p, kOcrScale, area);
        if (!strip) return std::unexpected(std::move(strip.error()));
        if (strip->width < 8 || strip->height < 8) continue;
        const ocr::Box whole{0, 0, strip->width, strip->height};
        auto read = ocr.read_boxes(*strip, {whole});
        if (!read) return std::unexpected(std::move(read.error()));
        std::u32string seen;
        for (const ocr::TextLine& l : *read)
            for (std::size_t at = 0; at < l.text.size();) {
                const auto d = utf8::decode_at(l.text, at);
                at += d.width;
                if (!chars::is_white_space(d.c)) seen.push_back(d.c);
            }
        if (agreement(line.text, seen) < kSampleAgreement) return false;
        // Digits read in the same number as the layer has must mostly be the same digits in the same
        // places: a map shifted by one keeps most of a number's digits in order, none in place.
        const std::u32string a = digits_of(line.text), b = digits_of(seen);
        if (a.size() >= 4 && a.size() == b.size()) {
            std::size_t same = 0;
            for (std::size_t k = 0; k < a.size(); ++k) same += a[k] == b[k] ? 1 : 0;
            if (static_cast<float>(same) < kSampleAgreement * static_cast<float>(a.size())) return false;
        }
        // A number the ink shows must be in the layer: glyphs drawn by a font's own procedures print
        // digits under the names of letters, and a phone number inside a long line of ideographs that
        // the layer reads right leaves the line's agreement over one half.
        if (b.size() >= kSampleMinChars && agreement(b, a) < kSampleAgreement) return false;
    }
    return true;
}

}  // namespace

Result<OpenedPages> pdf_road(std::string bytes, const ocr::Ocr* ocr, const ocr::Progress& progress) {
    // The rendering library is not bound (start-up has reported why): the fallback reader.
    if (!pdfium::check()) return pdf_fallback_road(std::move(bytes), ocr, progress);
    // A page that would make the library parse or decode without bound is refused before it sees it.
    if (auto bounded = pdf::check_page_work(bytes); !bounded) return std::unexpected(std::move(bounded.error()));
    auto file = pdfium::Pdf::open(std::move(bytes));
    if (!file) return std::unexpected(std::move(file.error()));
    const pdfium::Pdf& pdf = **file;
    if (auto ok = check_page_count(pdf.page_count()); !ok) return std::unexpected(std::move(ok.error()));
    auto pages = pdf.page_layouts();
    if (!pages) return std::unexpected(std::move(pages.error()));
    const std::size_t n = pages->size();

    // Page by page, text layer or recognition: a page whose ink the layer's usable characters do not
    // account for is read from its picture, and so is a page whose layer may say what its ink does
    // not (text drawn invisible or under a picture, as a scanner lays its recognised text over the
    // page picture; ActualText). The pictures of a page read through its layer are read by
    // recognition too. All pages are decided before any is recognised, so that a document that needs
    // the models, or too many recognised pages, is refused at once.
    std::vector<bool> recognised(n, false), text_only(n, false);
    std::vector<std::vector<pdfium::Rect>> pictures(n);
    std::size_t to_read = 0, with_pictures = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const pdfium::Layout& page = (*pages)[p];
        auto ink = pdf.ink(p, page.pages.front(), pdfium::char_boxes(page, p));
        if (!ink) return std::unexpected(std::move(ink.error()));
        recognised[p] = pdfium::needs_recognition(*ink);
        if (!recognised[p]) {
            auto drawing = pdf.drawing(p);
            if (!drawing) return std::unexpected(std::move(drawing.error()));
            recognised[p] = pdfium::hides_text(*drawing);
            text_only[p] = pdfium::text_only(*drawing);
            // Pictures are read when the page shows ink its layer does not account for (an even
            // picture, a background, shows none).
            if (!recognised[p] && ink->other >= pdfium::kMinUnreadInk &&
                !(pictures[p] = pdfium::pictures_with_room_for_text(*drawing)).empty())
                ++with_pictures;
        }
        // With the models at hand, a text page's layer is believed only when recognition reads what
        // it says on a sample of its lines.
        if (!recognised[p] && ocr) {
            auto agrees = layer_agrees(pdf, p, page, *ocr);
            if (!agrees) return std::unexpected(std::move(agrees.error()));
            if (!*agrees) {
                recognised[p] = true;
                if (!pictures[p].empty()) --with_pictures;
                pictures[p].clear();
            }
        }
        if (recognised[p]) ++to_read;
    }
    if (auto ok = check_recognised_count(to_read); !ok) return std::unexpected(std::move(ok.error()));
    if ((to_read > 0 || with_pictures > 0) && !ocr) return fail(ocr::kNeedsOcrMessage, Error::Code::NeedsOcr);
    // The pictures of text pages join their page's text layer, each recognised character with its box.
    std::size_t read_so_far = 0;
    for (std::size_t p = 0; p < n; ++p) {
        if (pictures[p].empty()) continue;
        if (progress) progress(++read_so_far, to_read + with_pictures);
        auto added = read_pictures(pdf, p, pictures[p], *ocr, (*pages)[p]);
        if (!added) return std::unexpected(std::move(added.error()));
    }

    // A value a table cell wrapped is one value again.
    for (std::size_t p = 0; p < n; ++p)
        if (!recognised[p]) join_wrapped_cells((*pages)[p]);

    PagedText out;
    if (to_read > 0) out.scan.pages.resize(n);
    for (std::size_t p = 0; p < n;) {
        if (!recognised[p]) {
            // A run of text pages is reflowed as one, so that a paragraph running over a page end
            // stays one paragraph.
            std::size_t q = p;
            while (q < n && !recognised[q]) ++q;
            out.add_text_pages(pdfium::reflow(pdfium::join_pages(std::span(*pages).subspan(p, q - p))));
            p = q;
            continue;
        }
        // One page at a time: rendered, recognised, and only its kept picture stays.
        if (progress) progress(++read_so_far, to_read + with_pictures);
        auto image = pdf.render(p, kOcrScale);
        if (!image) return std::unexpected(std::move(image.error()));
        auto read = ocr::read_page(std::move(*image), p, *ocr);
        if (!read) return std::unexpected(std::move(read.error()));
        out.add_recognised(std::move(*read), p);
        ++p;
    }
    for (const pdfium::Layout& page : *pages)
        out.layout.pages.insert(out.layout.pages.end(), page.pages.begin(), page.pages.end());
    if (to_read > 0 && blank(out.layout.text)) return fail(ocr::kNoTextMessage);

    OpenedPages opened;
    opened.converted_from = "pdf";
    opened.ocr = to_read > 0;
    opened.text = out.layout.text;
    std::vector<pdfium::PageBox> read_pictures;
    for (std::size_t p = 0; p < n; ++p)
        for (const pdfium::Rect& r : pictures[p]) read_pictures.push_back({p, r});
    PdfRoad road{PdfData{std::move(*file), std::move(out.layout), std::move(recognised), std::move(read_pictures),
                         std::move(text_only)},
                 std::nullopt};
    if (to_read > 0) road.scan = std::move(out.scan);
    opened.road = std::move(road);
    return opened;
}

Result<OpenedPages> pdf_fallback_road(std::string bytes, const ocr::Ocr* ocr, const ocr::Progress& progress) {
    auto text = pdf::read_pdf(bytes);
    if (text) {
        OpenedPages opened;
        opened.text = std::move(*text);
        opened.converted_from = "pdf";
        return opened;
    }
    if (text.error().code() != Error::Code::Scanned) return std::unexpected(std::move(text.error()));
    auto pages = pdf::page_images_sized(bytes);
    if (!pages) return std::unexpected(std::move(pages.error()));
    if (auto ok = check_recognised_count(pages->size()); !ok) return std::unexpected(std::move(ok.error()));
    std::vector<RgbImage> images;
    std::vector<std::pair<float, float>> points;
    for (pdf::PageImage& page : *pages) {
        images.push_back(std::move(page.image));
        points.emplace_back(page.width, page.height);
    }
    return scanned(std::move(images), std::move(points), "pdf", ocr, progress);
}

Result<OpenedPages> image_road(std::string_view bytes, std::string ext, const ocr::Ocr* ocr,
                               const ocr::Progress& progress) {
    // Every page of a multi-page picture (a TIFF from a scanner's feeder) is read: none is left out.
    // A picture larger than recognition reads it (a 20,000-pixel poster) is decoded at that size.
    auto pages = image::decode_pages(bytes, image::kMaxSide, kMaxRecognisedPages, kMaxScanPixels);
    if (!pages) {
        // A picture over the size cap, or of a kind that is refused on purpose, says so; every other
        // failure is one plain message.
        const Error::Code code = pages.error().code();
        if (code == Error::Code::TooLarge || (code == Error::Code::Unsupported && image::sniff(bytes)))
            return std::unexpected(std::move(pages.error()));
        return fail("图片无法打开，可能已损坏或格式不支持");
    }
    return scanned(std::move(*pages), {}, std::move(ext), ocr, progress);
}

}  // namespace quorl::office
