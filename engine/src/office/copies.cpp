// Masked and restored copies: the edit lists of both, and the link callbacks that carry the same
// replacements into link targets, field instructions and tooltips.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "office_internal.h"
#include "quorl/char_text.h"
#include "quorl/mask.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/office_write.h"
#include "quorl/regex.h"
#include "quorl/rules.h"
#include "quorl/utf8.h"

namespace quorl {

namespace office {

// Turns detected spans into character-indexed edits that put placeholders where the values were.
// `cuts` must be sorted, because it is searched by binary search. Its positions split a value into
// separate pieces, just as tabs and line breaks do.
std::vector<Edit> mask_edits(std::span<const Span> spans, std::string_view text, mask::Mapping& mapping,
                             std::span<const std::size_t> cuts) {
    // A placeholder the document already shows keeps its number out of use, so restoring the copy
    // never turns the document's own text into a value.
    mapping.avoid_placeholders_in(text);
    const CharText ct(text);
    // Spans are taken in order of start. The stable sort keeps spans with equal starts in the
    // given order, so the later one is skipped below whenever an edit of the earlier one reaches
    // past its start.
    std::vector<Span> sorted(spans.begin(), spans.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Span& a, const Span& b) { return a.start < b.start; });

    std::vector<Edit> edits;
    for (const Span& span : sorted) {
        // A span that starts before the end of the last edit made is skipped, so the edits never
        // overlap and stay in ascending order.
        if (!edits.empty() && edits.back().end > span.start) continue;
        if (span.start > span.end || span.end > ct.size()) continue;
        // Pieces between tabs and line breaks, each trimmed of white space.
        std::size_t piece = span.start;
        // `i` runs up to and including span.end, so the last piece is flushed when i == span.end.
        // For "ab\tcd" as one span from 0 to 5, pieces [0,2) and [3,5) each get a placeholder and
        // the tab stays.
        for (std::size_t i = span.start; i <= span.end; ++i) {
            const bool separator = i < span.end && (ct.chars[i] == U'\t' || ct.chars[i] == U'\n' || ct.chars[i] == U'\r');
            const bool boundary = i > piece && i < span.end && std::binary_search(cuts.begin(), cuts.end(), i);
            if (i < span.end && !separator && !boundary) continue;
            std::size_t a = piece, b = i;
            while (a < b && chars::is_white_space(ct.chars[a])) ++a;
            while (b > a && chars::is_white_space(ct.chars[b - 1])) --b;
            if (a < b) {
                const std::string original = ct.slice(a, b);
                edits.push_back(Edit{a, b, mapping.placeholder(span.kind, original)});
            }
            // After a separator the next piece starts past it. At a cut, the character at the cut
            // starts the next piece.
            piece = separator ? i + 1 : i;
        }
    }
    return edits;
}

std::vector<Edit> restore_edits(std::string_view text, const mask::Mapping& mapping) {
    // The brackets may be ASCII or full-width, and spaces may sit inside them. The key is rebuilt
    // as "[" + name + digits + "]", so "［ Phone 12 ］" is looked up as "[Phone12]".
    auto re = Regex::compile(R"re([\[【［]\s*([\p{Han}A-Za-z]+?)\s*(\d+)\s*[\]】］])re");
    if (!re) panic("the placeholder pattern does not compile: " + re.error().full());
    const CharText ct(text);
    std::vector<Edit> edits;
    re->for_each_captures(text, [&](const Captures& caps) {
        std::string key = "[";
        key += group_text(text, caps, 1);
        key += group_text(text, caps, 2);
        key += ']';
        const auto found = mapping.entries.find(key);
        // Bracketed text with no entry in the mapping is left as it is.
        if (found == mapping.entries.end()) return;
        const Match m = caps.whole();
        // Match offsets are byte offsets into `text`; ct.ch converts them to character positions,
        // which is the unit the edits use.
        edits.push_back(Edit{ct.ch(m.start), ct.ch(m.end), found->second});
    });
    return edits;
}

}  // namespace office

namespace {

// Replaces every occurrence of `from` in `text` by `to`, left to right, without overlaps.
void replace_every(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t copied = 0;
    // The search resumes after each replaced occurrence. `from` must not be empty, or find would
    // keep returning the same position; the caller only passes values of two or more characters.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size())) {
        out.append(text, copied, at - copied);
        out += to;
        copied = at + from.size();
    }
    // If nothing was found, the text is left untouched and no new string is built.
    if (copied == 0) return;
    out.append(text, copied);
    text = std::move(out);
}

// Only these kinds are searched for again inside link values; other detected kinds stay as they
// are in links.
bool masked_in_links(Kind kind) {
    switch (kind) {
        case Kind::Phone:
        case Kind::Landline:
        case Kind::IdNumber:
        case Kind::BankCard:
        case Kind::Email:
        case Kind::Passport: return true;
        default: return false;
    }
}

}  // namespace

Result<MaskedCopy> OfficeDoc::write_masked(std::span<const Span> spans, mask::Mapping& mapping) const {
    const std::vector<Edit> edits = office::mask_edits(spans, text, mapping, revision_cuts);
    MaskedCopy copy;
    copy.text = office::apply_text(text, edits);

    // The values masked in the body, longest first, for the links.
    std::vector<std::pair<std::string, std::string>> known;
    {
        const CharText ct(text);
        for (const Edit& e : edits)
            if (e.end - e.start >= 2) known.emplace_back(ct.slice(e.start, e.end), e.text);
        // Longest first, so a value that contains a shorter one is replaced whole before the
        // shorter one could split it.
        std::stable_sort(known.begin(), known.end(), [](const auto& a, const auto& b) {
            return utf8::char_count(a.first) > utf8::char_count(b.first);
        });
        // std::unique removes only adjacent equal pairs, which after this sort means equal pairs
        // of the same length that lie next to each other.
        known.erase(std::unique(known.begin(), known.end()), known.end());
    }
    // Each link value first gets the body's own replacements. Detection then runs on what remains,
    // and new hits are masked with the same mapping.
    const LinkCallback link = [&](std::string_view value) {
        std::string t(value);
        for (const auto& [from, to] : known)
            if (t.find(from) != std::string::npos) replace_every(t, from, to);
        const CharText ct(t);
        std::vector<Span> hits;
        for (const Span& s : rules::detect(ct))
            if (masked_in_links(s.kind)) hits.push_back(s);
        if (hits.empty()) return t;
        return mask::mask(t, hits, mapping);
    };
    auto bytes = apply(edits, link);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    copy.bytes = std::move(*bytes);
    return copy;
}

Result<RestoredCopy> OfficeDoc::write_restored(const mask::Mapping& mapping) const {
    const std::vector<Edit> edits = office::restore_edits(text, mapping);
    const LinkCallback link = [&](std::string_view value) { return mask::restore(value, mapping); };
    auto bytes = apply(edits, link);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The count returned is the number of placeholders replaced in the body text; replacements
    // made inside links are not counted.
    return RestoredCopy{std::move(*bytes), edits.size()};
}

}  // namespace quorl
