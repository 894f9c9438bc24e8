// The mapping table: the reversible record of masking.
//
// A Mapping remembers which replacement stands for which original text, which replacements the user
// chose by hand, and how far the numbering of each kind has gone. Every replacement is handed out by
// Mapping::placeholder; mask::mask, mask::segments and mask::restore (mask.h) rewrite texts with it in
// both directions.
//
// Only `entries` makes anything restorable. Numbered placeholders ("[人名1]") and user replacements
// are entered there; partial masks ("138****5678", "张某") and stars are remembered in the derived
// tables for reuse but never entered, so text masked in those styles cannot be put back.
//
// The persistent part of a Mapping is `style`, `entries`, `custom` and the placeholders its texts
// held (own_placeholders). The derived tables (`lookup`, `counters`, `used`) are rebuilt from
// `entries` by rebuild(); a Mapping read from JSON has them empty and is normally merged into a live
// one, whose merge() rebuilds. A copy of a Mapping copies
// everything and then evolves on its own (previews mask a copy).
//
// A Mapping has no lock: every operation that changes it needs it exclusively; restore() only reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quorl/error.h"
#include "quorl/kinds.h"

namespace quorl::mask {

// The masking style of the replacements made from now on.
enum class Style : std::uint8_t {
    Placeholder,  // numbered bracket placeholders such as [人名1]
    Partial,      // partial masks by kind, such as 138****5678 or 张某
    Stars,        // stars only, 2 to 10 of them
};

// The variant name, which is also the JSON form ("Placeholder", "Partial", "Stars").
std::string_view style_name(Style style);
std::optional<Style> style_from_name(std::string_view name);
void to_json(nlohmann::json& j, Style style);
// Reads the variant name as a string, or the one-member object form {"Partial": null}.
Result<Style> style_from_json(const nlohmann::json& j);

// One user replacement: the user chose `replacement` for `original` of `kind`.
struct CustomReplacement {
    Kind kind = Kind::Person;
    std::string original;
    std::string replacement;
    bool operator==(const CustomReplacement&) const = default;
};

// Key of the lookup table: a kind and an original text. Hashing is transparent so that a lookup
// with a string_view allocates nothing.
struct LookupKey {
    Kind kind = Kind::Person;
    std::string original;
};
struct LookupKeyView {
    Kind kind = Kind::Person;
    std::string_view original;
};
struct LookupHash {
    using is_transparent = void;
    std::size_t operator()(const LookupKeyView& k) const noexcept {
        return std::hash<std::string_view>{}(k.original) * 31 + static_cast<std::size_t>(k.kind);
    }
    std::size_t operator()(const LookupKey& k) const noexcept { return (*this)(LookupKeyView{k.kind, k.original}); }
};
struct LookupEq {
    using is_transparent = void;
    static LookupKeyView view(const LookupKey& k) { return {k.kind, k.original}; }
    static LookupKeyView view(const LookupKeyView& k) { return k; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
        auto x = view(a), y = view(b);
        return x.kind == y.kind && x.original == y.original;
    }
};

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class Mapping {
public:
    // Style of the replacements made from now on. The application sets it from its settings and
    // calls rebuild() after changing it.
    Style style = Style::Placeholder;
    // Replacement → original, for every numbered placeholder handed out and every user replacement
    // set. Ordered by byte-wise comparison of the keys, so [人名10] comes before [人名2].
    std::map<std::string, std::string, std::less<>> entries;
    // The user's own replacements in the order they were set; at most one per (kind, original).
    std::vector<CustomReplacement> custom;
    // Keys that stand for more than one value: a mapping file merged in (merge) held the key for
    // another value than `entries` does, as when yesterday's [人名1] was 黄静 and today's is 丁芳. Key →
    // the other values, in the order they came. restore() puts none of them back but shows the
    // clash (RestoredPiece::From::Clash), and no value is given such a key again: both the session's
    // value and the file's get new numbers the next time they are masked.
    std::map<std::string, std::vector<std::string>, std::less<>> clashes;

    // The replacement for one value, recorded so that the same value of the same kind always gets
    // the same replacement within this Mapping. In order: the user's replacement for the pair; the
    // replacement handed out before; else a new one in the current style:
    //   Placeholder  "[" label number "]", the kind's counter raised by one, entered in `entries`
    //                (a number whose key already stands for another original, or that a masked
    //                text held in a placeholder form, is passed over);
    //   Partial      the partial mask of the kind (partial_mask), made unique among all partial
    //                masks handed out by a suffix 乙, 丙, … 癸, 11, 12, … (full-width parentheses
    //                around it for every kind but Person), remembered in `used`;
    //   Stars        "*" repeated by the number of characters, at least 2 and at most 10.
    std::string placeholder(Kind kind, std::string_view original);

    // Sets or clears the user's replacement for one pair. The replacement is trimmed of Unicode
    // white space; an empty one, or one equal to the original, only clears. Setting enters the
    // replacement in `entries`; clearing removes an earlier replacement of the pair and its entry
    // (an entry whose key begins with "[" stays, and so does one that meanwhile stands for another
    // original). A replacement shaped like a numbered placeholder ("[人名3]") raises that kind's
    // counter at once, so a later placeholder never takes over its entry.
    void set_custom(Kind kind, std::string_view original, std::string_view replacement);

    // Whether set_custom(kind, original, replacement) keeps every text restorable, for the text the
    // value is masked in (empty when unknown). A blank replacement or one equal to the original
    // only clears and always passes. Refused, with a message for the user:
    //   * one of fewer than two characters;
    //   * one that stands for another value already: an entry, a user replacement or a partial mask
    //     of another original, or a placeholder form ("【人名1】") of an entry inside it;
    //   * one that occurs in `text` outside the places of the original (restore would rewrite
    //     those places too).
    Result<void> check_custom(Kind kind, std::string_view original, std::string_view replacement,
                              std::string_view text = {}) const;

    // Records every placeholder form ([人名1], 【人名 1】, ［人名1］…, as restore accepts them) that
    // `text` holds, so that no numbered placeholder handed out later equals one of them: the user's
    // own "【人名1】" must not come back as another value. mask() and segments() call it for their
    // text; a caller that hands out placeholders for a text by itself calls it first. The record
    // lasts as long as the Mapping; mapping files keep it ("own_placeholders") and merge() adds it.
    void avoid_placeholders_in(std::string_view text);

    // The placeholders recorded by avoid_placeholders_in, in the form with ASCII brackets ("[人名1]"),
    // in byte order.
    std::vector<std::string> own_placeholders() const;
    // The entries whose placeholder a masked text also held: restoring cannot tell there whether the
    // user wrote it or it stands for the entry's original (the text held it after it was handed
    // out). In byte order.
    std::vector<std::string> ambiguous_placeholders() const;

    // Adds what `other` has and this Mapping lacks: entries with new keys, user replacements of new
    // (kind, original) pairs and the placeholders its texts held; then rebuilds. A key both hold for
    // different values keeps this Mapping's value in `entries` and becomes a clash (`clashes` holds
    // the other value), as do `other`'s own clashes. Answers the keys that clash after the merge and
    // did not before. `other`'s style and derived tables are not used.
    std::vector<std::string> merge(const Mapping& other);

    // Whether `key` (a placeholder "[人名1]" or a user replacement) stands for more than one value.
    bool clashes_at(std::string_view key) const { return clashes.contains(key); }
    // Whether a masked text held the placeholder `key` after it was handed out (see
    // ambiguous_placeholders).
    bool held_in_text(std::string_view key) const { return avoided_.contains(key); }

    // Derives `lookup` and `counters` again from `entries`: every key of the form "[" label digits "]"
    // whose label names a kind raises the kind's counter to its number (a number above
    // kMaxPlaceholderNumber or in non-ASCII digits counts as 0, so the counter never wraps) and, unless
    // the key clashes, sets lookup[(kind, original)] = key. Partial masks and stars handed out before
    // are forgotten by `lookup`; `used` keeps every partial mask.
    void rebuild();

    // --- The derived tables (read-only views; derived, never written to JSON) ---

    // The replacement last handed out for a pair, in whatever style.
    std::optional<std::string_view> looked_up(Kind kind, std::string_view original) const;
    // The last placeholder number handed out or found for a kind (0 when none).
    std::uint64_t counter(Kind kind) const;
    // Each partial mask handed out, to the original it stands for.
    const std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>& used() const { return used_; }
    std::size_t lookup_size() const { return lookup_.size(); }

private:
    std::unordered_map<LookupKey, std::string, LookupHash, LookupEq> lookup_;
    std::unordered_map<Kind, std::uint64_t> counters_;
    std::unordered_map<std::string, std::string, StringHash, std::equal_to<>> used_;
    // Indexes over `used_` that keep the clash rule linear when many values share one partial mask
    // (a sheet of amounts): for each base mask, how many of its candidates from the first on are
    // known to be taken; for each original, the partial masks it holds. `used_` only ever grows,
    // so both stay true.
    std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> clash_taken_;
    std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>> held_by_;
    // Placeholder keys seen in masked texts (avoid_placeholders_in); never handed out.
    std::unordered_set<std::string, StringHash, std::equal_to<>> avoided_;

    std::string next_numbered(Kind kind, std::string_view original);
    std::string unique_partial(Kind kind, std::string_view original);
    void raise_counter(Kind kind, std::uint64_t n);
};

// The partial mask of one value by its kind, before the clash suffix (Mapping::placeholder adds it).
std::string partial_mask(Kind kind, std::string_view original);

// The largest placeholder number a Mapping counts (2^53, the largest integer every JSON reader
// keeps exactly). Larger numbers count as 0: their pairs are still recorded and restored, and the
// counter stays where it was, so numbering never wraps.
inline constexpr std::uint64_t kMaxPlaceholderNumber = std::uint64_t{1} << 53;

// If `key` is a numbered placeholder "[" label digits "]" (a label of Han characters only or of ASCII
// letters only), its label's kind and number; a number above kMaxPlaceholderNumber, or written in
// non-ASCII digits, is 0. Nothing for other keys and for labels that name no kind.
struct NumberedKey {
    Kind kind;
    std::uint64_t number;
};
std::optional<NumberedKey> parse_numbered_key(std::string_view key);

// Reads a Mapping from JSON text: an object with "entries" (required; replacement → original),
// "style" (optional, default Placeholder), "custom" (optional; [kind, original, replacement]
// triples), "own_placeholders" (optional; strings, the placeholders the masked texts held) and
// "clashes" (optional; key → list of the other values it stood for), other members ignored; or an array [entries,
// style?, custom?]. A member given twice, a wrong type, an unknown style or kind name, or a missing "entries" fails the
// whole reading. User replacements that are empty or blank are dropped (restoring them would put the original between
// every pair of characters). The derived tables of the result are empty. The text form also refuses what check_values
// refuses.
Result<Mapping> mapping_from_json(std::string_view text);
// The form alone, for an already parsed value (parse it with json::parse_strict to refuse repeated
// members); check the values with check_values before using the result.
Result<Mapping> mapping_from_value(const nlohmann::json& value);
// The values of a Mapping read from a file, which could restore the wrong text: an empty original
// (of an entry or a user replacement) would make its replacement vanish on restoring. The message
// names the first such entry.
Result<void> check_values(const Mapping& mapping);

// The text of a mapping file: compact JSON {"app":"quorl-desensitize","entries":{…},"version":1}, the
// entries in the byte order of their keys; "custom" (the user's replacements, which restore finds by
// them), "own_placeholders" (so that a later session never hands them out) and "clashes" (keys that
// stand for more than one value) after "entries" when there are any. Readers that do not know these
// members ignore them.
std::string mapping_file_text(const Mapping& mapping);

}  // namespace quorl::mask
