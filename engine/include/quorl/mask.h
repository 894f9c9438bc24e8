// Masking, previews and restoring.
//
//   mask      rewrites a text, putting a replacement (Mapping::placeholder) in place of each span;
//   segments  does the same walk but returns the pieces, for a preview showing each replaced value
//             beside its replacement;
//   restore   puts the originals back into a masked text.
//
// Spans are character (code point) positions, end exclusive, into the UTF-8 text; only `start`, `end`
// and `kind` are used. They need not be sorted and may overlap: spans are taken in order of `start`
// (of equal starts, the one earlier in the list), and a span that begins inside one already replaced
// is dropped whole, never cut. Replacements are asked for in text order, so numbered placeholders
// rise from the start of the text to its end. Spans that are empty, end before they start or reach
// past the end of the text are skipped (a stale span list must not corrupt or crash the masking).
//
// mask and segments ask the Mapping for exactly the same values in the same order, so a preview made
// on a copy of a Mapping shows what mask will then hand out on the Mapping itself. Both first tell
// the Mapping the placeholder forms the text already holds (Mapping::avoid_placeholders_in), so that
// no new placeholder equals one the user wrote and restore leaves the user's own text alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quorl/kinds.h"
#include "quorl/mapping.h"

namespace quorl::mask {

// One piece of a preview. A plain piece has only `text`; a replaced piece has the original as `text`,
// its replacement and the span's kind. Joining `placeholder` where present and `text` otherwise gives
// the masked text; joining every `text` gives the input back.
struct Segment {
    std::string text;
    std::optional<std::string> placeholder;
    std::optional<Kind> kind;
    bool operator==(const Segment&) const = default;
};

// The JSON form: {"text": …, "placeholder": string or null, "kind": kind name or null}, always all
// three members, in this order.
void to_json(nlohmann::ordered_json& j, const Segment& segment);
void to_json(nlohmann::json& j, const Segment& segment);

std::string mask(std::string_view text, std::span<const Span> spans, Mapping& mapping);
std::vector<Segment> segments(std::string_view text, std::span<const Span> spans, Mapping& mapping);

// One piece of a text as restore reads it: kept as written, or a value put back in its place.
struct RestoredPiece {
    enum class From : std::uint8_t {
        Kept,         // text as written, with no placeholder of any form in it
        Placeholder,  // a numbered placeholder the mapping knows: `original` goes in its place
        Replacement,  // one of the user's replacements: `original` goes in its place
        Unknown,      // a placeholder form the mapping does not know: stays as written
        Clash,        // a placeholder or replacement that stands for two values (Mapping::clashes):
                      // stays as written; `choices` are the values, the mapping's own first
    };
    From from = From::Kept;
    std::string written;  // the piece as the text has it
    std::string original;
    std::vector<std::string> choices;
    // A placeholder that a masked text also held as written after it was handed out: it may be the
    // user's own words (Mapping::held_in_text).
    bool own = false;
    bool operator==(const RestoredPiece&) const = default;
};

// The text cut into pieces, in one left-to-right pass:
//   * numbered placeholders "[" label digits "]" found in `entries`, also written with full-width
//     brackets 【】［］ (either side independently) and with white space around label and number
//     (【人名 1】, [ 人名1 ]); one missing from `entries` is an Unknown piece;
//   * the user's replacements, matched case-sensitively, leftmost first and of several starting at
//     one place the longest (equal lengths: the one set first), in the text between the placeholders.
// An original put back is never read again. Partial masks and stars are kept as written. Joining the
// pieces' `written` gives the text back.
std::vector<RestoredPiece> restore_pieces(std::string_view text, const Mapping& mapping);

// The restored text: the pieces of restore_pieces joined, each Placeholder and Replacement piece as
// its original, every other piece as written (a clash is never guessed).
std::string restore(std::string_view text, const Mapping& mapping);

// Whether `text` holds a numbered placeholder in any of the forms restore() accepts ("[人名1]",
// "【人名 1】"…), whether or not a mapping knows it.
bool holds_placeholder(std::string_view text);

// Whether `text` begins with one of the opening brackets of those forms ("[", "【", "［"): a user
// replacement that does is easily mistaken for a numbered placeholder.
bool opens_like_placeholder(std::string_view text);

}  // namespace quorl::mask
