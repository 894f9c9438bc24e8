// quorl::Regex — the engine's regular-expression dialect on top of PCRE2.
//
// Pattern texts are written in one dialect (Rust-regex style) and translated once, at compile time, into
// PCRE2 syntax. The dialect promises:
//   * UTF-8 subjects, byte offsets, leftmost-first alternation, greedy and lazy quantifiers;
//   * Unicode \d (any Nd digit: full-width digits too), \s (White_Space), \w (Alphabetic, marks, Nd,
//     connector punctuation, joiners) and \b/\B built on that \w — so no boundary between 中 and A;
//   * \p{Han} and other Unicode properties, \u{XXXX} and \x{XXXX} escapes;
//   * character-class set operations: [A--B] (difference), [A&&B] (intersection), [A~~B] (symmetric
//     difference) and nested classes [a[bc]];
//   * flags i, m, s, x, U as whole-pattern or group flags; $ is end of text only unless (?m);
//   * no look-around and no back-references (a pattern using them does not compile).
// Iteration is the dialect's find-all: successive leftmost matches, each search starting where the
// previous match ended; an empty match that starts where the previous match ended is skipped.
//
// Searches never crash or hang: every search runs under a match limit, and hitting it counts as
// "no (further) match". Built-in patterns get a generous limit and are fail-closed: a search of
// theirs that gives up is counted (unfinished_searches), so that a detection can report it instead of
// passing the text as clean. User patterns (compile_user) get a tighter limit plus a compiled-size
// check.
//
// A Regex is immutable after compiling and safe to share between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quorl/error.h"

struct pcre2_real_match_data_8;

namespace quorl {

struct Match {
    std::size_t start = 0;  // byte offsets, end exclusive
    std::size_t end = 0;
    bool empty() const { return end <= start; }
};

// Capture groups of one match; group 0 is the whole match. A group that did not take part is nullopt.
class Captures {
public:
    std::optional<Match> get(std::size_t group) const { return group < groups_.size() ? groups_[group] : std::nullopt; }
    Match whole() const { return *groups_[0]; }
    std::size_t size() const { return groups_.size(); }

private:
    friend class Regex;
    std::vector<std::optional<Match>> groups_;
};

struct RegexOptions {
    // Compiled size limit in bytes; 0 = none. Exceeding it is a compile error.
    std::size_t size_limit = 0;
    // PCRE2 match limit per search (backtracking steps); hitting it ends the search with no match.
    std::uint32_t match_limit = 50'000'000;
    // Refuse constructs outside the dialect even where PCRE2 could run them (always on today;
    // kept as an option so translation tests can see the raw PCRE2 form).
    bool translate = true;
    // Let searches skip to the neighbourhood of a character every match must hold (same results;
    // off only to check that).
    bool prefilter = true;
    // Let the prefilter use the shared character index of a ScanScope. Meant for the built-in
    // patterns, which live as long as the process.
    bool shared_scan = false;
    // A search that gives up at a limit is remembered as an unfinished search (see
    // unfinished_searches()) instead of passing silently for "no match". Built-in patterns set it:
    // a detection that could not finish must not report its text as clean.
    bool fail_closed = false;
    // PCRE2 text put before the translated pattern: an assertion (no capturing groups) that rules
    // out start positions where a find-all iteration from the start of a text never finds a match
    // anyway, so that a search does not try them one by one (inside a run of digits, say). It may
    // change what a search from a chosen start finds, never what for_each finds.
    std::string start_guard;
};

class Regex {
public:
    using Options = RegexOptions;

    // Compiles a pattern of the dialect. The error text imitates the dialect's multi-line form:
    // "regex parse error:\n    <pattern>\nerror: <what>" — its last line says what is wrong.
    static Result<Regex> compile(std::string_view pattern);
    static Result<Regex> compile(std::string_view pattern, const Options& options);
    // A user's pattern: 1 MiB compiled-size limit and a tight match limit, so a catastrophic pattern
    // ends quickly as "no match".
    static Result<Regex> compile_user(std::string_view pattern);

    // First match starting the search at byte `start` (the whole text stays visible, so anchors,
    // \b and the characters before `start` are seen). `start` must be on a character boundary.
    std::optional<Match> find_at(std::string_view text, std::size_t start = 0) const;
    // Same with capture groups; returns false when there is no match.
    bool captures_at(std::string_view text, std::size_t start, Captures& caps) const;
    bool is_match(std::string_view text) const { return find_at(text, 0).has_value(); }

    // Calls fn(Match) for every match of the dialect's find-all iteration. fn may return void, or
    // bool (false stops the iteration).
    template <class Fn>
    void for_each(std::string_view text, Fn&& fn) const;
    // Same with capture groups: fn(const Captures&).
    template <class Fn>
    void for_each_captures(std::string_view text, Fn&& fn) const;
    std::vector<Match> find_all(std::string_view text) const;

    // Number of capture groups, group 0 excluded.
    std::size_t group_count() const;
    // Size of the compiled pattern in bytes.
    std::size_t compiled_size() const;
    // Whether searches skip to the neighbourhood of a character that every match must hold.
    bool has_prefilter() const;
    // How many searches on this thread so far gave up at the match limit (and so reported no match).
    // Compare the count before and after a piece of work to learn whether it was cut short.
    static std::uint64_t limit_hits();
    // Searches of fail-closed patterns on this thread so far that could not finish (a match, depth,
    // heap or JIT-stack limit), and where the last of them began: a pointer into the text searched.
    struct Unfinished {
        std::uint64_t count = 0;
        const char* at = nullptr;
    };
    static Unfinished unfinished_searches();
    const std::string& pattern() const { return pattern_; }
    // The PCRE2 text the pattern was translated into (for tests and diagnostics).
    const std::string& translated() const { return translated_; }

    // Whether the multi-pattern candidate pass (build_multi_pattern_pass) holds this pattern.
    bool in_multi_pattern_pass() const;

    struct Code;  // the compiled form, opaque

private:
    friend struct RegexCodeAccess;  // the multi-pattern pass reads the compiled form
    std::shared_ptr<const Code> code_;
    std::string pattern_;
    std::string translated_;

    // Where the prefilter's characters were last looked for: the first one at or after `from` is at
    // `at` (npos: none). A find-all iteration keeps it, so no stretch of text is scanned twice.
    struct ScanHint {
        std::size_t from = std::string_view::npos;
        std::size_t at = std::string_view::npos;
        // The same for the byte every match needs.
        std::size_t needed_from = std::string_view::npos;
        std::size_t needed_at = std::string_view::npos;
    };
    struct IterState {
        std::size_t pos = 0;
        std::size_t last_end = std::string_view::npos;  // npos before the first match
        ScanHint hint;
    };
    // One search from `start` (through the prefilter when there is one); the number of ovector
    // pairs filled, or 0 for no match. `data` is the thread's scratch or `owned`.
    int search(std::string_view text, std::size_t start, pcre2_real_match_data_8*& data,
               std::unique_ptr<pcre2_real_match_data_8, void (*)(pcre2_real_match_data_8*)>& owned,
               ScanHint* hint) const;
    std::optional<Match> find_impl(std::string_view text, std::size_t start, Captures* caps, ScanHint* hint) const;
    // Next step of find-all.
    bool next(std::string_view text, IterState& state, Captures* caps, Match& m) const;
};

// Translates a dialect pattern into PCRE2 syntax; the error is the dialect's "what is wrong" text.
Result<std::string> translate_pattern(std::string_view pattern);

// The texts of the built-in patterns compiled so far in this process, in compile order (for tests
// that check every pattern the detectors use).
std::vector<std::string> compiled_builtin_patterns();
// The built-in patterns compiled so far, as the detectors use them (start guards included).
std::vector<const Regex*> compiled_builtin_regexes();

// The multi-pattern candidate pass. One Hyperscan database holds every built-in pattern compiled so
// far that it can take, each in prefilter mode (it reports a superset of the places where a match of
// the pattern ends) — or, for a pattern whose matches have no bounded length, the first part of every
// match, whose end lies a bounded way (or only over a small set of characters) after the match's
// start. Inside a ScanScope, the first search of such a pattern scans the whole text once
// for all of them; from then on a search of the whole text runs PCRE2 only near the places the scan
// reported, and a pattern the scan never reported is not searched at all. PCRE2 still decides every
// match, so results are the same as without the pass. Texts holding a character whose properties the
// two engines see differently (a newer Unicode version, special case folding) are searched without it.
// Builds the database once per process (slow: call it on a loading thread, as Engine::warm_up does);
// false when this machine cannot run it (Hyperscan needs SSSE3) or nothing could be compiled.
bool build_multi_pattern_pass();
// The built pass as bytes that load_multi_pattern_pass takes back (a build step saves it beside the
// program, so that the application need not build it): empty when no pass is built.
std::string serialise_multi_pattern_pass();
// Takes the pass from bytes serialise_multi_pattern_pass wrote, in milliseconds instead of seconds of
// building. The built-in patterns must be compiled first (Engine::warm_up). False, with nothing
// changed, when the bytes are damaged or were written by another Hyperscan version, for another set
// of built-in patterns or for processor features this machine lacks (build_multi_pattern_pass then
// builds it). Sound bytes answer true; a pass already in place stays.
bool load_multi_pattern_pass(std::string_view bytes);
// How many patterns the pass holds (0 before it is built).
std::size_t multi_pattern_pass_size();

// While one lives, searches on this thread do not use the multi-pattern pass (tests and benchmarks
// that compare both roads).
class ScopedNoMultiPatternPass {
public:
    ScopedNoMultiPatternPass();
    ~ScopedNoMultiPatternPass();
    ScopedNoMultiPatternPass(const ScopedNoMultiPatternPass&) = delete;
    ScopedNoMultiPatternPass& operator=(const ScopedNoMultiPatternPass&) = delete;

private:
    bool previous_;
};

// While one lives, every search of a fail-closed pattern on this thread runs under this match limit
// instead of the pattern's own (tests and benchmarks that prove a bound on the work of a search).
class ScopedMatchLimit {
public:
    explicit ScopedMatchLimit(std::uint32_t limit);
    ~ScopedMatchLimit();
    ScopedMatchLimit(const ScopedMatchLimit&) = delete;
    ScopedMatchLimit& operator=(const ScopedMatchLimit&) = delete;

private:
    std::uint32_t previous_;
};

template <class Fn>
void Regex::for_each(std::string_view text, Fn&& fn) const {
    IterState state;
    Match m;
    while (next(text, state, nullptr, m)) {
        if constexpr (std::is_same_v<decltype(fn(m)), bool>) {
            if (!fn(m)) return;
        } else {
            fn(m);
        }
    }
}

template <class Fn>
void Regex::for_each_captures(std::string_view text, Fn&& fn) const {
    IterState state;
    Captures caps;
    Match m;
    while (next(text, state, &caps, m)) {
        if constexpr (std::is_same_v<decltype(fn(caps)), bool>) {
            if (!fn(caps)) return;
        } else {
            fn(caps);
        }
    }
}

class CharText;

// While a ScanScope lives, the prefilters of the built-in patterns find their characters in this
// text — or in any part of it — through one shared index of the text's characters (built on first
// need), instead of decoding its bytes again for every pattern. The detectors open one around their
// passes over a text; a scope for the same text inside another reuses the outer one. The text must
// outlive the scope; a scope belongs to the thread that opened it.
class ScanScope {
public:
    explicit ScanScope(const CharText& text);
    ~ScanScope();
    ScanScope(const ScanScope&) = delete;
    ScanScope& operator=(const ScanScope&) = delete;

    struct Index;

private:
    Index* previous_ = nullptr;
    std::unique_ptr<Index> own_;
};

// A start guard for patterns whose every match that starts with a digit begins with a run of digits
// the pattern reads to its end (\d+, \d{2,}, a number with optional thousands groups of at most
// three leading digits) and whose matches never end just before a digit. A start inside a run of
// digits, four or more of them still ahead, is never where the find-all iteration finds a match: the
// start one digit earlier matches too. Without the guard a backtracking search reads the rest of the
// run from every digit of it, which is quadratic in the run's length.
inline constexpr std::string_view NOT_INSIDE_DIGIT_RUN = R"((?!(?<=\p{Nd})\p{Nd}{4}))";

// A compile-once slot for a built-in pattern: empty until first use, then shared read-only.
class LazyRegex {
public:
    LazyRegex() = default;
    ~LazyRegex();
    LazyRegex(const LazyRegex&) = delete;
    LazyRegex& operator=(const LazyRegex&) = delete;

    // Compiles `pattern` on first use (thread-safe, exactly once). A built-in pattern that fails to
    // compile is a programming error: Panic "bad regex: <error>".
    const Regex& get(std::string_view pattern);
    // Same with a start guard (RegexOptions::start_guard) in PCRE2 syntax.
    const Regex& get(std::string_view pattern, std::string_view start_guard);
    // Same, with the pattern text assembled by `build` on first use only.
    template <class Build>
    const Regex& get_with(Build&& build);
    template <class Build>
    const Regex& get_with(Build&& build, std::string_view start_guard);

private:
    std::once_flag once_;
    std::optional<Regex> regex_;
    void compile_or_panic(std::string_view pattern, std::string_view start_guard = {});
};

template <class Build>
const Regex& LazyRegex::get_with(Build&& build) {
    std::call_once(once_, [&] { compile_or_panic(build()); });
    return *regex_;
}

template <class Build>
const Regex& LazyRegex::get_with(Build&& build, std::string_view start_guard) {
    std::call_once(once_, [&] { compile_or_panic(build(), start_guard); });
    return *regex_;
}

}  // namespace quorl
