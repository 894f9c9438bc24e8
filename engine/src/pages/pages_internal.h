// What the parts of the paged road (PDFs, scans and images: opening, page views, seals, QR codes,
// blacked-out copies) share: pixel arithmetic, page sizes and the runs of recognised characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorl/error.h"
#include "quorl/copies.h"
#include "quorl/file_kind.h"
#include "quorl/image_pdf.h"
#include "quorl/ocr.h"
#include "quorl/pdfium.h"
#include "quorl/redact.h"
#include "quorl/paged.h"
#include "quorl/pdfium.h"
#include "quorl/rgb_image.h"

namespace quorl::office {

// Toward zero; negative values become 0, values beyond 32 bits the largest 32-bit value.
inline std::uint32_t truncate(float v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// The PDF road without the rendering library: the fallback text reader, or the scanned pages' images.
Result<OpenedPages> pdf_fallback_road(std::string bytes, const ocr::Ocr* ocr, const ocr::Progress& progress);

// --- Scans: characters on page images ---

// Consecutive characters of one recognised line: page, line, first and last character (both
// included) in the line's numbering.
struct CharRun {
    std::size_t page = 0, line = 0, first = 0, last = 0;
    bool operator==(const CharRun&) const = default;
};

// The runs of characters [start, end) of a scan's text, in text order: a character extends the run
// before it when it is the next character of the same line; characters without a place (inserted by
// layout) neither extend nor end a run. Characters past the end of the map are ignored.
std::vector<CharRun> char_runs(const ocr::ScanData& scan, std::size_t start, std::size_t end);

// The box of a run widened, left and right, to the nearest ink-free column within 0.6 of the box's
// height (a column is inked when one of its pixels in the box's rows has 30R + 59G + 11B < 17100),
// else by half its height; so that characters cut by the estimated box are covered whole. A box
// whose first ink-free column is its own edge keeps that edge.
ocr::Box snap_to_gaps(const RgbImage& page, ocr::Box box);

// Paints the run's characters of `line` on the page: the run's box snapped to the white columns beside
// it, then grown by an eighth of its height.
void paint_run(RgbImage& page, const ocr::TextLine& line, const CharRun& run);

// --- Reading blacked-out pages back ---

// What the read-back of a copy compares against, gathered once from the document and its painted
// spans: the values painted (white space left out, two characters or more) with their kinds, and for
// each page the characters the document shows on it unpainted.
struct ReadBackPlan {
    ReadBackPlan(const Pages& paged, const std::string& doc_text, std::span<const Span> spans, std::size_t pages);
    std::vector<std::pair<std::u32string, Kind>> values;  // sorted, one per value
    std::vector<std::u32string> kept;                     // per page

    bool kept_on(std::size_t page, const std::u32string& value) const;
    bool is_painted_value(const std::u32string& value) const;
};

// Reads page `index` of a copy back (see quorl::ReadBack) and paints what still reads, round after
// round; refuses it with a message naming the page when a painted value reads again, or something
// still reads after kReadBackRounds paintings. `detect_lock` serialises the calls of check.detect made
// by the copy's threads.
inline constexpr int kReadBackRounds = 3;
Result<void> read_back(RgbImage& page, std::size_t index, const ReadBackPlan& plan, const ReadBack& check,
                       std::mutex& detect_lock);

}  // namespace quorl::office
