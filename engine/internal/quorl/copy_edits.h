// What the copies of every road are made of: the edit lists of masked copies, and the seekers that
// find masked values and placeholders in a decoded text. The edit lists spread a masked value to its
// further places with the value seeker; the package road's final sweep (package/sweep.h) searches
// every entry of a written package with both seekers.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorl/aho_corasick.h"
#include "quorl/kinds.h"
#include "quorl/copies.h"
#include "quorl/error.h"

namespace quorl::mask {
class Mapping;
}

namespace quorl::office {

// One place found in a decoded text: the bytes [start, end) and what to put there.
struct Found {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string replacement;
};

// What a sweep looks for in a decoded text.
class Seeker {
public:
    virtual ~Seeker() = default;
    // Appends to `out`, in text order and without overlaps, every place of `text` to replace.
    virtual void find(std::string_view text, std::vector<Found>& out) const = 0;
    // True when nothing can ever be found (the sweep then leaves every entry alone).
    virtual bool empty() const = 0;
    // How often a part is swept until nothing is found: more than once when a replacement can let
    // something else be found (a short value that stood glued to a masked one stands alone after).
    virtual int rounds() const { return 1; }
};

// The values of a masked copy, each with its replacement.
//
// Values of one character, and numbers of fewer than six digits, are not looked for: they occur by
// chance in every document (a digit in a measurement, a character in a word), and the masked body
// already shows where they were hidden. A value that begins or ends with an ASCII letter or digit and
// is shorter than eight characters counts only where it stands as a word on that side (Tom is not in
// Tomato; 100084 not in an identifier 00100084); longer values count wherever they occur.
// Words spread over as many automata as their size needs, searched as one automaton over all of them
// would search: leftmost-longest, the word given first between equal ones. An automaton holds a
// bounded number of states; a list of values too large for one is cut into parts that each fit.
class WordParts {
public:
    // `part_bytes`: the word bytes one automaton takes (each byte makes at most one state; a longer
    // word gets an automaton of its own).
    static Result<WordParts> build(const std::vector<std::string_view>& words, std::size_t part_bytes);
    // `words` join the list after the words held, in parts of their own (their indices from
    // `first`, the number of words held): the search then finds what one built over the whole list
    // would find.
    Result<void> append(const std::vector<std::string_view>& words, std::size_t first, std::size_t part_bytes);
    bool empty() const { return parts_.empty(); }
    std::size_t part_count() const { return parts_.size(); }
    // What each part found last, so that a search whose `from` only grows reads each part's text once.
    struct Ahead {
        std::vector<std::optional<AhoCorasick::Hit>> next;
        std::vector<std::size_t> searched_from;  // SIZE_MAX: not searched yet
    };
    // The first occurrence that starts at `from` or later (word: its index in the list given).
    // With `ahead`, successive calls must not lower `from`.
    std::optional<AhoCorasick::Hit> find_first(std::string_view text, std::size_t from, Ahead* ahead = nullptr) const;

private:
    std::vector<AhoCorasick> parts_;
    std::vector<std::size_t> first_word_;  // the index of each part's first word in the list given
};

// The value seeker's bounds: the word bytes of one automaton, and of all of them together (UTF-8
// values, and their binary forms). A document with more different values than the total is refused:
// a workbook of a million strings, 670,000 of them masked, takes about 80 MB.
struct ValueSeekerLimits {
    std::size_t part_bytes = 8'000'000;
    std::size_t total_bytes = 128'000'000;
};

//
// One export builds one value seeker and lets it grow: first the values masked in the document
// texts (mask_export), then those the link targets masked and detection found in the rest of the
// copy (add); each step builds automata for the new values only.
class ValueSeeker final : public Seeker {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // `pairs`: (value, replacement); the first replacement of a value given twice wins. Without
    // `binary`, in_binary finds nothing (and the binary forms are not prepared). Fails when the values
    // exceed `limits`.
    static Result<ValueSeeker> make(const Pairs& pairs, bool binary = true, const ValueSeekerLimits& limits = {});
    // As make, for value lists known to be small; a refusal is a panic.
    explicit ValueSeeker(const Pairs& pairs, bool binary = true);
    // A seeker of nothing, to add to.
    ValueSeeker() = default;
    // The values of `pairs` not held yet join the seeker, which then finds what one made from all
    // its values at once would find; a value held without a replacement takes the first one given.
    // With `binary`, the binary forms of every value held are prepared (once: values added after
    // get none). Fails when the values held, with their binary forms, exceed `limits`.
    Result<void> add(const Pairs& pairs, bool binary = false, const ValueSeekerLimits& limits = {});
    // As add, for values whose replacements come later: until then find() replaces them by nothing.
    // origin(i) of a value added here is its index in `pairs`.
    Result<void> add_unreplaced(const Pairs& pairs, const ValueSeekerLimits& limits = {});
    // Places inside a placeholder this seeker writes are left alone: a masked value that is also the
    // label of a placeholder (a column header 手机号 masked by mistake, and the phones masked as
    // [手机号1]) would otherwise break every such placeholder of the copy.
    void find(std::string_view text, std::vector<Found>& out) const override;
    int rounds() const override { return 4; }
    // The same places with the value found: fn(start, end, i), where origin(i) is the index of the
    // value in the pairs given.
    template <class Fn>
    void each(std::string_view text, Fn&& fn) const;
    // The index of the value in the pairs given (to the add that brought it).
    std::size_t origin(std::size_t i) const { return origin_[i]; }
    bool empty() const override { return values_.empty(); }
    // True when `bytes` hold one of the values as UTF-8, UTF-16LE or GBK; `which` gets the value.
    // Only values long enough not to occur in binary data by chance count (four bytes and more in
    // their encoding, ASCII values of five characters and more).
    bool in_binary(std::string_view bytes, std::string* which = nullptr) const;
    // Whether `value` is looked for at all (see above).
    static bool searched(std::string_view value);

private:
    Result<void> take(const Pairs& pairs, bool replacing, bool binary, const ValueSeekerLimits& limits);
    void note_placeholder(const std::string& replacement);

    std::vector<std::string> values_;
    std::vector<std::string> replacements_;
    std::vector<bool> replaced_;                    // whether the value has its replacement
    std::vector<std::size_t> origin_;               // the index in the pairs given
    std::unordered_set<std::string> placeholders_;  // the replacements that are placeholders ([人名1])
    std::vector<unsigned char> edges_;              // bit 0: the value begins as a word; bit 1: it ends as one
    std::size_t bytes_ = 0;                         // the bytes of the values and binary forms held
    WordParts text_;
    bool binary_ready_ = false;
    WordParts binary_;
    std::vector<std::size_t> binary_value_;  // the value of each binary form
};

template <class Fn>
void ValueSeeker::each(std::string_view text, Fn&& fn) const {
    if (text_.empty()) return;
    const auto word_char = [](unsigned char c) {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    };
    std::size_t from = 0;
    WordParts::Ahead ahead;
    while (auto hit = text_.find_first(text, from, &ahead)) {
        const unsigned char edges = edges_[hit->word];
        const bool left_ok =
            !(edges & 1) || hit->start == 0 || !word_char(static_cast<unsigned char>(text[hit->start - 1]));
        const bool right_ok =
            !(edges & 2) || hit->end == text.size() || !word_char(static_cast<unsigned char>(text[hit->end]));
        if (left_ok && right_ok) {
            fn(hit->start, hit->end, hit->word);
            from = hit->end;
        } else {
            // Turned down: the search goes on from the next character.
            from = hit->start + 1;
            while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
        }
    }
}

// The placeholders of a mapping in a restored copy: every bracketed placeholder that restoring
// would put back, in any of its bracket forms, replaced by its value.
class PlaceholderSeeker final : public Seeker {
public:
    explicit PlaceholderSeeker(const mask::Mapping& mapping) : mapping_(mapping) {}
    void find(std::string_view text, std::vector<Found>& out) const override;
    bool empty() const override;

private:
    const mask::Mapping& mapping_;
};

// `text` with the range [start, end) of every piece replaced by the piece's `replacement` member
// (pieces in text order, without overlaps).
template <class Piece>
std::string replaced_ranges(std::string_view text, const std::vector<Piece>& pieces, std::string Piece::*replacement) {
    std::string out;
    std::size_t at = 0;
    for (const Piece& p : pieces) {
        out.append(text.substr(at, p.start - at));
        out += p.*replacement;
        at = p.end;
    }
    out.append(text.substr(at));
    return out;
}

// `text` with the places found replaced (`found` in text order, without overlaps).
inline std::string replaced_text(std::string_view text, const std::vector<Found>& found) {
    return replaced_ranges(text, found, &Found::replacement);
}

// One text of a masked export (a document, or an Office package embedded in it): its text, the
// places where a masked value is cut (PackageRoad::revision_cuts), the kept spans, and the edits made.
struct MaskTarget {
    std::string_view text;
    std::span<const std::size_t> cuts;
    std::vector<Span> spans;
    std::vector<Edit> edits;
};

// The edits of every text of one export, in the order given (the document's first, then each
// embedded package's): every value that a kept span covers anywhere in the export (the pieces of
// mask_edits, the kind of its first place) is added as a span at its further places in each text
// that no kept span touches, and then each text's spans become its edits through mask_edits, so
// that the mapping hands out its replacements in reading order.
// Gives the value seeker of the values it spread (without replacements), for the package road's
// links and final sweep to add to. Fails when the export holds more different values than a value
// seeker can hold.
Result<ValueSeeker> mask_export(std::span<MaskTarget> targets, mask::Mapping& mapping);

// The edits of a masked copy of `text`: spans sorted stably by start, a span starting before the end
// of the last edit made or lying outside the text skipped, every other span cut at tabs, line feeds
// and carriage returns, each piece trimmed of white space and replaced by Mapping::placeholder of the
// span's kind and the trimmed text. Replacements are asked for in text order. A piece is also cut at
// every position of `cuts` (ascending; PackageRoad::revision_cuts), keeping the characters on both
// sides.
std::vector<Edit> mask_edits(std::span<const Span> spans, std::string_view text, mask::Mapping& mapping,
                             std::span<const std::size_t> cuts = {});

// The edits of a restored copy of `text`: every bracketed placeholder ([人名1], 【人名 1】, ［人名1］,
// brackets of the two sides in any mix) whose key "[" label number "]" the mapping's entries hold,
// replaced by its real value.
std::vector<Edit> restore_edits(std::string_view text, const mask::Mapping& mapping);

}  // namespace quorl::office
