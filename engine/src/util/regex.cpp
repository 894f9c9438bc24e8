// quorl::Regex on PCRE2: compiling translated patterns, searching with limits and a literal
// prefilter, find-all iteration.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "quorl/char_text.h"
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
    std::uint64_t limit_hits = 0;  // searches on this thread that gave up at a limit
    Regex::Unfinished unfinished;  // the same for fail-closed patterns, with the last place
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
    }

    explicit CharScanner(const Prefilter& pf) {
        lead_.fill(false);
        for (auto [lo, hi] : pf.ranges) {
            for (char32_t c = lo; c <= hi; ++c) {
                add(c);
                if (c == 0x10FFFF) break;
            }
        }
        if (pf.ranges.size() == 1 && pf.ranges[0].first == pf.ranges[0].second) single_ = chars::to_utf8(pf.ranges[0].first);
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
                    char32_t c = (static_cast<char32_t>(b & 0x0F) << 12) | (static_cast<char32_t>(p[i + 1] & 0x3F) << 6) |
                                 (p[i + 2] & 0x3F);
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

    void add(char32_t c) {
        lead_[static_cast<unsigned char>(chars::to_utf8(c)[0])] = true;
        if (c < 0x10000) {
            bmp_[c / 64] |= std::uint64_t{1} << (c % 64);
        } else if (!astral_.empty() && astral_.back().second + 1 == c) {
            astral_.back().second = c;
        } else {
            astral_.emplace_back(c, c);
        }
    }
};

}  // namespace

// The shared index of one text: each character's class (the set of registered scanners that hold
// it), each character's byte offset, and per scanner which classes it holds.
struct ScanScope::Index {
    const CharText* text = nullptr;
    bool built = false;
    std::vector<std::uint16_t> cls;
    std::vector<std::uint32_t> byte_of;
    std::vector<std::vector<std::uint64_t>> signatures;  // per class: a bit per scanner id
    std::size_t known = 0;                               // scanners registered when it was built
    std::vector<std::vector<std::uint8_t>> member;       // per scanner id: per class, 1 when held
    // Per block of BLOCK chars, the scanners that hold one of its chars (`words` bits per block), so a
    // scanner skips whole blocks without a character of its set.
    static constexpr std::size_t BLOCK = 64;
    std::size_t words = 0;
    std::vector<std::uint64_t> block_bits;

    void build();
    const std::vector<std::uint8_t>& classes_of(std::size_t id);
};

namespace {
thread_local ScanScope::Index* current_index = nullptr;
constexpr std::size_t MAX_CLASSES = 0xFFFF;
}  // namespace

void ScanScope::Index::build() {
    built = true;
    // The registry stays locked while the scanners are asked, so none of them goes away meanwhile.
    std::lock_guard lock(registry().lock);
    const std::vector<const CharScanner*>& scanners = registry().scanners;
    known = scanners.size();
    words = (known + 63) / 64;
    std::map<std::vector<std::uint64_t>, std::uint16_t> ids;
    std::vector<std::uint16_t> bmp(0x10000, 0xFFFF);  // class of each basic-plane char met so far
    std::map<char32_t, std::uint16_t> astral;
    auto class_of = [&](char32_t c) -> std::optional<std::uint16_t> {
        std::vector<std::uint64_t> sig(words, 0);
        for (std::size_t k = 0; k < known; ++k)
            if (scanners[k] && scanners[k]->contains(c)) sig[k / 64] |= std::uint64_t{1} << (k % 64);
        auto [it, fresh] = ids.try_emplace(sig, static_cast<std::uint16_t>(signatures.size()));
        if (fresh) {
            if (signatures.size() >= MAX_CLASSES) return std::nullopt;
            signatures.push_back(std::move(sig));
        }
        return it->second;
    };
    const auto& cs = text->chars;
    cls.resize(cs.size());
    byte_of.resize(cs.size());
    std::uint32_t byte = 0;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const char32_t c = cs[i];
        std::uint16_t id;
        if (c < 0x10000 && bmp[c] != 0xFFFF) {
            id = bmp[c];
        } else if (auto a = c >= 0x10000 ? astral.find(c) : astral.end(); a != astral.end()) {
            id = a->second;
        } else {
            auto fresh = class_of(c);
            if (!fresh) {  // more classes than the index can tell apart: scan the bytes instead
                known = 0;
                return;
            }
            id = *fresh;
            if (c < 0x10000)
                bmp[c] = id;
            else
                astral.emplace(c, id);
        }
        cls[i] = id;
        byte_of[i] = byte;
        byte += utf8::encoded_width(c);
    }
    block_bits.assign((cs.size() + BLOCK - 1) / BLOCK * words, 0);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const auto& sig = signatures[cls[i]];
        std::uint64_t* bits = &block_bits[i / BLOCK * words];
        for (std::size_t w = 0; w < words; ++w) bits[w] |= sig[w];
    }
    member.resize(known);
}

const std::vector<std::uint8_t>& ScanScope::Index::classes_of(std::size_t id) {
    auto& m = member[id];
    if (m.empty()) {
        m.resize(signatures.size() + 1, 0);  // never empty once filled
        for (std::size_t k = 0; k < signatures.size(); ++k) m[k] = (signatures[k][id / 64] >> (id % 64)) & 1;
    }
    return m;
}

ScanScope::ScanScope(const CharText& text) : previous_(current_index) {
    if (previous_ && previous_->text->text.data() == text.text.data() && previous_->text->text.size() == text.text.size())
        return;  // the outer scope already indexes this text
    if (text.text.size() >= UINT32_MAX) return;
    own_ = std::make_unique<Index>();
    own_->text = &text;
    current_index = own_.get();
}

ScanScope::~ScanScope() {
    if (own_) current_index = previous_;
}

// back_chars through the shared index when one covers the text: one table read instead of a walk.
std::size_t back_chars_in(std::string_view text, std::size_t b, std::size_t n) {
    ScanScope::Index* index = current_index;
    if (index && index->built) {
        const std::string_view whole = index->text->text;
        if (text.data() >= whole.data() && text.data() + text.size() <= whole.data() + whole.size()) {
            const auto offset = static_cast<std::size_t>(text.data() - whole.data());
            const auto& b2c = index->text->byte_to_char;
            const std::size_t first = b2c[offset], at = b2c[offset + b];
            const std::size_t target = at - first > n ? at - n : first;
            return target < index->byte_of.size() ? index->byte_of[target] - offset : b;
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
                const auto& b2c = index->text->byte_to_char;
                std::size_t i = b2c[offset + from], end = b2c[offset + text.size()];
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
                        if (member[cls[i]]) return index->byte_of[i] - offset;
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
    uint32_t compile_options = COMPILE_OPTIONS | (translation.prefilter ? PCRE2_USE_OFFSET_LIMIT : 0);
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

int Regex::search(std::string_view text, std::size_t start, pcre2_real_match_data_8*& data,
                  std::unique_ptr<pcre2_real_match_data_8, void (*)(pcre2_real_match_data_8*)>& owned,
                  ScanHint* hint) const {
    const Code& c = *code_;
    data = scratch().data;
    if (c.groups + 1 > SCRATCH_PAIRS) {
        owned.reset(pcre2_match_data_create(c.groups + 1, nullptr));
        data = owned.get();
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
    return find_impl(text, start, nullptr, nullptr);
}

bool Regex::captures_at(std::string_view text, std::size_t start, Captures& caps) const {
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
