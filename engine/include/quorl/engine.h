// The detection engine: the detector state and the pipeline every detection goes through.
//
// Engine::detect_with runs, over one text: the rule detectors, the user's own patterns, the user
// dictionary, the organisation detector and the recogniser (when loaded); then the text detectors once
// more over a compacted copy (spaced-out lines closed up, wrapped lines joined), the recogniser only
// around the places where compaction changed something; drops hits of disabled kinds (the user's own
// hits excepted); settles the candidates (resolve, aliases, resolve again, whitelist); and last adds
// the recogniser's uncertain hits that collide with nothing, with source Unsure.
//
// The recogniser reads the text on threads of its own (its windows side by side) while the rule
// detectors read it on the calling thread; the result is the same as one after the other. The engine
// has no lock of its own: its owner serialises every call (detect_with changes the dictionary's
// matcher and the recogniser's threshold and uncertain list).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/aho_corasick.h"
#include "quorl/char_text.h"
#include "quorl/dict.h"
#include "quorl/kinds.h"
#include "quorl/ner.h"
#include "quorl/regex.h"

namespace quorl {

namespace ocr {
class Ocr;  // the loaded OCR models; held here for the document readers, never used by detection
}

// A vetted user pattern and the kind its hits get.
struct CustomRule {
    Regex pattern;
    Kind kind;
};

// A rejected user pattern: its index in the list given and the message for the user.
struct RuleRejection {
    std::size_t index;
    std::string message;
    bool operator==(const RuleRejection&) const = default;
};

// The user's patterns vetted and compiled, in the user's order: blank ones skipped silently, rejected
// ones reported by index.
struct CompiledRules {
    std::vector<CustomRule> rules;
    std::vector<RuleRejection> rejected;
};
CompiledRules compile_custom_rules(const std::vector<std::pair<std::string, Kind>>& rules);

// The whitelist: trimmed, non-blank words (order and duplicates kept) and a leftmost-longest,
// case-sensitive matcher over exactly those words. Only set() changes them, and always both: the
// matcher never finds a word the list lacks, nor misses one it holds.
class Whitelist {
public:
    // Replaces the words with the trimmed, non-blank lines. When no matcher can be built over them
    // (a list too large), the error is returned and the whitelist stays as it was.
    Result<void> set(const std::vector<std::string>& lines);
    const std::vector<std::string>& words() const { return words_; }
    bool empty() const { return words_.empty(); }
    // Where the words occur in the text: char ranges in text order, never overlapping.
    std::vector<std::pair<std::size_t, std::size_t>> occurrences(const CharText& text) const;

private:
    std::vector<std::string> words_;
    std::optional<AhoCorasick> matcher_;  // absent exactly when words_ is empty
};

class Engine {
public:
    // A fresh engine: empty dictionary, whitelist and rules, Region disabled, the given recogniser
    // (may be null), no OCR, no uncertain-hit threshold, organisation detector and its list on.
    static Engine create(std::unique_ptr<ner::Ner> recogniser = nullptr);
    // Compiles every built-in pattern and builds the detectors' shared tables, once per process (later
    // calls return at once). Without it the first detection in a process pays for all of that; the
    // application calls it on its loader thread at start-up.
    static void warm_up();

    dict::Dict dict;
    std::vector<Kind> disabled{Kind::Region};
    Whitelist whitelist;
    std::vector<CustomRule> custom_rules;
    std::unique_ptr<ner::Ner> ner;
    std::shared_ptr<ocr::Ocr> ocr;
    std::optional<float> unsure_threshold;
    bool orgs_enabled = true;
    bool gazetteer_enabled = true;
    // The text detectors read the whole compacted copy again, not only the stretches around what
    // compaction changed (same results, slower; kept to check exactly that).
    bool second_pass_everywhere = false;

    // The final spans of the text in character positions, or the recogniser's error. A detection
    // whose stop is requested ends at the next pass or recogniser run with an error of code Cancelled.
    Result<std::vector<Span>> detect_with(std::string_view text, bool compact, std::stop_token stop = {});
    // Resolution, aliases, resolution again when aliases were found, and the whitelist.
    std::vector<Span> finish(std::vector<Span> candidates, const CharText& text) const;
    // Removes non-User spans of disabled kinds and non-User spans lying wholly inside a whitelist word.
    void drop_whitelisted(std::vector<Span>& spans, const CharText& text) const;

    // Replaces the user's patterns; blank ones are skipped silently, rejected ones reported by index.
    std::vector<RuleRejection> set_custom_rules(const std::vector<std::pair<std::string, Kind>>& rules);
    // Replaces the whitelist with the trimmed, non-blank lines (order and duplicates kept); see
    // Whitelist::set for the error.
    Result<void> set_whitelist(const std::vector<std::string>& lines) { return whitelist.set(lines); }

private:
    bool is_disabled(Kind kind) const;
    // Where the last search that could not finish in the compacted copy began, as a character of the
    // input, and the thread's count of such searches then: the copy is gone before the detection ends.
    struct UnfinishedInCopy {
        std::uint64_t count = 0;
        std::size_t place = 0;
    };
    Result<std::vector<Span>> detect_in(const CharText& text, bool compact, std::optional<UnfinishedInCopy>& in_copy,
                                        std::stop_token stop);
};

// Vets a user pattern: compiles it (1 MiB limit), refuses one that matches the empty text or whose
// first match in a fixed sample sentence is longer than 14 chars. The error is the user's message.
std::expected<Regex, std::string> check_pattern(std::string_view pattern);
// The texts the pattern would mask in the sample (group 1 when it took part), at most 50.
std::expected<std::vector<std::string>, std::string> test_pattern(std::string_view pattern, std::string_view sample);
// Switches Region off once for settings that did not know it yet; true when it changed the lists.
bool migrate_disabled(std::vector<Kind>& disabled, std::vector<Kind>& known);

}  // namespace quorl
