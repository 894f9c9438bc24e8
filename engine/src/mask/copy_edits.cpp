// The edit lists of masked and restored copies (quorl/copy_edits.h, office_write.h), which every
// road's copies are made of.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/copy_edits.h"
#include "quorl/mapping.h"

namespace quorl::office {

namespace {

// One piece of a kept span: the characters [start, end) to be replaced as one value.
struct Piece {
    std::size_t start = 0, end = 0;
    Kind kind = Kind::Person;
};

// The spans sorted stably by start, those overlapping an earlier piece or lying outside the text
// skipped, each cut at tabs and line breaks (which belong to no piece) and at the places of `cuts`
// (sorted character positions), and trimmed of white space.
std::vector<Piece> mask_pieces(std::span<const Span> spans, const CharText& ct, std::span<const std::size_t> cuts) {
    std::vector<Span> sorted(spans.begin(), spans.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Piece> pieces;
    for (const Span& span : sorted) {
        if (!pieces.empty() && pieces.back().end > span.start) continue;
        if (span.start > span.end || span.end > ct.size()) continue;
        std::size_t piece = span.start;
        for (std::size_t i = span.start; i <= span.end; ++i) {
            const bool separator =
                i < span.end && (ct.chars[i] == U'\t' || ct.chars[i] == U'\n' || ct.chars[i] == U'\r');
            const bool boundary = i > piece && i < span.end && std::binary_search(cuts.begin(), cuts.end(), i);
            if (i < span.end && !separator && !boundary) continue;
            std::size_t a = piece, b = i;
            while (a < b && chars::is_white_space(ct.chars[a])) ++a;
            while (b > a && chars::is_white_space(ct.chars[b - 1])) --b;
            if (a < b) pieces.push_back(Piece{a, b, span.kind});
            piece = separator ? i + 1 : i;
        }
    }
    return pieces;
}

}  // namespace

std::vector<Edit> mask_edits(std::span<const Span> spans, std::string_view text, mask::Mapping& mapping,
                             std::span<const std::size_t> cuts) {
    // A placeholder the document already shows keeps its number out of use, so restoring the copy
    // never turns the document's own text into a value.
    mapping.avoid_placeholders_in(text);
    const CharText ct(text);
    std::vector<Edit> edits;
    for (const Piece& p : mask_pieces(spans, ct, cuts))
        edits.push_back(Edit{p.start, p.end, mapping.placeholder(p.kind, ct.slice(p.start, p.end))});
    return edits;
}

std::vector<Edit> restore_edits(std::string_view text, const mask::Mapping& mapping) {
    std::vector<Found> found;
    PlaceholderSeeker(mapping).find(text, found);
    const CharText ct(text);
    std::vector<Edit> edits;
    edits.reserve(found.size());
    for (Found& f : found) edits.push_back(Edit{ct.ch(f.start), ct.ch(f.end), std::move(f.replacement)});
    return edits;
}

namespace {

// Spans at the further places of `values` (value, kind) in `text` that no kept span touches: a value
// masked at one place is masked wherever it stands.
std::vector<Span> spread_spans(std::span<const Span> spans, std::string_view text,
                               const std::vector<std::pair<std::string, Kind>>& values, const ValueSeeker& seeker) {
    if (seeker.empty()) return {};
    const CharText ct(text);
    // The characters the kept spans cover, as sorted, merged ranges.
    std::vector<std::pair<std::size_t, std::size_t>> covered;
    for (const Span& s : spans)
        if (s.start < s.end) covered.emplace_back(s.start, s.end);
    std::sort(covered.begin(), covered.end());
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& r : covered) {
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else merged.push_back(r);
    }
    std::vector<Span> out;
    seeker.each(text, [&](std::size_t bs, std::size_t be, std::size_t i) {
        const std::size_t a = ct.ch(bs), b = ct.ch(be);
        // A place that a kept span touches is that span's to mask.
        auto next = std::lower_bound(merged.begin(), merged.end(), std::make_pair(b, std::size_t{0}));
        if (next != merged.begin() && std::prev(next)->second > a) return;
        out.push_back(Span{a, b, values[seeker.origin(i)].second, Source::Dict});
    });
    return out;
}

}  // namespace

Result<ValueSeeker> mask_export(std::span<MaskTarget> targets, mask::Mapping& mapping) {
    // Every value masked anywhere in the export, and its kind where it was first found; then each
    // text's further occurrences of them.
    std::vector<std::pair<std::string, Kind>> values;
    {
        std::set<std::string, std::less<>> seen;
        for (const MaskTarget& target : targets) {
            const CharText ct(target.text);
            for (const auto& piece : mask_pieces(target.spans, ct, target.cuts)) {
                std::string value = ct.slice(piece.start, piece.end);
                if (seen.insert(value).second) values.emplace_back(std::move(value), piece.kind);
            }
        }
    }
    ValueSeeker::Pairs pairs;
    pairs.reserve(values.size());
    for (const auto& [value, kind] : values) pairs.emplace_back(value, std::string());
    ValueSeeker seeker;
    if (auto added = seeker.add_unreplaced(pairs); !added) return std::unexpected(std::move(added.error()));
    for (MaskTarget& target : targets) {
        auto more = spread_spans(target.spans, target.text, values, seeker);
        target.spans.insert(target.spans.end(), more.begin(), more.end());
    }
    for (MaskTarget& target : targets) target.edits = mask_edits(target.spans, target.text, mapping, target.cuts);
    return seeker;
}

}  // namespace quorl::office
