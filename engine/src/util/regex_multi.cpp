// The multi-pattern candidate pass: one Hyperscan database of the built-in patterns it can take,
// built or loaded once per process, and its scan of a text, which tells each pattern's searches where
// its matches can end.
#include <hs.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"
#include "regex_engine.h"

namespace quorl {

using namespace regex_inner;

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

// A bounded repeat with an upper bound of at least this many is written without its bound for
// Hyperscan (see loose_repeat).
constexpr std::size_t LOOSE_REPEAT_FROM = 16;

// When pcre[at] opens a bounded repeat {m,n} with n at least LOOSE_REPEAT_FROM: its length, and the
// repeat is written {m,} to `out`. Hyperscan keeps a state for every step of a bounded repeat, and a
// long one of a wide class ([^）)\n]{2,40}: each step a small automaton of UTF-8) made a scan of the
// whole pass several times slower. The pass only tells where matches can end, and the loose form
// matches wherever the bounded one does, so it misses no end; the searches still run the pattern
// itself.
std::size_t loose_repeat(std::string_view pcre, std::size_t at, std::string& out) {
    auto digits = [&](std::size_t from) {
        std::size_t to = from;
        while (to < pcre.size() && pcre[to] >= '0' && pcre[to] <= '9') ++to;
        return to;
    };
    const std::size_t comma = digits(at + 1);
    if (comma == at + 1 || comma >= pcre.size() || pcre[comma] != ',') return 0;
    const std::size_t close = digits(comma + 1);
    if (close == comma + 1 || close >= pcre.size() || pcre[close] != '}' || close - comma > 6) return 0;
    if (std::stoul(std::string(pcre.substr(comma + 1, close - comma - 1))) < LOOSE_REPEAT_FROM) return 0;
    out += pcre.substr(at, comma + 1 - at);
    out += '}';
    return close + 1 - at;
}

// The PCRE2 text of a pattern in Hyperscan's syntax, or nullopt when it cannot be written there. The
// script form \p{sc:X} becomes \p{X}; \p{Alphabetic}, which Hyperscan lacks, becomes letters and
// letter numbers (the characters where that differs, mostly marks, are risky characters: texts holding
// one do not use the pass); long bounded repeats lose their bound (loose_repeat). `properties`
// collects each property item as the two engines write it.
std::optional<std::string> hyperscan_text(std::string_view pcre,
                                          std::vector<std::pair<std::string, std::string>>& properties) {
    std::string out;
    bool in_class = false;
    for (std::size_t i = 0; i < pcre.size(); ++i) {
        const char ch = pcre[i];
        if (!in_class && ch == '{') {
            if (const std::size_t taken = loose_repeat(pcre, i, out)) {
                i += taken - 1;
                continue;
            }
        }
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
    std::string pcre2;  // what the pass would match, as PCRE2 reads it
};

// Ordinary running Chinese, with nothing in it that a detector looks for.
constexpr std::string_view PLAIN_PROSE =
    "我们今天上午在会议室讨论了下个季度的工作安排，大家认为应该先把已有的事情做好，再考虑新的计划。";

// Whether the PCRE2 form `pcre2` of a candidate matches at least half of plain running text. The
// pass tells such a pattern nothing about where its matches can be (a head of any two to ten Chinese
// characters before a "=": on the corpus it ended after nearly every Chinese character, half of all
// the reports of the scan), and the scan pays a report for each end: the pattern keeps its own
// prefilter instead. A form PCRE2 does not take is left to Hyperscan's own checks.
bool covers_plain_prose(const std::string& pcre2) {
    int err = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pcre2.data()), pcre2.size(), COMPILE_OPTIONS, &err,
                                     &offset, nullptr);
    if (!code) return false;
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(PLAIN_PROSE.data());
    std::size_t covered = 0;
    for (PCRE2_SIZE at = 0; at < PLAIN_PROSE.size();) {
        if (pcre2_match(code, subject, PLAIN_PROSE.size(), at, 0, data, nullptr) <= 0) break;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        covered += ov[1] - ov[0];
        at = ov[1] > ov[0] ? ov[1] : ov[0] + utf8::lead_width(static_cast<unsigned char>(PLAIN_PROSE[ov[0]]));
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return covered * 2 >= PLAIN_PROSE.size();
}

// The built-in patterns compiled so far that Hyperscan's syntax can express, each pattern once, in
// compile order; those a pass in place holds only with `with_taken`. Whether Hyperscan's compiler
// takes each is left to the caller.
std::vector<PassCandidate> pass_candidates(bool with_taken) {
    std::vector<PassCandidate> out;
    for (const Regex* r : compiled_builtin_regexes()) {
        const auto& code = RegexCodeAccess::code(*r);
        if (!code->multi_shape || (code->multi_id >= 0 && !with_taken)) continue;
        if (std::ranges::any_of(out, [&](const PassCandidate& c) { return c.code == code; })) continue;
        PassCandidate c{code, {}, {}, false, code->pass_text.empty() ? r->translated() : code->pass_text};
        auto text = hyperscan_text(c.pcre2, c.properties);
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
        if (covers_plain_prose(c.pcre2)) continue;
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

namespace regex_inner {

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

}  // namespace regex_inner

}  // namespace quorl
