// quorl::Regex on PCRE2: compiling translated patterns, searching with limits and a literal
// prefilter, find-all iteration.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <hs.h>
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "quorl/char_text.h"
#include "quorl/check.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"
#include "regex_internal.h"

namespace quorl {
namespace {

// Options that give PCRE2 the dialect's meaning: UTF-8 with Unicode properties, $ only at the very
// end (unless (?m)), (?m)^ also after a final line feed, and safe behaviour on ill-formed UTF-8.
constexpr uint32_t COMPILE_OPTIONS = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX |
                                     PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;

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
// The patterns the multi-pattern pass serves (see compile).
constexpr std::size_t MULTI_MAX_CHARS = 64;
constexpr std::size_t MULTI_SMALL_ALPHABET = 1024;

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

class CharScanner;

// The scanners of the built-in patterns, by id; they live as long as the process.
struct ScannerRegistry {
    std::mutex lock;
    std::vector<const CharScanner*> scanners;
    std::uint64_t generation = 0;  // raised whenever a scanner comes or goes
};
ScannerRegistry& registry() {
    // Never destroyed: the compile-once patterns that unregister at exit may outlive any static.
    static ScannerRegistry* r = new ScannerRegistry;
    return *r;
}
constexpr std::size_t NO_ID = SIZE_MAX;

// Finds the characters of a prefilter set in UTF-8 text: through the shared index of a ScanScope
// when one covers the text, else one character with memmem and several through a table of possible
// lead bytes and a bitmap of the characters.
class CharScanner {
public:
    std::size_t id = NO_ID;  // in the registry, for scanners that use the shared index

    CharScanner(const CharScanner&) = delete;
    CharScanner& operator=(const CharScanner&) = delete;
    ~CharScanner() {
        if (id == NO_ID) return;
        std::lock_guard lock(registry().lock);
        registry().scanners[id] = nullptr;  // the id is never given out again
        registry().generation++;
    }

    explicit CharScanner(const Prefilter& pf) {
        lead_.fill(false);
        for (auto [lo, hi] : pf.ranges) add(lo, std::min<char32_t>(hi, 0x10FFFF));
        if (pf.ranges.size() == 1 && pf.ranges[0].first == pf.ranges[0].second)
            single_ = utf8::encode(pf.ranges[0].first);
    }

    bool contains(char32_t c) const {
        if (c < 0x10000) return (bmp_[c / 64] >> (c % 64)) & 1;
        for (auto [lo, hi] : astral_)
            if (c >= lo && c <= hi) return true;
        return false;
    }

    // Byte offset of the first character of the set at or after `from`, or npos.
    std::size_t next(std::string_view text, std::size_t from) const;

    // The same, decoding the bytes.
    std::size_t scan(std::string_view text, std::size_t from) const {
        if (!single_.empty()) {
            if (from >= text.size()) return std::string_view::npos;
            const void* hit = memmem(text.data() + from, text.size() - from, single_.data(), single_.size());
            return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        std::size_t i = from;
        while (i < n) {
            unsigned char b = p[i];
            if (!lead_[b]) {
                ++i;
                continue;
            }
            // Three-byte characters (all of CJK) first: the common case in our texts.
            if (b >= 0xE0 && b < 0xF0) {
                if (i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
                    char32_t c = (static_cast<char32_t>(b & 0x0F) << 12) |
                                 (static_cast<char32_t>(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
                    if ((bmp_[c >> 6] >> (c & 63)) & 1) return i;
                    i += 3;
                } else {
                    ++i;
                }
                continue;
            }
            std::size_t w = utf8::lead_width(b);
            if (i + w > n) return std::string_view::npos;
            char32_t c = w == 1 ? b : w == 2 ? (b & 0x1F) : (b & 0x07);
            bool ok = true;
            for (std::size_t k = 1; k < w; ++k) {
                ok = ok && (p[i + k] & 0xC0) == 0x80;
                c = (c << 6) | (p[i + k] & 0x3F);
            }
            if (ok && contains(c)) return i;
            i += ok ? w : 1;
        }
        return std::string_view::npos;
    }

private:
    std::array<bool, 256> lead_;
    std::vector<std::uint64_t> bmp_ = std::vector<std::uint64_t>(0x10000 / 64, 0);
    std::vector<std::pair<char32_t, char32_t>> astral_;
    std::string single_;

    // The UTF-8 lead byte of `c`, and the first character after `c` with another one.
    static unsigned char lead_byte(char32_t c) {
        if (c < 0x80) return static_cast<unsigned char>(c);
        if (c < 0x800) return static_cast<unsigned char>(0xC0 | (c >> 6));
        if (c < 0x10000) return static_cast<unsigned char>(0xE0 | (c >> 12));
        return static_cast<unsigned char>(0xF0 | (c >> 18));
    }
    static char32_t next_lead(char32_t c) {
        if (c < 0x80) return c + 1;
        if (c < 0x800) return (c | 0x3F) + 1;
        if (c < 0x10000) return (c | 0xFFF) + 1;
        return (c | 0x3FFFF) + 1;
    }

    // The characters lo to hi: a range at a time (a class such as \p{Han} holds tens of thousands).
    void add(char32_t lo, char32_t hi) {
        if (lo > hi) return;
        for (char32_t c = lo; c <= hi; c = next_lead(c)) lead_[lead_byte(c)] = true;
        for (char32_t c = lo; c <= hi && c < 0x10000; ++c) bmp_[c / 64] |= std::uint64_t{1} << (c % 64);
        if (hi < 0x10000) return;
        const char32_t from = std::max<char32_t>(lo, 0x10000);
        if (!astral_.empty() && astral_.back().second + 1 == from) astral_.back().second = hi;
        else astral_.emplace_back(from, hi);
    }
};

}  // namespace

// The shared index of one text: each character's class (the set of registered scanners that hold
// it), and per scanner which classes it holds (the text's CharText gives each character's byte).
struct ScanScope::Index {
    const CharText* text = nullptr;
    bool built = false;
    std::vector<std::uint16_t> cls;
    std::vector<std::uint64_t> signatures;  // per class, `words` words: a bit per scanner id
    std::size_t classes = 0;
    std::size_t known = 0;                          // scanners registered when it was built
    std::vector<std::vector<std::uint8_t>> member;  // per scanner id: per class, 1 when held
    // Per block of BLOCK chars, the scanners that hold one of its chars (`words` bits per block), so a
    // scanner skips whole blocks without a character of its set.
    static constexpr std::size_t BLOCK = 64;
    std::size_t words = 0;
    std::vector<std::uint64_t> block_bits;

    void build();
    const std::vector<std::uint8_t>& classes_of(std::size_t id);

    // The multi-pattern pass over the text: per pattern of the pass, the stretches [first, last] of
    // byte offsets where its matches can end, in text order. Run on the first search that can use it.
    struct Ends {
        std::uint32_t first, last;
    };
    bool multi_scanned = false;
    bool multi_usable = false;
    std::vector<std::vector<Ends>> ends;
    void scan_multi();
};

namespace {
thread_local ScanScope::Index* current_index = nullptr;
constexpr std::size_t MAX_CLASSES = 0xFFFF;
}  // namespace

namespace {

// The character classes of the registered scanners (a character's class is the set of scanners that
// hold it), shared by every index while the registry stays the same, so that an index of a short
// text does not work them out again. Guarded by the registry's lock.
struct ClassCache {
    std::uint64_t generation = UINT64_MAX;
    std::size_t known = 0;
    std::size_t words = 0;
    std::vector<std::uint16_t> bmp;  // class of each basic-plane char met so far (0xFFFF: not yet)
    std::map<char32_t, std::uint16_t> astral;
    std::vector<std::vector<std::uint64_t>> signatures;  // per class: a bit per scanner id
    std::map<std::vector<std::uint64_t>, std::uint16_t> ids;
    bool full = false;  // more classes than an index can tell apart

    // The class of `c`; nullopt once there are too many.
    std::optional<std::uint16_t> of(char32_t c, const std::vector<const CharScanner*>& scanners) {
        if (c < 0x10000 && bmp[c] != 0xFFFF) return bmp[c];
        if (c >= 0x10000)
            if (auto a = astral.find(c); a != astral.end()) return a->second;
        if (full) return std::nullopt;
        std::vector<std::uint64_t> sig(words, 0);
        for (std::size_t k = 0; k < known; ++k)
            if (scanners[k] && scanners[k]->contains(c)) sig[k / 64] |= std::uint64_t{1} << (k % 64);
        auto [it, fresh] = ids.try_emplace(sig, static_cast<std::uint16_t>(signatures.size()));
        if (fresh) {
            if (signatures.size() >= MAX_CLASSES) {
                ids.erase(it);
                full = true;
                return std::nullopt;
            }
            signatures.push_back(std::move(sig));
        }
        if (c < 0x10000) bmp[c] = it->second;
        else astral.emplace(c, it->second);
        return it->second;
    }
};

ClassCache& class_cache() {
    static ClassCache* cache = new ClassCache;  // never destroyed, like the registry
    return *cache;
}

}  // namespace

void ScanScope::Index::build() {
    built = true;
    // The registry stays locked while the scanners are asked, so none of them goes away meanwhile.
    std::lock_guard lock(registry().lock);
    const std::vector<const CharScanner*>& scanners = registry().scanners;
    ClassCache& cache = class_cache();
    if (cache.generation != registry().generation) {
        cache = ClassCache{};
        cache.generation = registry().generation;
        cache.known = scanners.size();
        cache.words = (cache.known + 63) / 64;
        cache.bmp.assign(0x10000, 0xFFFF);
    }
    const auto& cs = text->chars;
    cls.resize(cs.size());
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const char32_t c = cs[i];
        auto id = cache.of(c, scanners);
        if (!id) {  // more classes than the index can tell apart: scan the bytes instead
            known = 0;
            return;
        }
        cls[i] = *id;
    }
    known = cache.known;
    words = cache.words;
    classes = cache.signatures.size();
    signatures.resize(classes * words);
    for (std::size_t k = 0; k < classes; ++k)
        std::copy(cache.signatures[k].begin(), cache.signatures[k].end(),
                  signatures.begin() + static_cast<std::ptrdiff_t>(k * words));
    block_bits.assign((cs.size() + BLOCK - 1) / BLOCK * words, 0);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const std::uint64_t* sig = &signatures[cls[i] * words];
        std::uint64_t* bits = &block_bits[i / BLOCK * words];
        for (std::size_t w = 0; w < words; ++w) bits[w] |= sig[w];
    }
    member.resize(known);
}

const std::vector<std::uint8_t>& ScanScope::Index::classes_of(std::size_t id) {
    auto& m = member[id];
    if (m.empty()) {
        m.resize(classes + 1, 0);  // never empty once filled
        for (std::size_t k = 0; k < classes; ++k) m[k] = (signatures[k * words + id / 64] >> (id % 64)) & 1;
    }
    return m;
}

ScanScope::ScanScope(const CharText& text) : previous_(current_index) {
    if (previous_ && previous_->text->text.data() == text.text.data() &&
        previous_->text->text.size() == text.text.size())
        return;  // the outer scope already indexes this text
    if (text.text.size() >= UINT32_MAX) return;
    own_ = std::make_unique<Index>();
    own_->text = &text;
    current_index = own_.get();
}

ScanScope::~ScanScope() {
    // Scopes close innermost first, on the thread that opened them.
    QUORL_DCHECK(!own_ || current_index == own_.get());
    if (own_) current_index = previous_;
}

// back_chars through the shared index when one covers the text: one table read instead of a walk.
std::size_t back_chars_in(std::string_view text, std::size_t b, std::size_t n) {
    ScanScope::Index* index = current_index;
    if (index && index->built) {
        const std::string_view whole = index->text->text;
        if (text.data() >= whole.data() && text.data() + text.size() <= whole.data() + whole.size()) {
            const auto offset = static_cast<std::size_t>(text.data() - whole.data());
            const CharText& ct = *index->text;
            const std::size_t first = offset == 0 ? 0 : ct.ch(offset), at = ct.ch(offset + b);
            const std::size_t target = at - first > n ? at - n : first;
            return target < ct.size() ? ct.byte_of(target) - offset : b;
        }
    }
    return utf8::back_chars(text, b, n);
}

std::size_t CharScanner::next(std::string_view text, std::size_t from) const {
    ScanScope::Index* index = current_index;
    if (id != NO_ID && index) {
        const std::string_view whole = index->text->text;
        if (text.data() >= whole.data() && text.data() + text.size() <= whole.data() + whole.size()) {
            if (!index->built) index->build();
            if (id < index->known) {
                const auto offset = static_cast<std::size_t>(text.data() - whole.data());
                if (offset + from >= offset + text.size()) return std::string_view::npos;
                const auto& member = index->classes_of(id);
                const CharText& ct = *index->text;
                // Most searches are of the whole text, whose end needs no look-up.
                const std::size_t to = offset + text.size();
                std::size_t i = ct.ch(offset + from), end = to == whole.size() ? ct.size() : ct.ch(to);
                const std::uint16_t* cls = index->cls.data();
                const std::size_t word = id / 64;
                const std::uint64_t bit = std::uint64_t{1} << (id % 64);
                constexpr std::size_t BLOCK = ScanScope::Index::BLOCK;
                while (i < end) {
                    if (!(index->block_bits[i / BLOCK * index->words + word] & bit)) {
                        i = (i / BLOCK + 1) * BLOCK;  // no character of the set in this block
                        continue;
                    }
                    const std::size_t block_end = std::min(end, (i / BLOCK + 1) * BLOCK);
                    for (; i < block_end; ++i)
                        if (member[cls[i]]) return ct.byte_of(i) - offset;
                }
                return std::string_view::npos;
            }
        }
    }
    return scan(text, from);
}

struct Regex::Code {
    pcre2_code* code = nullptr;
    uint32_t match_limit = 0;
    bool fail_closed = false;
    uint32_t groups = 0;
    std::size_t size = 0;
    // With a prefilter: every match holds a character the scanner finds, at most `before`
    // characters after the match's start.
    std::unique_ptr<CharScanner> scanner;
    std::size_t before = 0;
    // Set when the prefilter character may lie any distance after the start: the chars a match
    // can hold before it, walked back over to find the earliest start.
    std::unique_ptr<CharScanner> lead;
    // A byte every match holds at or after its start (-1: none known); an ASCII letter stands for
    // both its cases.
    int needed = -1;
    // For the multi-pattern pass: whether it can serve this pattern (built-in, never an empty match,
    // a start that lies a bounded way back from the end or only over `alphabet` chars), the most
    // chars a match holds (SIZE_MAX: no bound), the chars it can hold (null: any), and its number in
    // the pass (-1: not in it; written before the pass is published, read only after).
    bool multi_shape = false;
    std::size_t max_chars = SIZE_MAX;
    std::unique_ptr<CharScanner> alphabet;
    mutable int multi_id = -1;
    ~Code() { pcre2_code_free(code); }
};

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
    auto small_alphabet = [&] {
        if (!translation.alphabet) return false;
        std::size_t n = 0;
        for (auto [lo, hi] : *translation.alphabet) n += hi - lo + 1;
        return n <= MULTI_SMALL_ALPHABET;
    };
    const bool multi_shape = options.shared_scan && options.translate && translation.min_chars > 0 &&
                             (translation.max_chars <= MULTI_MAX_CHARS || small_alphabet());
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
        holder->max_chars = translation.max_chars;
        if (translation.alphabet) {
            Prefilter alphabet;
            alphabet.ranges = *translation.alphabet;
            holder->alphabet = std::make_unique<CharScanner>(alphabet);
        }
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

// --- The multi-pattern candidate pass ------------------------------------------------------------

namespace {

// The pass, once built: never freed (searches on any thread may use it until the process ends).
struct MultiPass {
    hs_database_t* db = nullptr;
    // The Hyperscan text of each pattern, in id order (what a saved pass is checked against).
    std::vector<std::string> texts;
    // The patterns it holds, kept alive with it (a test's pattern slot may go away before the pass).
    std::vector<std::shared_ptr<const Regex::Code>> codes;
    // Characters a property class of the patterns holds in one engine and not in the other (the
    // Unicode versions differ, and Hyperscan lacks some properties): one bit per code point.
    std::vector<std::uint64_t> risky = std::vector<std::uint64_t>(0x110000 / 64, 0);
    bool is_risky(char32_t c) const { return c < 0x110000 && ((risky[c / 64] >> (c % 64)) & 1); }
};
std::atomic<const MultiPass*> multi_pass{nullptr};
thread_local bool multi_pass_off = false;

struct HsScratch {
    hs_scratch_t* scratch = nullptr;
    ~HsScratch() {
        if (scratch) hs_free_scratch(scratch);
    }
};
// The thread's scratch for the pass's database (there is only ever one database).
hs_scratch_t* hs_scratch_for(const hs_database_t* db) {
    thread_local HsScratch s;
    if (!s.scratch && hs_alloc_scratch(db, &s.scratch) != HS_SUCCESS) return nullptr;
    return s.scratch;
}

// Ends nearer than this to the previous stretch of a pattern join it: the start windows of such ends
// overlap anyway, and a text full of candidates (a digit column) keeps few stretches.
constexpr std::uint32_t END_GAP = 32;
// A scan costs a fixed setup besides its length: below this size the patterns' own prefilters are
// cheaper.
constexpr std::size_t MULTI_MIN_BYTES = 1024;

// The PCRE2 text of a pattern in Hyperscan's syntax, or nullopt when it cannot be written there. The
// script form \p{sc:X} becomes \p{X}; \p{Alphabetic}, which Hyperscan lacks, becomes letters and
// letter numbers (the characters where that differs, mostly marks, are risky characters: texts holding
// one do not use the pass). `properties` collects each property item as the two engines write it.
std::optional<std::string> hyperscan_text(std::string_view pcre,
                                          std::vector<std::pair<std::string, std::string>>& properties) {
    std::string out;
    bool in_class = false;
    for (std::size_t i = 0; i < pcre.size(); ++i) {
        const char ch = pcre[i];
        if (ch == '\\' && i + 1 < pcre.size()) {
            const char kind = pcre[i + 1];
            if ((kind == 'p' || kind == 'P') && i + 2 < pcre.size() && pcre[i + 2] == '{') {
                const std::size_t close = pcre.find('}', i + 3);
                if (close == std::string_view::npos) return std::nullopt;
                std::string name(pcre.substr(i + 3, close - i - 3));
                const std::string original(pcre.substr(i, close + 1 - i));
                std::string item;
                if (name.starts_with("sc:")) {
                    item = std::string("\\") + kind + "{" + name.substr(3) + "}";
                } else if (name == "Alphabetic") {
                    if (kind == 'P') return std::nullopt;
                    item = "\\p{L}\\p{Nl}";
                } else if (name.find(':') != std::string::npos || name.find('=') != std::string::npos) {
                    return std::nullopt;
                } else {
                    item = original;
                }
                properties.emplace_back(original, item);
                out += in_class || item.find("}\\") == std::string::npos ? item : "[" + item + "]";
                i = close;
                continue;
            }
            out += ch;
            out += kind;
            ++i;
            continue;
        }
        if (!in_class && ch == '[') {
            in_class = true;
            out += ch;
            if (i + 1 < pcre.size() && pcre[i + 1] == '^') out += pcre[++i];
            if (i + 1 < pcre.size() && pcre[i + 1] == ']') out += pcre[++i];
            continue;
        }
        if (in_class && ch == '[' && i + 1 < pcre.size() && pcre[i + 1] == ':') {
            const std::size_t close = pcre.find(":]", i + 2);
            if (close == std::string_view::npos) return std::nullopt;
            out += pcre.substr(i, close + 2 - i);
            i = close + 1;
            continue;
        }
        if (in_class && ch == ']') in_class = false;
        out += ch;
    }
    return out;
}

// Marks as risky every character that a probe class holds in one engine and not in the other. Each
// probe is written once for PCRE2 and once for Hyperscan; the probe text holds every code point.
bool probe_risky(const std::vector<std::pair<std::string, std::string>>& probes, MultiPass& pass) {
    if (probes.empty()) return true;
    std::string all;
    all.reserve(0x110000 * 4);
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        all += utf8::encode(c);
    }
    auto char_ending_at = [&](std::size_t end) {
        std::size_t b = end - 1;
        while (b > 0 && utf8::is_continuation(all[b])) --b;
        return utf8::decode_at(all, b).c;
    };
    using Bits = std::vector<std::uint64_t>;
    auto set = [](Bits& bits, char32_t c) { bits[c / 64] |= std::uint64_t{1} << (c % 64); };
    std::vector<const char*> exprs;
    std::vector<unsigned> flags, ids;
    for (std::size_t k = 0; k < probes.size(); ++k) {
        exprs.push_back(probes[k].second.c_str());
        flags.push_back(HS_FLAG_UTF8 | HS_FLAG_UCP);
        ids.push_back(static_cast<unsigned>(k));
    }
    hs_database_t* db = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(exprs.data(), flags.data(), ids.data(), static_cast<unsigned>(exprs.size()), HS_MODE_BLOCK,
                         nullptr, &db, &error) != HS_SUCCESS) {
        hs_free_compile_error(error);
        return false;
    }
    std::vector<Bits> hs_bits(probes.size(), Bits(0x110000 / 64, 0));
    struct Ctx {
        std::vector<Bits>* bits;
        decltype(char_ending_at)* decode;
        decltype(set)* mark;
    } ctx{&hs_bits, &char_ending_at, &set};
    hs_scratch_t* scratch = nullptr;
    bool ok = hs_alloc_scratch(db, &scratch) == HS_SUCCESS &&
              hs_scan(
                  db, all.data(), static_cast<unsigned>(all.size()), 0, scratch,
                  [](unsigned id, unsigned long long, unsigned long long to, unsigned, void* p) {
                      auto& x = *static_cast<Ctx*>(p);
                      (*x.mark)((*x.bits)[id], (*x.decode)(static_cast<std::size_t>(to)));
                      return 0;
                  },
                  &ctx) == HS_SUCCESS;
    if (scratch) hs_free_scratch(scratch);
    hs_free_database(db);
    if (!ok) return false;

    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    for (std::size_t k = 0; k < probes.size() && ok; ++k) {
        int err = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(probes[k].first.data()), probes[k].first.size(),
                                         COMPILE_OPTIONS, &err, &offset, nullptr);
        if (!code) {
            ok = false;
            break;
        }
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        Bits pcre_bits(0x110000 / 64, 0);
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(all.data());
        for (PCRE2_SIZE at = 0; at < all.size();) {
            int rc = pcre2_match(code, subject, all.size(), at, 0, data, nullptr);
            if (rc <= 0) break;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
            if (ov[1] <= ov[0]) {
                ok = false;  // a one-character probe never matches nothing
                break;
            }
            set(pcre_bits, char_ending_at(ov[1]));
            at = ov[1];
        }
        pcre2_code_free(code);
        for (std::size_t w = 0; w < pcre_bits.size(); ++w) pass.risky[w] |= pcre_bits[w] ^ hs_bits[k][w];
    }
    pcre2_match_data_free(data);
    return ok;
}

}  // namespace

struct RegexCodeAccess {
    static const std::shared_ptr<const Regex::Code>& code(const Regex& r) { return r.code_; }
};

namespace {

// A built-in pattern the pass may hold: its Hyperscan text, the property items of that text, and
// whether it folds case.
struct PassCandidate {
    std::shared_ptr<const Regex::Code> code;
    std::string text;
    std::vector<std::pair<std::string, std::string>> properties;
    bool caseless = false;
};

// The built-in patterns compiled so far that Hyperscan's syntax can express, each pattern once, in
// compile order; those a pass in place holds only with `with_taken`. Whether Hyperscan's compiler
// takes each is left to the caller.
std::vector<PassCandidate> pass_candidates(bool with_taken) {
    std::vector<PassCandidate> out;
    for (const Regex* r : compiled_builtin_regexes()) {
        const auto& code = RegexCodeAccess::code(*r);
        if (!code->multi_shape || (code->multi_id >= 0 && !with_taken)) continue;
        if (std::ranges::any_of(out, [&](const PassCandidate& c) { return c.code == code; })) continue;
        PassCandidate c{code, {}, {}, false};
        auto text = hyperscan_text(r->translated(), c.properties);
        if (!text) continue;
        c.caseless = text->find("(?i") != std::string::npos;
        // Case folding beyond ASCII is where the engines may differ: such patterns keep their own road.
        if (c.caseless && std::ranges::any_of(*text, [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }))
            continue;
        c.text = std::move(*text);
        out.push_back(std::move(c));
    }
    return out;
}

// Publishes a finished pass: its patterns learn their ids, then searches on every thread see it.
void publish(std::unique_ptr<MultiPass> pass) {
    for (std::size_t k = 0; k < pass->codes.size(); ++k) pass->codes[k]->multi_id = static_cast<int>(k);
    multi_pass.store(pass.release(), std::memory_order_release);
}

// Building and loading exclude each other; a build is tried once per process.
std::mutex pass_mutex;
bool pass_build_tried = false;

// The saved form: a tag, Hyperscan's version, the patterns' Hyperscan texts in id order, the risky
// characters (the non-zero words of the bitmap), Hyperscan's own serialised database, and a
// checksum of all that. Numbers are little-endian.
constexpr std::string_view PASS_TAG = "QLPASS1\n";

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ULL;
    return h;
}

void put_le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_text(std::string& out, std::string_view text) {
    put_le(out, text.size(), 4);
    out += text;
}

// Reads the saved form front to back; any read past the end leaves it failed.
struct PassReader {
    std::string_view in;
    bool failed = false;
    std::uint64_t le(int bytes) {
        if (failed || in.size() < static_cast<std::size_t>(bytes)) {
            failed = true;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
        in.remove_prefix(static_cast<std::size_t>(bytes));
        return v;
    }
    std::string_view take(std::uint64_t n) {
        if (failed || in.size() < n) {
            failed = true;
            return {};
        }
        const std::string_view out = in.substr(0, static_cast<std::size_t>(n));
        in.remove_prefix(static_cast<std::size_t>(n));
        return out;
    }
    std::string_view text() { return take(le(4)); }
};

}  // namespace

bool build_multi_pattern_pass() {
    std::lock_guard lock(pass_mutex);
    if (multi_pass.load(std::memory_order_acquire)) return true;
    if (pass_build_tried) return false;
    pass_build_tried = true;
    if (hs_valid_platform() != HS_SUCCESS) return false;
    auto pass = std::make_unique<MultiPass>();
    std::vector<std::pair<std::string, std::string>> properties;
    bool caseless = false;
    for (PassCandidate& c : pass_candidates(false)) {
        hs_expr_info_t* info = nullptr;
        hs_compile_error_t* error = nullptr;
        if (hs_expression_info(c.text.c_str(), HS_FLAG_PREFILTER | HS_FLAG_UTF8 | HS_FLAG_UCP, &info, &error) !=
            HS_SUCCESS) {
            hs_free_compile_error(error);
            continue;
        }
        std::free(info);
        caseless = caseless || c.caseless;
        pass->texts.push_back(std::move(c.text));
        pass->codes.push_back(std::move(c.code));
        for (auto& p : c.properties) properties.push_back(std::move(p));
    }
    if (pass->texts.empty()) return false;

    // One probe per property item (a negated item differs where its positive twin does), and the
    // same under case folding when a pattern folds case; ASCII letters folded too.
    std::vector<std::pair<std::string, std::string>> probes;
    for (auto [pcre, hs] : properties) {
        if (pcre[1] == 'P') {
            pcre[1] = 'p';
            for (std::size_t at = 0; (at = hs.find("\\P", at)) != std::string::npos;) hs[at + 1] = 'p';
        }
        std::pair<std::string, std::string> probe{"[" + pcre + "]", "[" + hs + "]"};
        if (std::ranges::find(probes, probe) == probes.end()) probes.push_back(probe);
        probe = {"(?i)" + probe.first, "(?i)" + probe.second};
        if (caseless && std::ranges::find(probes, probe) == probes.end()) probes.push_back(probe);
    }
    if (caseless) probes.emplace_back("(?i)[a-z]", "(?i)[a-z]");
    if (!probe_risky(probes, *pass)) return false;

    std::vector<const char*> exprs;
    std::vector<unsigned> flags, ids;
    for (std::size_t k = 0; k < pass->texts.size(); ++k) {
        exprs.push_back(pass->texts[k].c_str());
        flags.push_back(HS_FLAG_PREFILTER | HS_FLAG_UTF8 | HS_FLAG_UCP);
        ids.push_back(static_cast<unsigned>(k));
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(exprs.data(), flags.data(), ids.data(), static_cast<unsigned>(exprs.size()), HS_MODE_BLOCK,
                         nullptr, &pass->db, &error) != HS_SUCCESS) {
        hs_free_compile_error(error);
        return false;
    }
    publish(std::move(pass));
    return true;
}

std::string serialise_multi_pattern_pass() {
    std::lock_guard lock(pass_mutex);
    const MultiPass* pass = multi_pass.load(std::memory_order_acquire);
    if (!pass) return {};
    char* db_bytes = nullptr;
    std::size_t db_size = 0;
    if (hs_serialize_database(pass->db, &db_bytes, &db_size) != HS_SUCCESS) return {};
    std::string out(PASS_TAG);
    put_text(out, hs_version());
    put_le(out, pass->texts.size(), 4);
    for (const std::string& t : pass->texts) put_text(out, t);
    const auto nonzero = std::ranges::count_if(pass->risky, [](std::uint64_t w) { return w != 0; });
    put_le(out, static_cast<std::uint64_t>(nonzero), 4);
    for (std::size_t w = 0; w < pass->risky.size(); ++w) {
        if (!pass->risky[w]) continue;
        put_le(out, w, 4);
        put_le(out, pass->risky[w], 8);
    }
    put_le(out, db_size, 8);
    out.append(db_bytes, db_size);
    std::free(db_bytes);
    put_le(out, fnv1a(out), 8);
    return out;
}

namespace {

// The pass the saved bytes hold, checked through, or null when they do not fit this build and machine.
std::unique_ptr<MultiPass> read_saved_pass(std::string_view bytes) {
    if (hs_valid_platform() != HS_SUCCESS || bytes.size() < PASS_TAG.size() + 8) return nullptr;
    PassReader check{bytes.substr(bytes.size() - 8)};
    if (fnv1a(bytes.substr(0, bytes.size() - 8)) != check.le(8)) return nullptr;
    PassReader in{bytes.substr(0, bytes.size() - 8)};
    if (in.take(PASS_TAG.size()) != PASS_TAG || in.text() != std::string_view(hs_version())) return nullptr;

    // Each saved text must be the Hyperscan text of a built-in pattern compiled here: the database's
    // ids then stand for the same patterns as when it was built.
    auto candidates = pass_candidates(true);
    auto pass = std::make_unique<MultiPass>();
    const std::uint64_t count = in.le(4);
    if (in.failed || count == 0 || count > candidates.size()) return nullptr;
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::string_view text = in.text();
        auto it = std::ranges::find_if(candidates, [&](const PassCandidate& c) { return c.code && c.text == text; });
        if (in.failed || it == candidates.end()) return nullptr;
        pass->texts.push_back(std::move(it->text));
        pass->codes.push_back(std::move(it->code));
    }
    const std::uint64_t words = in.le(4);
    if (in.failed || words > pass->risky.size()) return nullptr;
    for (std::uint64_t k = 0; k < words; ++k) {
        const std::uint64_t w = in.le(4);
        const std::uint64_t bits = in.le(8);
        if (in.failed || w >= pass->risky.size()) return nullptr;
        pass->risky[static_cast<std::size_t>(w)] = bits;
    }
    const std::string_view db = in.take(in.le(8));
    if (in.failed || !in.in.empty()) return nullptr;
    if (hs_deserialize_database(db.data(), db.size(), &pass->db) != HS_SUCCESS) return nullptr;
    // A database built for other processor features is refused here rather than at the first scan.
    hs_scratch_t* scratch = nullptr;
    if (hs_alloc_scratch(pass->db, &scratch) != HS_SUCCESS) {
        hs_free_database(pass->db);
        return nullptr;
    }
    hs_free_scratch(scratch);
    return pass;
}

}  // namespace

bool load_multi_pattern_pass(std::string_view bytes) {
    std::lock_guard lock(pass_mutex);
    auto pass = read_saved_pass(bytes);
    if (!pass) return false;
    if (multi_pass.load(std::memory_order_acquire)) {
        hs_free_database(pass->db);  // the pass in place stays: searches may be using it
        return true;
    }
    publish(std::move(pass));
    return true;
}

std::size_t multi_pattern_pass_size() {
    const MultiPass* pass = multi_pass.load(std::memory_order_acquire);
    return pass ? pass->texts.size() : 0;
}

bool Regex::in_multi_pattern_pass() const { return multi_pass.load(std::memory_order_acquire) && code_->multi_id >= 0; }

ScopedNoMultiPatternPass::ScopedNoMultiPatternPass() : previous_(multi_pass_off) { multi_pass_off = true; }
ScopedNoMultiPatternPass::~ScopedNoMultiPatternPass() { multi_pass_off = previous_; }

void ScanScope::Index::scan_multi() {
    multi_scanned = true;
    const MultiPass* pass = multi_pass.load(std::memory_order_acquire);
    const std::string_view t = text->text;
    if (!pass || t.size() < MULTI_MIN_BYTES || t.size() >= UINT32_MAX || !utf8::is_valid(t)) return;
    for (char32_t c : text->chars)
        if (c >= 0x80 && pass->is_risky(c)) return;
    hs_scratch_t* scratch = hs_scratch_for(pass->db);
    if (!scratch) return;
    struct Ctx {
        std::vector<std::vector<Ends>>* ends;
        std::size_t stretches = 0;
        std::size_t budget = 0;
        bool unsorted = false;
    } ctx{&ends, 0, t.size() / 4 + 4096, false};
    ends.assign(pass->texts.size(), {});
    auto on_match = [](unsigned id, unsigned long long, unsigned long long to, unsigned, void* p) -> int {
        auto& x = *static_cast<Ctx*>(p);
        auto& v = (*x.ends)[id];
        const auto e = static_cast<std::uint32_t>(to);
        if (!v.empty()) {
            Ends& last = v.back();
            if (e >= last.first && e <= last.last + END_GAP) {
                last.last = std::max(last.last, e);
                return 0;
            }
            if (e < last.first) x.unsorted = true;
        }
        // Too many stretches to be worth keeping (and their memory): the text goes without the pass.
        if (++x.stretches > x.budget) return 1;
        v.push_back({e, e});
        return 0;
    };
    if (hs_scan(pass->db, t.data(), static_cast<unsigned>(t.size()), 0, scratch, on_match, &ctx) != HS_SUCCESS) {
        ends = {};
        return;
    }
    if (ctx.unsorted) {
        for (auto& v : ends) {
            std::ranges::sort(v, {}, &Ends::first);
            std::vector<Ends> merged;
            for (const Ends& x : v) {
                if (!merged.empty() && x.first <= merged.back().last + END_GAP)
                    merged.back().last = std::max(merged.back().last, x.last);
                else merged.push_back(x);
            }
            v = std::move(merged);
        }
    }
    multi_usable = true;
}

namespace {

// The stretches of ends of a search of `c` over `text` from the multi-pattern pass, or null when the
// pass cannot serve it (not built, switched off, not in it, no scope over exactly this text, or a
// text it does not take).
const std::vector<ScanScope::Index::Ends>* multi_candidates(const Regex::Code& c, std::string_view text) {
    if (multi_pass_off) return nullptr;
    ScanScope::Index* index = current_index;
    if (!index || !multi_pass.load(std::memory_order_acquire) || c.multi_id < 0) return nullptr;
    if (index->text->text.data() != text.data() || index->text->text.size() != text.size()) return nullptr;
    if (!index->multi_scanned) index->scan_multi();
    if (!index->multi_usable) return nullptr;
    return &index->ends[static_cast<std::size_t>(c.multi_id)];
}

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
