// Reading a blacked-out page back before it is written: what recognition still reads on the painted
// picture is detected again, painted, and read once more. A text layer that lies, a picture the page
// pasted in, a word a scanner's recognition missed: whatever the document's text did not show, the
// picture still does, and this is where it is caught.
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pages_internal.h"
#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "quorl/utf8.h"

namespace quorl::office {

namespace {

bool white(char32_t c) { return chars::is_white_space(c); }

// A text without its white space, and for each of its characters the index of the character it came
// from.
struct Compact {
    std::u32string chars;
    std::vector<std::size_t> from;
};

Compact compact(const CharText& text, std::size_t start, std::size_t end) {
    Compact out;
    for (std::size_t i = start; i < end && i < text.size(); ++i) {
        if (white(text.chars[i])) continue;
        out.chars.push_back(text.chars[i]);
        out.from.push_back(i);
    }
    return out;
}

// One thing still readable on a read page: characters [start, end) of its laid-out text.
struct Found {
    std::size_t start = 0, end = 0;
    Kind kind = Kind::Person;
};

// The page's laid-out text and what is still readable in it: detection hits that are not kept, and
// every place a painted value reads again.
Result<std::vector<Found>> still_readable(const std::string& text, const ReadBackPlan& plan, std::size_t page,
                                          const ReadBack& check, std::mutex& detect_lock) {
    std::vector<Found> out;
    const CharText chars(text);
    const Compact laid = compact(chars, 0, chars.size());
    if (check.detect) {
        Result<std::vector<Span>> hits = fail("");
        {
            const std::lock_guard lock(detect_lock);
            hits = check.detect(text);
        }
        if (!hits) return std::unexpected(std::move(hits.error()));
        for (const Span& s : *hits) {
            if (s.start >= s.end || s.end > chars.size()) continue;
            const Compact value = compact(chars, s.start, s.end);
            if (value.chars.empty()) continue;
            // Shown on this page of the document and left unpainted by the user: kept on purpose.
            if (plan.kept_on(page, value.chars) && !plan.is_painted_value(value.chars)) continue;
            out.push_back({s.start, s.end, s.kind});
        }
    }
    for (const auto& [value, kind] : plan.values) {
        for (std::size_t at = laid.chars.find(value); at != std::u32string::npos; at = laid.chars.find(value, at + 1))
            out.push_back({laid.from[at], laid.from[at + value.size() - 1] + 1, kind});
    }
    return out;
}

// The runs of laid-out characters [start, end) on their recognised lines, as char_runs gives them for
// a document.
std::vector<CharRun> runs_of(const std::vector<std::optional<ocr::LineChar>>& map, std::size_t start, std::size_t end) {
    std::vector<CharRun> runs;
    std::optional<CharRun> run;
    for (std::size_t i = start; i < std::min(end, map.size()); ++i) {
        const auto& at = map[i];
        if (!at) continue;
        if (run && run->line == at->line && at->ch == run->last + 1) {
            run->last = at->ch;
            continue;
        }
        if (run) runs.push_back(*run);
        run = CharRun{0, at->line, at->ch, at->ch};
    }
    if (run) runs.push_back(*run);
    return runs;
}

}  // namespace

ReadBackPlan::ReadBackPlan(const Pages& paged, const std::string& doc_text, std::span<const Span> spans,
                           std::size_t pages)
    : kept(pages) {
    const CharText text(doc_text);
    // Painted characters, and the values painted (white space left out, two characters or more).
    std::vector<char> painted(text.size(), 0);
    for (const Span& s : spans) {
        if (s.start >= s.end || s.start >= text.size()) continue;
        const std::size_t end = std::min(s.end, text.size());
        std::fill(painted.begin() + static_cast<std::ptrdiff_t>(s.start),
                  painted.begin() + static_cast<std::ptrdiff_t>(end), 1);
        Compact value = compact(text, s.start, end);
        if (value.chars.size() >= 2) values.emplace_back(std::move(value.chars), s.kind);
    }
    std::ranges::sort(values);
    values.erase(
        std::unique(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        values.end());
    // What each page shows unpainted: its text-layer characters, or its recognised ones.
    const PdfData* pdf = paged.pdf;
    const ocr::ScanData* scan = paged.scan;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (painted[i] || white(text.chars[i])) continue;
        std::optional<std::size_t> page;
        if (pdf && i < pdf->layout.boxes.size() && pdf->layout.boxes[i]) page = pdf->layout.boxes[i]->page;
        else if (scan && i < scan->map.size() && scan->map[i]) page = scan->map[i]->page;
        if (page && *page < kept.size()) kept[*page].push_back(text.chars[i]);
    }
}

bool ReadBackPlan::kept_on(std::size_t page, const std::u32string& value) const {
    return page < kept.size() && kept[page].find(value) != std::u32string::npos;
}

bool ReadBackPlan::is_painted_value(const std::u32string& value) const {
    const auto it = std::ranges::lower_bound(values, value, {}, &std::pair<std::u32string, Kind>::first);
    return it != values.end() && it->first == value;
}

Result<void> read_back(RgbImage& page, std::size_t index, const ReadBackPlan& plan, const ReadBack& check,
                       std::mutex& detect_lock) {
    if (!check.ocr) return fail(kReadBackNeedsOcrMessage, Error::Code::NeedsOcr);
    const std::string where = "第 " + std::to_string(index + 1) + " 页";
    // Read, paint what still reads, read again. Detection reads a value by its neighbours, so a value
    // may first show once the values around it are gone: it is painted in its turn. A value that reads
    // again after it was painted, or anything still read after the last round, refuses the copy.
    std::vector<std::u32string> painted;
    for (int round = 0;; ++round) {
        auto boxes = check.ocr->detect(page);
        if (!boxes) return std::unexpected(std::move(boxes.error().context(where + "涂黑后读回失败")));
        auto lines = check.ocr->read_boxes(page, *boxes);
        if (!lines) return std::unexpected(std::move(lines.error().context(where + "涂黑后读回失败")));
        std::erase_if(*lines, [](const ocr::TextLine& l) { return l.text.empty(); });
        const auto [text, map] = ocr::layout_mapped(*lines);
        auto found = still_readable(text, plan, index, check, detect_lock);
        if (!found) return std::unexpected(std::move(found.error()));
        if (found->empty()) return {};
        const CharText chars(text);
        for (const Found& f : *found) {
            const Compact value = compact(chars, f.start, f.end);
            if (round == kReadBackRounds || std::ranges::find(painted, value.chars) != painted.end())
                return fail(where + kReadBackMessage + std::string(label(f.kind)) +
                            "，涂黑版没有保存：请在页面视图里把它涂抹掉后再导出");
        }
        for (const Found& f : *found) {
            painted.push_back(compact(chars, f.start, f.end).chars);
            for (const CharRun& run : runs_of(map, f.start, f.end))
                if (run.line < lines->size()) paint_run(page, (*lines)[run.line], run);
        }
    }
}

}  // namespace quorl::office
