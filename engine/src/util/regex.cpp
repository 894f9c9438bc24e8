// quorl::Regex on PCRE2: compiling translated patterns, searching with limits and a literal
// prefilter, find-all iteration.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "quorl/check.h"
#include "regex_engine.h"

namespace quorl {

using namespace regex_inner;

namespace {

constexpr std::size_t USER_SIZE_LIMIT = 1024 * 1024;
constexpr uint32_t USER_MATCH_LIMIT = 2'000'000;
constexpr std::size_t SCRATCH_PAIRS = 64;
// Bytes of candidate starts one prefiltered PCRE2 call covers at first, and at most after doubling.
constexpr std::size_t FIRST_PIECE = 16;
constexpr std::size_t LAST_PIECE = 16 * 1024;
// Occurrences whose start windows are at most this many bytes apart share one PCRE2 call. Each call
// begins with PCRE2's scan for a byte every match needs, which may run far ahead; one call per
// occurrence in a text full of them (digits) would repeat that scan for each.
constexpr std::size_t MERGE_GAP = 64;
// A head the multi-pattern pass serves in place of its pattern holds at least this many characters:
// a shorter one is no rarer than the characters of the pattern's own prefilter.
constexpr std::size_t MULTI_HEAD_MIN_CHARS = 2;

std::string pcre2_message(int code) {
    PCRE2_UCHAR buf[256];
    int n = pcre2_get_error_message(code, buf, sizeof buf);
    if (n < 0) return "unknown error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string dialect_error(std::string_view pattern, const std::string& what) {
    return "regex parse error:\n    " + std::string(pattern) + "\nerror: " + what;
}

// Per-thread search scratch: match data, JIT stack and a match context.
struct Scratch {
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;
    std::uint64_t limit_hits = 0;      // searches on this thread that gave up at a limit
    Regex::Unfinished unfinished;      // the same for fail-closed patterns, with the last place
    std::uint32_t limit_override = 0;  // ScopedMatchLimit: 0 = none

    Scratch() {
        data = pcre2_match_data_create(SCRATCH_PAIRS, nullptr);
        context = pcre2_match_context_create(nullptr);
        // Reserved, not committed: pages are touched only as deep as a search needs (a long run
        // matched by a repeated group, "1-1-1-…", needs tens of megabytes).
        jit_stack = pcre2_jit_stack_create(64 * 1024, 256 * 1024 * 1024, nullptr);
        if (!data || !context) throw std::bad_alloc();
        if (jit_stack) pcre2_jit_stack_assign(context, nullptr, jit_stack);
    }
    ~Scratch() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        if (jit_stack) pcre2_jit_stack_free(jit_stack);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

}  // namespace

Result<Regex> Regex::compile(std::string_view pattern) { return compile(pattern, Options{}); }

Result<Regex> Regex::compile(std::string_view pattern, const Options& options) {
    Translation translation;
    if (options.translate) {
        auto t = translate(pattern);
        if (!t) return fail(dialect_error(pattern, t.error().message()));
        translation = std::move(*t);
    } else {
        translation.pcre2 = std::string(pattern);
    }
    if (!options.prefilter) translation.prefilter.reset();
    // The guard only removes matches, so every match still holds a prefilter character.
    translation.pcre2.insert(0, options.start_guard);

    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
    int err = 0;
    PCRE2_SIZE offset = 0;
    // The pass serves patterns whose start lies a short way back from where the scan saw a match end,
    // or else only over a small alphabet (a run of digits, say); a long way back over almost any
    // character would leave PCRE2 trying every start anyway.
    auto small_alphabet = [&](const std::optional<Prefilter::Ranges>& alphabet) {
        if (!alphabet) return false;
        std::size_t n = 0;
        for (auto [lo, hi] : *alphabet) n += hi - lo + 1;
        return n <= MULTI_SMALL_ALPHABET;
    };
    const bool pass_patterns = options.shared_scan && options.translate;
    const bool whole_shape = pass_patterns && translation.min_chars > 0 &&
                             (translation.max_chars <= MULTI_MAX_CHARS || small_alphabet(translation.alphabet));
    // Else the pass may serve its head: the scan reports where a head ends, and a match starts a
    // walkable way back from there.
    const Head* head =
        !whole_shape && pass_patterns && translation.head && translation.head->min_chars >= MULTI_HEAD_MIN_CHARS &&
                (translation.head->reach <= MULTI_MAX_CHARS || small_alphabet(translation.head->alphabet))
            ? &*translation.head
            : nullptr;
    const bool multi_shape = whole_shape || head;
    uint32_t compile_options = COMPILE_OPTIONS | (translation.prefilter || multi_shape ? PCRE2_USE_OFFSET_LIMIT : 0);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translation.pcre2.data()), translation.pcre2.size(),
                                     compile_options, &err, &offset, cc);
    pcre2_compile_context_free(cc);
    if (!code) return fail(dialect_error(pattern, pcre2_message(err)));

    auto holder = std::make_shared<Code>();
    holder->code = code;
    holder->match_limit = options.match_limit;
    holder->fail_closed = options.fail_closed;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &holder->groups);
    pcre2_pattern_info(code, PCRE2_INFO_SIZE, &holder->size);
    if (options.size_limit && holder->size > options.size_limit) {
        return fail("Compiled regex exceeds size limit of " + std::to_string(options.size_limit) + " bytes.");
    }
    if (translation.prefilter) {
        holder->scanner = std::make_unique<CharScanner>(*translation.prefilter);
        holder->before = translation.prefilter->before;
        if (translation.prefilter->lead) {
            Prefilter lead;
            lead.ranges = *translation.prefilter->lead;
            holder->lead = std::make_unique<CharScanner>(lead);
        }
        uint32_t has = 0, unit = 0;
        pcre2_pattern_info(code, PCRE2_INFO_LASTCODETYPE, &has);
        pcre2_pattern_info(code, PCRE2_INFO_LASTCODEUNIT, &unit);
        if (has == 1 && unit < 256) holder->needed = static_cast<int>(unit);
        if (options.shared_scan) {
            std::lock_guard lock(registry().lock);
            holder->scanner->id = registry().scanners.size();
            registry().scanners.push_back(holder->scanner.get());
            registry().generation++;
        }
    }
    if (multi_shape) {
        holder->multi_shape = true;
        holder->max_chars = head ? head->reach : translation.max_chars;
        if (const auto& ranges = head ? head->alphabet : translation.alphabet) {
            Prefilter alphabet;
            alphabet.ranges = *ranges;
            holder->alphabet = std::make_unique<CharScanner>(alphabet);
        }
        if (head) holder->pass_text = head->pcre2;
    }
    // JIT is an optimisation only: without it PCRE2 interprets the same pattern.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);

    Regex r;
    r.code_ = std::move(holder);
    r.pattern_ = std::string(pattern);
    r.translated_ = std::move(translation.pcre2);
    return r;
}

Result<Regex> Regex::compile_user(std::string_view pattern) {
    Options o;
    o.size_limit = USER_SIZE_LIMIT;
    o.match_limit = USER_MATCH_LIMIT;
    return compile(pattern, o);
}

std::size_t Regex::group_count() const { return code_->groups; }
std::size_t Regex::compiled_size() const { return code_->size; }
bool Regex::has_prefilter() const { return code_->scanner != nullptr; }

namespace {

// Heap for the interpreter's backtracking frames when a search is retried without JIT (KiB).
constexpr uint32_t RETRY_HEAP_LIMIT = 256 * 1024;

bool is_limit(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

// One PCRE2 search from `start`; with `limit` set, a match must start at or before it. Returns the
// number of pairs filled (> 0), or 0 for no match (a limit hit included, and counted).
int pcre2_search(const Regex::Code& c, std::string_view text, std::size_t start, std::size_t limit,
                 pcre2_match_data* data) {
    Scratch& s = scratch();
    pcre2_set_match_limit(s.context, c.fail_closed && s.limit_override ? s.limit_override : c.match_limit);
    pcre2_set_offset_limit(s.context, limit);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    int rc = pcre2_match(c.code, subject, text.size(), start, 0, data, s.context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // A long repetition of a group needs a deep backtracking stack; the interpreter keeps its
        // frames on the heap, where a larger (but still bounded) amount fits.
        pcre2_set_heap_limit(s.context, RETRY_HEAP_LIMIT);
        rc = pcre2_match(c.code, subject, text.size(), start, PCRE2_NO_JIT, data, s.context);
    }
    if (is_limit(rc)) {
        s.limit_hits++;
        if (c.fail_closed) {
            s.unfinished.count++;
            s.unfinished.at = text.data() + start;
        }
    }
    return rc > 0 ? rc : 0;
}

}  // namespace

std::uint64_t Regex::limit_hits() { return scratch().limit_hits; }
Regex::Unfinished Regex::unfinished_searches() { return scratch().unfinished; }

ScopedMatchLimit::ScopedMatchLimit(std::uint32_t limit) : previous_(scratch().limit_override) {
    scratch().limit_override = limit;
}
ScopedMatchLimit::~ScopedMatchLimit() { scratch().limit_override = previous_; }

namespace {

// The earliest start a match of `c` ending at `end` or later can have, not before `floor`: at most
// max_chars back, and only over characters of its alphabet.
std::size_t earliest_start(const Regex::Code& c, std::string_view text, std::size_t end, std::size_t floor) {
    if (end <= floor) return floor;
    if (!c.alphabet) return std::max(floor, back_chars_in(text, end, c.max_chars));
    std::size_t b = end;
    for (std::size_t n = 0; b > floor && n < c.max_chars; ++n) {
        std::size_t p = b - 1;
        while (p > floor && utf8::is_continuation(text[p])) --p;
        if (!c.alphabet->contains(utf8::decode_at(text, p).c)) break;
        b = p;
    }
    return b;
}

}  // namespace

int Regex::search(std::string_view text, std::size_t start, pcre2_real_match_data_8*& data,
                  std::unique_ptr<pcre2_real_match_data_8, void (*)(pcre2_real_match_data_8*)>& owned,
                  ScanHint* hint) const {
    const Code& c = *code_;
    data = scratch().data;
    if (c.groups + 1 > SCRATCH_PAIRS) {
        owned.reset(pcre2_match_data_create(c.groups + 1, nullptr));
        data = owned.get();
    }
    if (const auto* ends = multi_candidates(c, text)) {
        // Only starts in the windows before the places where the scan saw a match end can match.
        // Windows that touch (or nearly) share one PCRE2 call; a long run of them is taken in pieces
        // of growing size, as below.
        std::size_t pos = start;
        auto it = std::ranges::partition_point(*ends, [&](const ScanScope::Index::Ends& e) { return e.last <= pos; });
        std::size_t piece = FIRST_PIECE;
        while (it != ends->end()) {
            const std::size_t lo = earliest_start(c, text, it->first, pos);
            std::size_t hi = it->last;
            for (++it; it != ends->end() && hi - lo < piece; ++it) {
                if (earliest_start(c, text, it->first, hi) > hi + MERGE_GAP) break;
                hi = it->last;
            }
            if (int rc = pcre2_search(c, text, lo, hi, data)) return rc;
            if (hi >= text.size()) return 0;
            pos = hi + utf8::lead_width(static_cast<unsigned char>(text[hi]));
            piece = std::min(piece * 2, LAST_PIECE);
        }
        return 0;
    }
    if (!c.scanner) return pcre2_search(c, text, start, PCRE2_UNSET, data);

    // The first prefilter character at or after `from`, from the hint when it covers `from`.
    auto first_at = [&](std::size_t from) {
        if (hint && hint->from != std::string_view::npos && from >= hint->from &&
            (hint->at == std::string_view::npos || hint->at >= from))
            return hint->at;
        std::size_t q = c.scanner->next(text, from);
        if (hint) *hint = {from, q};
        return q;
    };
    // Only starts within `before` chars ahead of an occurrence of the prefilter set can match. Each
    // cluster of occurrences whose start windows touch (or nearly) is searched with one PCRE2 call
    // whose match must start inside the cluster's window. A search ends early when the byte every
    // match needs no longer occurs. A dense run of occurrences (a column of digits) is
    // taken in pieces of growing size: the match usually sits near the start of the run, and walking
    // the whole run on every search of a find-all would make the iteration quadratic.
    // Where the needed byte next occurs at or after `from` (npos: nowhere), from the hint when it
    // covers `from`.
    auto needed_at = [&](std::size_t from) {
        if (hint && hint->needed_from != std::string_view::npos && from >= hint->needed_from &&
            (hint->needed_at == std::string_view::npos || hint->needed_at >= from))
            return hint->needed_at;
        std::size_t at = std::string_view::npos;
        if (from < text.size()) {
            const char b = static_cast<char>(c.needed);
            const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
            const std::string_view rest = text.substr(from);
            at = rest.find(b);
            if (letter) at = std::min(at, rest.find(static_cast<char>(b ^ 0x20)));
            if (at != std::string_view::npos) at += from;
        }
        if (hint) {
            hint->needed_from = from;
            hint->needed_at = at;
        }
        return at;
    };
    // The earliest start a match holding the prefilter character at `q` can have, not before
    // `floor`: `before` chars back, or back over the lead chars. Every walk back stops at the
    // previous search position or piece end, so a find-all walks each stretch once.
    auto window_start = [&](std::size_t q, std::size_t floor) {
        if (!c.lead) return std::max(floor, back_chars_in(text, q, c.before));
        std::size_t b = q;
        while (b > floor) {
            std::size_t p = b - 1;
            while (p > floor && utf8::is_continuation(text[p])) --p;
            if (!c.lead->contains(utf8::decode_at(text, p).c)) break;
            b = p;
        }
        return b;
    };
    std::size_t pos = start;
    std::size_t q = first_at(pos);
    std::size_t piece = FIRST_PIECE;
    while (q != std::string_view::npos) {
        std::size_t lo = window_start(q, pos);
        if (c.needed >= 0 && needed_at(lo) == std::string_view::npos) return 0;
        std::size_t hi = q;
        while (hi - lo < piece) {
            std::size_t after = hi + utf8::lead_width(static_cast<unsigned char>(text[hi]));
            q = first_at(after);
            if (q == std::string_view::npos || window_start(q, after) > after + MERGE_GAP) break;
            hi = q;
        }
        if (int rc = pcre2_search(c, text, lo, hi, data)) return rc;
        pos = hi + utf8::lead_width(static_cast<unsigned char>(text[hi]));
        if (q != std::string_view::npos && q < pos) q = first_at(pos);  // the piece ended inside a run
        piece = std::min(piece * 2, LAST_PIECE);
    }
    return 0;
}

std::optional<Match> Regex::find_impl(std::string_view text, std::size_t start, Captures* caps, ScanHint* hint) const {
    if (start > text.size()) return std::nullopt;
    pcre2_match_data* data;
    std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> owned(nullptr, pcre2_match_data_free);
    int rc = search(text, start, data, owned, hint);
    if (!rc) return std::nullopt;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    if (caps) {
        caps->groups_.assign(code_->groups + 1, std::nullopt);
        for (std::size_t g = 0; g < static_cast<std::size_t>(rc) && g <= code_->groups; ++g) {
            if (ov[2 * g] != PCRE2_UNSET) caps->groups_[g] = Match{ov[2 * g], ov[2 * g + 1]};
        }
    }
    return Match{ov[0], ov[1]};
}

std::optional<Match> Regex::find_at(std::string_view text, std::size_t start) const {
    QUORL_DCHECK(start >= text.size() || !utf8::is_continuation(text[start]));
    return find_impl(text, start, nullptr, nullptr);
}

bool Regex::captures_at(std::string_view text, std::size_t start, Captures& caps) const {
    QUORL_DCHECK(start >= text.size() || !utf8::is_continuation(text[start]));
    return find_impl(text, start, &caps, nullptr).has_value();
}

bool Regex::next(std::string_view text, IterState& st, Captures* caps, Match& m) const {
    while (st.pos <= text.size()) {
        std::optional<Match> found = find_impl(text, st.pos, caps, &st.hint);
        if (!found) return false;
        if (found->empty() && st.last_end != std::string_view::npos && found->start == st.last_end) {
            // An empty match right where the previous match ended is not taken: retry one
            // character further on.
            if (found->start >= text.size()) return false;
            st.pos = found->start + utf8::lead_width(static_cast<unsigned char>(text[found->start]));
            continue;
        }
        m = *found;
        st.last_end = found->end;
        st.pos = found->end;
        return true;
    }
    return false;
}

std::vector<Match> Regex::find_all(std::string_view text) const {
    std::vector<Match> out;
    for_each(text, [&](const Match& m) { out.push_back(m); });
    return out;
}

namespace {
std::mutex builtin_lock;
// Never destroyed: pattern slots at namespace scope are destroyed at exit after any function-local
// static, and each one takes itself off this list as it goes.
std::vector<const Regex*>& builtin_list() {
    static auto* list = new std::vector<const Regex*>;
    return *list;
}
}  // namespace

std::vector<std::string> compiled_builtin_patterns() {
    std::lock_guard lock(builtin_lock);
    std::vector<std::string> out;
    for (const Regex* r : builtin_list()) out.push_back(r->pattern());
    return out;
}

std::vector<const Regex*> compiled_builtin_regexes() {
    std::lock_guard lock(builtin_lock);
    return builtin_list();
}

void LazyRegex::compile_or_panic(std::string_view pattern, std::string_view start_guard) {
    RegexOptions options;
    options.shared_scan = true;  // built-in patterns live as long as the process
    options.fail_closed = true;
    options.start_guard = std::string(start_guard);
    auto r = Regex::compile(pattern, options);
    if (!r) panic("bad regex: " + r.error().message());
    regex_.emplace(std::move(*r));
    std::lock_guard lock(builtin_lock);
    builtin_list().push_back(&*regex_);
}

LazyRegex::~LazyRegex() {
    // A slot that does not live as long as the process (a test's, say) leaves the list with its regex.
    if (!regex_) return;
    std::lock_guard lock(builtin_lock);
    std::erase(builtin_list(), &*regex_);
}

const Regex& LazyRegex::get(std::string_view pattern) {
    std::call_once(once_, [&] { compile_or_panic(pattern); });
    return *regex_;
}

const Regex& LazyRegex::get(std::string_view pattern, std::string_view start_guard) {
    std::call_once(once_, [&] { compile_or_panic(pattern, start_guard); });
    return *regex_;
}

}  // namespace quorl
