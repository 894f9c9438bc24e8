// The detection pipeline (see engine.h for the order of the steps).
#include "quorl/engine.h"

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

#include "compact.h"
#include "first_pass.h"
#include "narrow.h"
#include "recognised_hits.h"
#include "resolve_steps.h"
#include "detect/detectors.h"
#include "quorl/files.h"
#include "quorl/resolve.h"
#include "quorl/rules.h"
#include "quorl/utf8.h"
#include "detect/vocabulary.h"
#include "detect/wordtests.h"
#include "util/view_counts.h"

namespace quorl {
namespace {

// A text of at least this many bytes is detected only after the warm start (see detect_with).
constexpr std::size_t WARM_START_FIRST = 16 * 1024;

// While a text of at least this many bytes is detected, freed memory stays with the process (see
// KeptMemory).
constexpr std::size_t KEEP_MEMORY_FROM = 1 << 20;

// While a long text is detected, freed heap memory is kept for the detection's next buffers instead of
// being handed back to the system: a detection of 16 MB allocates and frees blocks of tens of
// megabytes again and again (the characters and their index, the compaction map, the copies of the
// second pass, growing hit lists), and the allocator maps every block over 32 MB afresh, each of its
// pages then faulting on first touch (tens of microseconds each on a virtual machine; the time of a
// 16 MB detection was half page faults). So the heap grows once to the detection's peak. When the
// last long detection of the process ends, the allocator gets its usual settings back and the freed
// memory is returned at once.
class KeptMemory {
public:
    explicit KeptMemory(bool keep) : keep_(keep) {
        if (!keep_) return;
        const std::lock_guard lock(mutex());
        if (held()++ > 0) return;
        mallopt(M_MMAP_MAX, 0);              // no block of its own mapping: all come from the heap
        mallopt(M_TRIM_THRESHOLD, INT_MAX);  // and the heap is not shrunk while the detection runs
    }
    ~KeptMemory() {
        if (!keep_) return;
        const std::lock_guard lock(mutex());
        if (--held() > 0) return;
        mallopt(M_MMAP_MAX, DEFAULT_MMAP_MAX);
        mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD);
        malloc_trim(0);
    }
    KeptMemory(const KeptMemory&) = delete;
    KeptMemory& operator=(const KeptMemory&) = delete;

private:
    // The allocator's own default for the number of mapped blocks, and the top of free heap it keeps
    // after a long detection (what its adaptive threshold settles at once it has seen large blocks).
    static constexpr int DEFAULT_MMAP_MAX = 65536;
    static constexpr int TRIM_THRESHOLD = 64 << 20;
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& held() {
        static int n = 0;
        return n;
    }
    bool keep_;
};

// Recogniser windows reach this many characters to each side of a place where compaction removed
// something.
constexpr std::size_t WINDOW_REACH = 60;

// Characters of the second pass's recogniser windows whose model runs are asked for at once: a
// small part of the recogniser's cache of predictions (a window's tokens are at most its characters),
// and enough windows to keep every worker busy.
constexpr std::size_t PREFETCH_CHARS = 1 << 16;

void append(std::vector<Span>& to, std::vector<Span> from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// A list of spans kept aside at half the size while resolution works on the list itself (a document
// of digit rows has several candidates a line, and the list is kept to be settled again). Positions
// past 32 bits, which no text has, are kept as the largest: resolution drops such a span either way,
// as it drops every span that is empty or ends past the text.
class KeptSpans {
public:
    explicit KeptSpans(const std::vector<Span>& spans) {
        spans_.reserve(spans.size());
        for (const Span& s : spans) spans_.push_back({narrow(s.start), narrow(s.end), s.kind, s.source});
    }
    // The spans again, with room for `more` after them.
    std::vector<Span> spans(std::size_t more = 0) const {
        std::vector<Span> out;
        out.reserve(spans_.size() + more);
        for (const Packed& p : spans_) out.push_back({p.start, p.end, p.kind, p.source});
        return out;
    }
    void clear() { std::vector<Packed>().swap(spans_); }

private:
    struct Packed {
        std::uint32_t start, end;
        Kind kind;
        Source source;
    };
    static std::uint32_t narrow(std::size_t at) {
        return static_cast<std::uint32_t>(std::min<std::size_t>(at, std::numeric_limits<std::uint32_t>::max()));
    }
    std::vector<Packed> spans_;
};

// Hits of the user's own patterns: group 1 when it took part and lies inside the match, else the
// whole match; the second search starts at the match but sees the whole text, so anchors and word
// boundaries see the real neighbours.
void run_custom_rules(const std::vector<CustomRule>& rules, const CharText& t, std::vector<Span>& out) {
    for (const auto& rule : rules) {
        Captures caps;
        rule.pattern.for_each(t.text, [&](const Match& m) {
            std::size_t bs = m.start, be = m.end;
            if (rule.pattern.captures_at(t.text, m.start, caps)) {
                if (auto g = caps.get(1); g && g->start >= m.start && g->end <= m.end) {
                    bs = g->start;
                    be = g->end;
                }
            }
            if (be > bs) out.push_back({t.ch(bs), t.ch(be), rule.kind, Source::User});
        });
    }
}

// The stretches of the compacted copy that the text detectors read again: SECOND_PASS_REACH characters
// to each side of every place where compaction removed something, widened to whole lines, stretches
// that overlap or touch merged. Everywhere else the copy is the input itself, character for character
// and line for line, so the first pass has found there all a second one would.
constexpr std::size_t SECOND_PASS_REACH = 200;

// The copy's characters are the input's at the places the map gives (`input`: the input's characters).
std::vector<std::pair<std::size_t, std::size_t>> changed_stretches(const CompactMap& map,
                                                                   const std::vector<char32_t>& input) {
    const std::size_t input_size = input.size();
    auto copy = [&](std::size_t j) { return input[map[j]]; };
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const std::size_t n = map.size();
    auto add = [&](std::size_t seam) {
        std::size_t a = seam > SECOND_PASS_REACH ? seam - SECOND_PASS_REACH : 0;
        std::size_t b = std::min(seam + SECOND_PASS_REACH, n);
        if (!out.empty() && a <= out.back().second) {
            if (b <= out.back().second) return;
            a = out.back().second;  // only the new part needs widening on its right
        }
        while (a > 0 && copy(a - 1) != U'\n') --a;
        while (b < n && copy(b - 1) != U'\n') ++b;
        if (!out.empty() && a <= out.back().second) out.back().second = std::max(out.back().second, b);
        else out.emplace_back(a, b);
    };
    if (n == 0) return out;
    // Each run of the map after the first begins where something was removed.
    const auto& runs = map.runs();
    if (runs.front().from != 0) add(0);
    for (std::size_t r = 1; r < runs.size(); ++r) add(runs[r].at);
    if (map[n - 1] + 1 != input_size) add(n);
    return out;
}

// Whether the line starting at input position `at` starts with a label: 2 to 12 letters, Chinese
// chars or brackets ("车辆识别代号（VIN）", "联系电话"), then a colon.
bool starts_a_label(const std::vector<char32_t>& input, std::size_t at) {
    for (std::size_t i = at; i < input.size() && i - at <= 12; ++i) {
        const char32_t c = input[i];
        if (c == U'：' || c == U':') return i - at >= 2;
        const bool label_char =
            chars::is_cjk(c) || chars::is_ascii_alpha(c) || c == U'（' || c == U'）' || c == U'(' || c == U')';
        if (!label_char) return false;
    }
    return false;
}

// Whether the line that holds input position `at` is, give or take white space, only a department of
// one's own organisation or a generic organisation word (人力资源部, 部门). A line is looked at for a
// few dozen chars to each side only: a longer one is running text.
bool line_is_a_department(const std::vector<char32_t>& input, std::size_t at) {
    constexpr std::size_t REACH = 48;
    std::size_t a = at, b = at;
    while (a > 0 && input[a - 1] != U'\n')
        if (at - --a > REACH) return false;
    while (b < input.size() && input[b] != U'\n')
        if (++b - at > REACH) return false;
    while (a < b && chars::is_white_space(input[a])) ++a;
    while (b > a && chars::is_white_space(input[b - 1])) --b;
    if (b == a || b - a > 20) return false;
    const std::string line = utf8::encode(input.data() + a, input.data() + b);
    return internal_department(line) || generic_org_core(line);
}

// A line of running text that wraps is at least this long; shorter ones are headings, signatures,
// list rows and form fields, which end where they end.
constexpr std::size_t WRAPPED_LINE_LENGTH = 16;

// Whether the line that ends at input position `end` (from the line break before it) is shorter than
// a wrapped line; only that many chars are looked at, however long the line.
bool short_line(const std::vector<char32_t>& input, std::size_t end) {
    for (std::size_t a = end; a + WRAPPED_LINE_LENGTH > end; --a)
        if (a == 0 || input[a - 1] == U'\n') return true;
    return false;
}

// Whether no Chinese char lies at copy positions [from, to) of the compacted copy.
bool no_cjk_between(const std::vector<char32_t>& input, const CompactMap& map, std::size_t from, std::size_t to) {
    for (std::size_t j = from; j < to; ++j)
        if (chars::is_cjk(input[map[j]])) return false;
    return true;
}

// Whether the part [start, joined) of a joined hit is administrative divisions alone (凯里市, 汉阳区) that
// open a field's value (工作单位：…), and the part from `joined` to `end` starts with no province or city
// of its own.
bool divisions_before_a_name(const std::vector<char32_t>& input, const CompactMap& map, std::size_t start,
                             std::size_t joined, std::size_t end) {
    std::size_t label = map[start];
    while (label > 0 && chars::in_set(input[label - 1], U" \u3000")) --label;
    if (label == 0 || !chars::in_set(input[label - 1], U"：:")) return false;
    std::u32string before, after;
    for (std::size_t j = start; j < joined; ++j) before.push_back(input[map[j]]);
    for (std::size_t j = joined; j < end; ++j) after.push_back(input[map[j]]);
    return before.size() >= 2 && rules::addresses::is_divisions(before) &&
           !rules::starts_with_place(utf8::encode(after.data(), after.data() + after.size()));
}

// A hit [start, end) of the compacted copy that runs over line breaks compaction dropped: what of it
// the second pass takes, as a range of the copy, or nothing. Compaction joins a line with a next line
// that starts with a letter or a Chinese char, so a hit may run on into the next line's label,
// sentence or first word; only a value wrapped over the break is taken whole.
std::optional<std::pair<std::size_t, std::size_t>> settle_joined_hit(Kind kind, std::size_t start, std::size_t end,
                                                                     const CompactMap& map,
                                                                     const std::vector<char32_t>& input,
                                                                     const FirstPass& first) {
    std::vector<std::size_t> breaks;  // copy positions right after each dropped line break
    for (std::size_t j = start + 1; j < end; ++j)
        for (std::size_t i = map[j - 1] + 1; i < map[j]; ++i)
            if (input[i] == U'\n') {
                breaks.push_back(j);
                break;
            }
    if (breaks.empty()) return std::pair{start, end};
    const std::size_t joined = breaks.front();
    const std::size_t before_end = map[joined - 1] + 1;  // input end of the part before the break
    // Nothing but an address reads on into a label that starts the next line ("品牌型号：丰田卡罗拉\n
    // 车辆识别代号（VIN）：…" gives no organisation "丰田卡罗拉车"); an address has its own test below.
    if (kind != Kind::Address && starts_a_label(input, map[joined])) return std::pair{start, joined};
    switch (kind) {
        case Kind::Address:
            // An address ends at the first break after which the joined line holds nothing of an
            // address ("…2403室\n承租方（乙方", "…63号\n根据《…》的规定"); "…龙湖\n花园2403室" stays.
            for (std::size_t k = 0; k < breaks.size(); ++k) {
                const std::size_t to = k + 1 < breaks.size() ? breaks[k + 1] : end;
                std::u32string piece;
                for (std::size_t j = breaks[k]; j < to; ++j) piece.push_back(input[map[j]]);
                if (!rules::continues_an_address(piece)) return std::pair{start, breaks[k]};
            }
            return std::pair{start, end};
        case Kind::Org:
            // One whose part after the break belongs to another hit (the issuer of a document number:
            // "…的通知\n人社部发〔2025〕200号") is no organisation of the joined line; one whose part
            // before it is another hit (the day of a date, a signer's name: "2024-09-29\n\n北京市朝阳区
            // 人民法院") starts after the break.
            if (first.other_overlaps(map[joined], map[end - 1] + 1, kind)) return std::nullopt;
            if (first.other_overlaps(map[start], before_end, kind)) start = joined;
            // A name the first pass found whole after the break, or a part before it of Latin letters
            // only before a Chinese one (a heading, a title: "Procurement Manager\nArdent Tooling Ltd.",
            // "Shipper\n公司 Company"): nothing was wrapped. A city or district alone before the break is
            // the name's own when the name names no place of its own (工作单位：凯里市⏎鸿福酒店有限公司).
            if (start < joined &&
                (first.has(map[joined], map[end - 1] + 1, kind) ||
                 (no_cjk_between(input, map, start, joined) && chars::is_cjk(input[map[joined]]))) &&
                !divisions_before_a_name(input, map, start, joined, end))
                return std::nullopt;
            // Next to a line that is only a department or a generic word (a column of a sheet: 部门⏎
            // 人力资源部⏎财务部) no name was wrapped: each line was read on its own.
            for (const std::size_t b : breaks)
                if (line_is_a_department(input, map[b - 1]) || line_is_a_department(input, map[b])) return std::nullopt;
            return std::pair{start, end};
        case Kind::Person: {
            // A name found whole before the break goes on over it only where a line of running text
            // wrapped in the middle of the name (王小\n明): not at the end of a paragraph (书记员　范逸\n
            // \n采购合同), not from a short line such as a signature or a list (书记员　范逸\n采购合同),
            // and not into something found on the next line (参会人员：李明\n何新晨提出…).
            if (!first.has(map[start], before_end, kind)) return std::pair{start, end};
            const auto feeds = std::count(input.begin() + static_cast<std::ptrdiff_t>(before_end),
                                          input.begin() + static_cast<std::ptrdiff_t>(map[joined]), U'\n');
            if (feeds >= 2 || short_line(input, before_end) || first.any_overlaps(map[joined], map[end - 1] + 1))
                return std::nullopt;
            // A field's value ends at its line: the next line's sentence does not go on with the name
            // (副班主任：居然⏎本学期…); a name wrapped in its cell ends with the cell (姓名：王小⏎明⇥).
            std::size_t label_end = map[start];
            while (label_end > 0 &&
                   (input[label_end - 1] == U' ' || input[label_end - 1] == U'\u3000' || input[label_end - 1] == U'\t'))
                --label_end;
            const std::size_t after = map[end - 1] + 1;
            if (label_end > 0 && (input[label_end - 1] == U'：' || input[label_end - 1] == U':') &&
                after < input.size() && chars::is_cjk(input[after]))
                return std::nullopt;
            return std::pair{start, end};
        }
        default:
            // A number, an e-mail address or another identifier found whole on one side of the break
            // ("15,200.00\n2" of a table, "…@example.com\n\nSubject", "通知\n沪府规〔2021〕110号"), or
            // one starting inside another hit (the day of a date: "2022-11-30\n\n个人简历" gives no
            // quantity "30个"), is not taken over the break.
            if (first.has(map[start], before_end, kind) || first.has(map[joined], map[end - 1] + 1, kind) ||
                first.other_holds(map[start], kind))
                return std::nullopt;
            return std::pair{start, end};
    }
}

// Recogniser windows of the compacted text: 60 chars to each side of every place where something
// was removed, overlapping windows merged.
std::vector<std::pair<std::size_t, std::size_t>> recogniser_windows(const CompactMap& map) {
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    const std::size_t n = map.size();
    if (n < 2) return windows;
    // Each run of the map after the first begins where something was removed.
    const auto& runs = map.runs();
    for (std::size_t r = 1; r < runs.size(); ++r) {
        const std::size_t j = runs[r].at;
        std::size_t a = j > WINDOW_REACH ? j - WINDOW_REACH : 0;
        std::size_t b = std::min(j + WINDOW_REACH, n);
        if (!windows.empty() && a <= windows.back().second) windows.back().second = std::max(windows.back().second, b);
        else windows.emplace_back(a, b);
    }
    return windows;
}

// The character of the input where a search that could not finish began, when that was in the text
// itself; nothing when it was another string (a piece cut from the text).
std::optional<std::size_t> place_in(const char* at, const CharText& ct) {
    if (at && at >= ct.text.data() && at <= ct.text.data() + ct.text.size())
        return ct.ch(static_cast<std::size_t>(at - ct.text.data()));
    return std::nullopt;
}

std::string unfinished_message(std::optional<std::size_t> at) {
    std::string m = "这段文字太长或太复杂，无法可靠识别";
    if (at) m += "：第 " + std::to_string(*at + 1) + " 个字起的一段没能查完";
    return m + "。请把文字分成几段再识别。";
}

// The error of a detection whose stop was requested.
auto cancelled() { return fail("识别已取消", Error::Code::Cancelled); }

// Where the last search that could not finish in a copy of the text began, as a character of the
// input, and the thread's count of such searches then (Engine::UnfinishedInCopy).
struct CopyPlace {
    std::uint64_t count = 0;
    std::size_t place = 0;
};

// Notes in `in_copy` where a search over the copy `text` that could not finish began, when one did
// since the thread's count was `unfinished`; `to_input` turns a character of the copy into the input's.
template <class ToInput>
void note_unfinished(std::uint64_t unfinished, const CharText& text, std::optional<CopyPlace>& in_copy,
                     ToInput&& to_input) {
    if (const auto u = Regex::unfinished_searches(); u.count != unfinished)
        if (auto place = place_in(u.at, text)) in_copy = CopyPlace{u.count, to_input(*place)};
}

// The hits of `settled` (uncertain ones settled together with the certain ones) that overlap none of
// `result` (the certain hits settled alone) join it as uncertain hits; the list comes out by start.
void add_uncertain_hits(std::vector<Span>& result, const std::vector<Span>& settled) {
    // The settled hits by start, each with the furthest end among it and those before it: whether a
    // span overlaps one of them is one binary search (a text of many names has as many of both).
    std::vector<std::pair<std::size_t, std::size_t>> reach;
    reach.reserve(result.size());
    for (const Span& r : result) reach.emplace_back(r.start, r.end);
    std::ranges::sort(reach);
    for (std::size_t k = 1; k < reach.size(); ++k) reach[k].second = std::max(reach[k].second, reach[k - 1].second);
    auto collides = [&](const Span& s) {
        // The settled hits that start before the span ends; one of them overlaps it when the furthest
        // end among them lies after the span's start.
        const auto n =
            std::ranges::lower_bound(reach, s.end, {}, &std::pair<std::size_t, std::size_t>::first) - reach.begin();
        return n > 0 && reach[static_cast<std::size_t>(n) - 1].second > s.start;
    };
    for (const Span& s : settled)
        if (!collides(s)) result.push_back({s.start, s.end, s.kind, Source::Unsure});
    std::ranges::stable_sort(result, {}, &Span::start);
}

// One detection of a text by an engine: the candidates and uncertain hits its passes gather, in the
// order Engine::detect_in runs them, before they are settled.
class Detection {
public:
    Detection(Engine& engine, const CharText& text, std::optional<CopyPlace>& in_copy)
        : e_(engine), ct_(text), in_copy_(in_copy) {}

    // The first pass over the text itself: the rules, the user's patterns, the dictionary and the
    // organisations, while the recogniser reads the text on a thread of its own (what it throws is
    // thrown here). The character index of the text serves the searches up to resolution.
    Result<void> first_pass(const std::stop_token& stop);
    // Full-width digits and letters (１３８…, ｚｈａｎｇ＠…) are read as their ASCII twins and traditional
    // characters (臺北市…區…號) as simplified: the rules run again on a copy with those written so, whose
    // chars are the text's one for one (the user's dictionary matches as written). Their hits that
    // hold a folded char are added at the same places (the others the first pass found).
    void folded_pass();
    // The second pass over the compacted copy (joined lines, removed blanks), mapped back to input
    // positions: the text detectors over the stretches around what compaction changed, and the
    // recogniser over windows around the same places.
    Result<void> compacted_pass(bool compact, const std::stop_token& stop);
    // The recogniser's post-processing (refine_recognised_hits), with the text's index back if a
    // search there needs it.
    void refine_recognised() {
        if (!scope_) scope_.emplace(ct_);
        recognised_hits::refine(candidates, uncertain, ct_);
    }
    // The character index goes before resolution builds its own tables over the whole text.
    void end_scans() { scope_.reset(); }

    std::vector<Span> candidates;
    std::vector<Span> uncertain;

private:
    class CompactedCopy;

    Engine& e_;
    const CharText& ct_;
    std::optional<CopyPlace>& in_copy_;
    std::optional<ScanScope> scope_;
};

Result<void> Detection::first_pass(const std::stop_token& stop) {
    std::optional<Result<std::vector<Span>>> recognised;
    std::exception_ptr thrown;
    std::jthread reader;
    if (e_.ner) {
        auto read = [&]() noexcept {
            try {
                recognised = e_.ner->detect(ct_);
            } catch (...) {
                thrown = std::current_exception();
            }
        };
        try {
            reader = std::jthread(read);
        } catch (const std::system_error&) {
            read();  // no thread to be had
        }
    }
    scope_.emplace(ct_);
    candidates = rules::detect(ct_);
    run_custom_rules(e_.custom_rules, ct_, candidates);
    append(candidates, e_.dict.detect(ct_));
    if (e_.orgs_enabled) append(candidates, orgs::detect(ct_, e_.gazetteer_enabled));
    if (reader.joinable()) reader.join();
    if (thrown) std::rethrow_exception(thrown);
    if (stop.stop_requested()) return cancelled();
    if (e_.ner) {
        auto& hits = *recognised;
        if (!hits) return std::unexpected(hits.error());
        recognised_hits::part_persons_at_spaces(*hits, ct_);
        append(candidates, std::move(*hits));
        uncertain = std::exchange(e_.ner->unsure, {});
    }
    return {};
}

void Detection::folded_pass() {
    const std::optional<std::string> folded = folded_text(ct_.chars);
    if (!folded) return;
    const CharText nt(*folded);
    const ScanScope narrow_scope(nt);
    const std::uint64_t unfinished = Regex::unfinished_searches().count;
    std::vector<Span> hits = rules::detect(nt);
    if (e_.orgs_enabled) append(hits, orgs::detect(nt, e_.gazetteer_enabled));
    // A search here that could not finish is placed now: the copy's chars are the text's.
    note_unfinished(unfinished, nt, in_copy_, [](std::size_t at) { return at; });
    // A hit that holds a folded char is new. A traditional label before a value written in ASCII
    // (香港身份證號碼：K417326(0)) gives a hit without one, so where the text holds traditional
    // characters every hit the first pass does not have is taken too.
    const bool traditional = std::ranges::any_of(ct_.chars, [](char32_t c) { return simplified_of(c) != c; });
    std::set<std::tuple<std::size_t, std::size_t, Kind>> known;
    if (traditional)
        for (const Span& c : candidates) known.emplace(c.start, c.end, c.kind);
    for (const Span& h : hits) {
        if (h.start >= h.end || h.end > ct_.size()) continue;
        const bool holds_folded = std::any_of(ct_.chars.begin() + static_cast<std::ptrdiff_t>(h.start),
                                              ct_.chars.begin() + static_cast<std::ptrdiff_t>(h.end), is_folded);
        if (holds_folded || (traditional && !known.contains({h.start, h.end, h.kind}))) candidates.push_back(h);
    }
}

// The compacted copy of a detection's text, by its map: the copy's characters are the input's at the
// places the map gives, and only the stretches read again are written out as text.
class Detection::CompactedCopy {
public:
    CompactedCopy(Detection& d, const CompactMap& map) : d_(d), map_(map), n_(map.size()) {}

    // The text detectors over the copy's characters [a, b).
    void detect_stretch(std::size_t a, std::size_t b);
    // The recogniser over windows of the copy around every place where something was removed.
    Result<void> recognise();

private:
    // The copy's characters [a, b), gathered from the input's: a stretch's text is written out from
    // them and its CharText built on them, so the input is decoded only once.
    std::vector<char32_t> chars(std::size_t a, std::size_t b) const {
        std::vector<char32_t> out(b - a);
        for (std::size_t j = a; j < b; ++j) out[j - a] = d_.ct_.chars[map_[j]];
        return out;
    }
    // A hit [start, end) of the copy, shifted by `at`, as input positions.
    void add_found(const Span& s, std::size_t at);
    // The recogniser over the windows [from, to) of `windows`, their model runs asked for at once.
    Result<void> recognise_group(const std::vector<std::pair<std::size_t, std::size_t>>& windows, std::size_t from,
                                 std::size_t to);

    Detection& d_;
    const CompactMap& map_;
    const std::size_t n_;
    // Built from the first pass's hits when the first hit of the copy is added (none of the copy's
    // is among the candidates before), so that the copy's detection does not hold it too.
    std::optional<FirstPass> first_pass_;
};

void Detection::CompactedCopy::add_found(const Span& s, std::size_t at) {
    if (s.end <= s.start || s.end + at > n_) return;
    if (!first_pass_) first_pass_.emplace(d_.candidates);
    const auto range = settle_joined_hit(s.kind, s.start + at, s.end + at, map_, d_.ct_.chars, *first_pass_);
    if (!range) return;
    const auto [start, end] = *range;
    // An organisation read over blanks the copy closed, whose first char the first pass gave to another
    // hit (the padded name of 章  楠（人力资源部）), is that hit and a note after it.
    if (s.kind == Kind::Org && first_pass_->other_overlaps(map_[start], map_[start] + 1, Kind::Org)) {
        for (std::size_t j = start + 1; j < end; ++j)
            if (map_[j] > map_[j - 1] + 1 && d_.ct_.chars[map_[j] - 1] != U'\n') return;
    }
    d_.candidates.push_back({map_[start], map_[end - 1] + 1, s.kind, s.source});
}

void Detection::CompactedCopy::detect_stretch(std::size_t a, std::size_t b) {
    Engine& e = d_.e_;
    // The stretch's text, characters and index go before its hits join the candidates: a document
    // of digit rows is one stretch, with several hits a line.
    std::vector<Span> hits;
    {
        std::vector<char32_t> stretch_chars = chars(a, b);
        const std::string piece = utf8::encode(stretch_chars);
        const CharText stretch(piece, std::move(stretch_chars));
        const ScanScope scope(stretch);
        const std::uint64_t unfinished = Regex::unfinished_searches().count;
        hits = rules::detect(stretch);
        append(hits, e.dict.detect(stretch));
        if (e.orgs_enabled) append(hits, orgs::detect(stretch, e.gazetteer_enabled));
        // Closed up, a traditional or full-width stretch is read folded too (第3座 28樓 D室), as the
        // folded pass reads the text; its chars are the stretch's one for one.
        if (std::optional<std::string> folded = folded_text(stretch.chars)) {
            const CharText narrow_stretch(*folded);
            const ScanScope narrow_scope(narrow_stretch);
            append(hits, rules::detect(narrow_stretch));
            if (e.orgs_enabled) append(hits, orgs::detect(narrow_stretch, e.gazetteer_enabled));
        }
        // A search here that could not finish is placed now: the stretch's text goes at once.
        note_unfinished(unfinished, stretch, d_.in_copy_,
                        [&](std::size_t at) { return at + a < n_ ? std::size_t{map_[at + a]} : d_.ct_.size(); });
    }
    // Room for them all at once, growing by half at least (there may be many stretches).
    std::vector<Span>& candidates = d_.candidates;
    if (const std::size_t need = candidates.size() + hits.size(); need > candidates.capacity())
        candidates.reserve(std::max(need, candidates.capacity() + candidates.capacity() / 2));
    for (const Span& h : hits) add_found(h, a);
}

Result<void> Detection::CompactedCopy::recognise() {
    // The windows' model runs go a group at a time (prefetch), then each window of the group is read
    // in order. A group holds at most PREFETCH_CHARS characters, so that the recogniser's cache still
    // holds all its predictions when they are read: the second pass of a long text prefetched at once
    // overflowed the cache, and every window then ran through the model again.
    const auto windows = recogniser_windows(map_);
    std::size_t from = 0;
    while (from < windows.size()) {
        std::size_t to = from, group_chars = 0;
        while (to < windows.size()) {
            const std::size_t width = windows[to].second - windows[to].first;
            if (to > from && group_chars + width > PREFETCH_CHARS) break;
            group_chars += width;
            ++to;
        }
        if (auto done = recognise_group(windows, from, to); !done) return done;
        from = to;
    }
    return {};
}

Result<void> Detection::CompactedCopy::recognise_group(const std::vector<std::pair<std::size_t, std::size_t>>& windows,
                                                       std::size_t from, std::size_t to) {
    ner::Ner& ner = *d_.e_.ner;
    std::vector<std::vector<char32_t>> window_chars;
    window_chars.reserve(to - from);
    std::vector<std::string> pieces;
    pieces.reserve(to - from);
    for (std::size_t w = from; w < to; ++w) {
        window_chars.push_back(chars(windows[w].first, windows[w].second));
        pieces.push_back(utf8::encode(window_chars.back()));
    }
    std::vector<CharText> texts;
    texts.reserve(to - from);
    for (std::size_t w = 0; w < to - from; ++w) texts.emplace_back(pieces[w], std::move(window_chars[w]));
    if (auto ready = ner.prefetch(texts); !ready) return std::unexpected(ready.error());
    for (std::size_t w = 0; w < to - from; ++w) {
        const std::size_t a = windows[from + w].first;
        auto hits = ner.detect(texts[w]);
        if (!hits) return std::unexpected(hits.error());
        // A blank the copy still holds parts its persons as it parts the first pass's.
        recognised_hits::part_persons_at_spaces(*hits, texts[w]);
        for (const Span& s : *hits) add_found(s, a);
        for (const Span& s : std::exchange(ner.unsure, {})) {
            if (s.end <= s.start || s.end + a > n_) continue;
            d_.uncertain.push_back({map_[s.start + a], map_[s.end + a - 1] + 1, s.kind, s.source});
        }
    }
    return {};
}

Result<void> Detection::compacted_pass(bool compact, const std::stop_token& stop) {
    // The first pass's list keeps no spare room while the second pass holds its own (a document of
    // digit rows has several hits a line in each).
    candidates.shrink_to_fit();
    const std::optional<CompactMap> compacted = compact_map(ct_.chars, compact);
    if (!compacted) return {};
    // The first pass's character index goes before the second pass builds its own over the copy: a
    // detection holds one at a time.
    scope_.reset();
    CompactedCopy copy(*this, *compacted);
    if (e_.second_pass_everywhere) {
        copy.detect_stretch(0, compacted->size());
    } else {
        for (auto [a, b] : changed_stretches(*compacted, ct_.chars)) copy.detect_stretch(a, b);
    }
    if (stop.stop_requested()) return cancelled();
    if (e_.ner) return copy.recognise();
    return {};
}

}  // namespace

Engine Engine::create(std::unique_ptr<ner::Ner> recogniser) {
    Engine e;
    e.ner = std::move(recogniser);
    return e;
}

bool Engine::is_disabled(Kind kind) const { return std::ranges::find(disabled, kind) != disabled.end(); }

Result<std::vector<Span>> Engine::detect_with(std::string_view text, bool compact, std::stop_token stop) {
    if (text.size() > files::kMaxDocumentText)
        return fail("这段文字超过 " + std::to_string(files::kMaxDocumentText >> 20) +
                        " MiB，太长了，无法识别。请把文字分成几段再识别。",
                    Error::Code::TooLarge);
    // The character index of a text serves the prefilters of the built-in patterns compiled before it
    // was built; the others decode the text's bytes again for every search. The first long text of a
    // process therefore has every built-in pattern compiled first (the warm start's own text is short).
    if (text.size() >= WARM_START_FIRST) warm_up();
    const KeptMemory kept(text.size() >= KEEP_MEMORY_FROM);
    const CharText ct(text);
    const std::uint64_t unfinished = Regex::unfinished_searches().count;
    std::optional<UnfinishedInCopy> in_copy;
    auto result = detect_in(ct, compact, in_copy, std::move(stop));
    if (!result && result.error().code() == Error::Code::Cancelled) return result;
    // A built-in search that could not finish may have left a value unfound: the detection fails
    // rather than pass the text as clean.
    if (const auto u = Regex::unfinished_searches(); u.count != unfinished)
        return fail(unfinished_message(in_copy && in_copy->count == u.count ? in_copy->place : place_in(u.at, ct)));
    return result;
}

Result<std::vector<Span>> Engine::detect_in(const CharText& ct, bool compact, std::optional<UnfinishedInCopy>& in_copy,
                                            std::stop_token stop) {
    if (ner) {
        ner->threshold = unsure_threshold;
        ner->unsure.clear();
        ner->stop = stop;
    }
    // Looked at between the passes (the recogniser looks before each of its runs).
    if (stop.stop_requested()) return cancelled();

    std::optional<CopyPlace> copy_place;
    Detection d(*this, ct, copy_place);
    auto passes = [&]() -> Result<void> {
        if (auto done = d.first_pass(stop); !done) return done;
        d.folded_pass();
        if (auto done = d.compacted_pass(compact, stop); !done) return done;
        if (stop.stop_requested()) return cancelled();
        return {};
    };
    const Result<void> found = passes();
    if (copy_place) in_copy = UnfinishedInCopy{copy_place->count, copy_place->place};
    if (!found) return std::unexpected(found.error());
    if (ner) d.refine_recognised();

    // Disabled kinds: the user's own hits stay; uncertain hits of a disabled kind never do.
    std::erase_if(d.candidates, [&](const Span& s) { return s.source != Source::User && is_disabled(s.kind); });
    std::erase_if(d.uncertain, [&](const Span& s) { return is_disabled(s.kind); });

    // Resolution takes the list itself (and widens it with aliases): the list keeps no spare room.
    d.candidates.shrink_to_fit();
    d.end_scans();
    if (d.uncertain.empty()) return finish(std::move(d.candidates), ct);

    // Uncertain hits settled together with the rest; those that collide with nothing are added.
    KeptSpans candidates(d.candidates);
    std::vector<Span> result = finish(std::move(d.candidates), ct);
    std::vector<Span> with_uncertain = candidates.spans(d.uncertain.size());
    candidates.clear();
    append(with_uncertain, std::move(d.uncertain));
    add_uncertain_hits(result, finish(std::move(with_uncertain), ct));
    return result;
}

std::vector<Span> Engine::finish(std::vector<Span> candidates, const CharText& text) const {
    // The list goes to resolution; what aliases need of it again is kept at half the size.
    KeptSpans kept(candidates);
    std::vector<Span> settled = resolve(std::move(candidates), text);
    std::vector<Span> found = aliases::detect(text, settled, ner != nullptr);
    if (found.empty()) {
        drop_whitelisted(settled, text);
        return settled;
    }
    std::vector<Span> extended = kept.spans(found.size());
    kept.clear();
    append(extended, std::move(found));
    settled = resolve(std::move(extended), text);
    drop_whitelisted(settled, text);
    return settled;
}

void Engine::drop_whitelisted(std::vector<Span>& spans, const CharText& text) const {
    std::erase_if(spans, [&](const Span& s) { return s.source != Source::User && is_disabled(s.kind); });
    const auto words = whitelist.occurrences(text);
    if (words.empty()) return;
    std::erase_if(spans, [&](const Span& s) {
        if (s.source == Source::User) return false;
        // Occurrences are in text order and never overlap: the last one starting at or before the
        // span's start is the only one that can contain it.
        auto it = std::upper_bound(words.begin(), words.end(), s.start,
                                   [](std::size_t pos, const auto& w) { return pos < w.first; });
        return it != words.begin() && std::prev(it)->second >= s.end;
    });
}

}  // namespace quorl
