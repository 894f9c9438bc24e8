// Loading a recogniser model and running it over a text, window by window.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ner_model.h"
#include "quorl/utf8.h"
#include "util/ort_api.h"
#include "util/parallel.h"

namespace quorl::ner {

namespace {

// vocab.txt and labels.json of a real model are a few hundred KiB; anything past this is not a model.
constexpr std::uint64_t kMaxModelText = 64ull << 20;

// The text of a file, or the system's message alone (the callers' contract: no file name added).
Result<std::string> read_model_text(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(std::strerror(errno), Error::Code::NotFound);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    if (static_cast<std::uint64_t>(st.st_size) > kMaxModelText)
        return fail(std::strerror(EFBIG), Error::Code::TooLarge);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    if (!utf8::is_valid(bytes)) return fail("stream did not contain valid UTF-8");
    return bytes;
}

// labels.json: a JSON array of strings, nothing else.
Result<std::vector<std::string>> parse_labels(const std::string& text) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return fail(e.what());
    }
    if (!doc.is_array()) return fail(std::string("invalid type: ") + doc.type_name() + ", expected a sequence");
    std::vector<std::string> labels;
    labels.reserve(doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
        if (!doc[i].is_string())
            return fail(std::string("invalid type: ") + doc[i].type_name() + ", expected a string (element " +
                        std::to_string(i) + ")");
        labels.push_back(doc[i].get<std::string>());
    }
    return labels;
}

// Windows whose predictions a detection asks for at once: enough to keep every worker busy, few
// enough that a long text's predictions (24 bytes a token) need not all be held together.
constexpr std::size_t kWindowsAtOnce = 1024;

// Windows held in the cache of predictions, in tokens: a long document (a 200 KB text is about 70,000
// tokens) with its second pass, about 7 MB.
constexpr std::size_t kCachedTokens = 1 << 18;

// Ids in one model run of several windows: each run has a fixed cost of its own, the runtime's round
// of a few hundred operators, that a run of one short window pays as a long one does. Runs of 512 to
// 2,048 ids take the same time; a longer run's layers (1 MB and more each) only fall out of the cache
// and hold more memory.
constexpr std::size_t kRunIds = 1024;
// Windows of fewer ids than this run alone. The runtime's matrix products add up a long row in blocks
// whose size depends on how many places the run has; from 65 places on they are the same blocks
// however long the run, so a window of that length gives the same scores alone and among others.
constexpr std::size_t kJoinedFrom = 64;

}  // namespace

// The inference session and what running it needs.
struct Model::Session : ort::OpenSession {};

Result<std::unique_ptr<Ner>> Ner::load(const std::string& dir, bool int8) {
    auto model = Model::load(dir, int8);
    if (!model) return std::unexpected(std::move(model.error()));
    return std::unique_ptr<Ner>(std::move(*model));
}

Result<std::unique_ptr<Model>> Model::load(const std::string& dir, bool int8) {
    const std::filesystem::path folder(dir);
    const std::filesystem::path model_path = folder / (int8 ? "model.int8.onnx" : "model.onnx");

    auto session = std::make_unique<Session>();
    // Each run on one thread: the windows of a text run side by side instead, one per core, which
    // spreads the work without the pool threads that split a run spinning on idle cores. The weights
    // are made floats once, when the session is built.
    if (auto opened = session->open(model_path.string(), 1,
                                    ort::SessionTuning{.spinning = false, .fold_weights = true, .arena = false},
                                    "加载模型失败: ");
        !opened)
        return std::unexpected(std::move(opened.error()));

    // The two text files come only after the session: a missing vocabulary shows after the model loaded.
    auto vocab = read_model_text(folder / "vocab.txt");
    if (!vocab) return std::unexpected(std::move(vocab.error()));
    auto labels_text = read_model_text(folder / "labels.json");
    if (!labels_text) return std::unexpected(std::move(labels_text.error()));
    auto labels = parse_labels(*labels_text);
    if (!labels) return std::unexpected(std::move(labels.error()));

    return std::unique_ptr<Model>(new Model(std::move(session), Tokenizer(*vocab), std::move(*labels)));
}

Model::Model(std::unique_ptr<Session> session, Tokenizer tokenizer, std::vector<std::string> labels)
    : session_(std::move(session)), tokenizer_(std::move(tokenizer)), labels_(std::move(labels)),
      workers_(parallel::workers()), cache_(kCachedTokens) {
    outside_ = outside_label(labels_);
    cls_id_ = tokenizer_.special("[CLS]");
    sep_id_ = tokenizer_.special("[SEP]");
    packing_ = tokenizer_.find("[PAD]") == kPadId;
}

Model::~Model() = default;

std::vector<std::pair<std::size_t, std::size_t>> windows(std::size_t n) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (n == 0) return out;
    std::size_t s = 0;
    for (;;) {
        const std::size_t e = std::min(s + kWindowTokens, n);
        out.emplace_back(s, e);
        if (e == n) break;
        s = e - kWindowOverlap;
    }
    return out;
}

namespace {

bool is_line_break(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool ends_sentence(char32_t c) {
    static constexpr std::u32string_view kEnds = U"。！？；…!?;.\"”’」』";
    return kEnds.find(c) != std::u32string_view::npos;
}

// The width of the white space [from, to) of one line as a fixed-width screen shows it (an ideographic
// space two columns, a TAB wider than any padding), or nothing when a line break lies in it.
std::optional<std::size_t> blank_width(const CharText& text, std::size_t from, std::size_t to) {
    std::size_t width = 0;
    for (std::size_t p = from; p < to && p < text.size(); ++p) {
        const char32_t c = text.chars[p];
        if (is_line_break(c)) return std::nullopt;
        width += c == U'\t' ? 8 : c == U'\u3000' ? 2 : 1;
    }
    return width;
}

// Whether the white space between tokens k - 1 and k of one line parts two cells of a grid: a TAB, or a
// run of two columns or more that is no padding inside a name. A name is padded to line up (王  芳, 欧阳
// 明辉): one or two Chinese chars on each side of a run of at most four columns, no wider than the runs
// that part the pair from the rest of its line.
bool cell_gap(const CharText& text, std::span<const Tok> tokens, std::size_t k) {
    const auto width = blank_width(text, tokens[k - 1].end, tokens[k].start);
    if (!width || *width < 2) return false;
    if (*width > 4) return true;
    // The pieces on either side of the run: the chars between it and the next white space.
    const auto& c = text.chars;
    auto blank = [&](std::size_t p) { return c[p] == U' ' || c[p] == U'\t' || c[p] == U'\u3000'; };
    std::size_t a = tokens[k - 1].end, b = tokens[k].start;
    while (a > 0 && !blank(a - 1) && !is_line_break(c[a - 1])) --a;
    while (b < c.size() && !blank(b) && !is_line_break(c[b])) ++b;
    const std::size_t left = tokens[k - 1].end - a, right = b - tokens[k].start;
    auto chinese = [&](std::size_t from, std::size_t n) {
        for (std::size_t p = from; p < from + n; ++p)
            if (!chars::is_cjk(c[p])) return false;
        return true;
    };
    if (left == 0 || left > 2 || right == 0 || right > 2 || !chinese(a, left) || !chinese(tokens[k].start, right))
        return true;
    // The runs beside the pair: up to the piece before it and after it (a line's edge is as wide as a TAB).
    std::size_t before = a, after = b;
    while (before > 0 && blank(before - 1)) --before;
    while (after < c.size() && blank(after)) ++after;
    const std::size_t wide = 8;
    const std::size_t run_before = before == 0 || is_line_break(c[before - 1]) ? wide : *blank_width(text, before, a);
    const std::size_t run_after = after == c.size() || is_line_break(c[after]) ? wide : *blank_width(text, b, after);
    return *width > run_before || *width > run_after;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> stretches(const CharText& text, std::span<const Tok> tokens) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t from = 0;
    for (std::size_t k = 1; k < tokens.size(); ++k) {
        // Only white space lies between two tokens; count the line breaks there (CR LF is one).
        std::size_t breaks = 0;
        for (std::size_t p = tokens[k - 1].end; p < tokens[k].start && p < text.size(); ++p) {
            const char32_t c = text.chars[p];
            if (is_line_break(c) && !(c == U'\n' && p > 0 && text.chars[p - 1] == U'\r')) ++breaks;
        }
        // The cells of a grid's line are read apart: a name in one cell is no part of the next.
        if (breaks == 0) {
            if (cell_gap(text, tokens, k)) {
                out.emplace_back(from, k);
                from = k;
            }
            continue;
        }
        // A line that ends no sentence goes on into the next (a wrapped line, a grid's row into the next
        // row's first cell, which the model reads better with the row before it than alone).
        const std::size_t last = tokens[k - 1].end - 1;
        if (breaks >= 2 || (last < text.size() && ends_sentence(text.chars[last]))) {
            out.emplace_back(from, k);
            from = k;
        }
    }
    if (from < tokens.size()) out.emplace_back(from, tokens.size());
    return out;
}

namespace {

// About one stretch in this many begins a window of its own, whatever room the window before it has
// left: the windows are then cut by the text's own content, so an edit that lengthens one paragraph
// changes only the windows up to the next such stretch, and the rest still come from the cache.
constexpr std::uint64_t kPackAnchorEvery = 16;

bool begins_a_window(std::span<const std::int64_t> ids) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::int64_t id : ids) h = (h ^ static_cast<std::uint64_t>(id)) * 0x100000001b3ULL;
    return (h >> 32) % kPackAnchorEvery == 0;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> packs(std::span<const std::pair<std::size_t, std::size_t>> parts,
                                                       std::span<const std::int64_t> ids) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t used = 0;  // ids of the last window, 0 once it takes no more
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const auto [a, b] = parts[k];
        const std::size_t n = b - a;
        if (used > 0 && used + kPackSeparator + n <= kWindowTokens && !begins_a_window(ids.subspan(a, n))) {
            out.back().second = k + 1;
            used += kPackSeparator + n;
            continue;
        }
        out.emplace_back(k, k + 1);
        used = n > kWindowTokens ? 0 : n;  // a long stretch has windows of its own
    }
    return out;
}

namespace {

// The tokens carry no white space, so the model reads the last word of one line and the first of the
// next as neighbours and can label them as one entity ("…支行" + "银行账号" → "…支行\n银"). An entity
// never runs over a line break here: the spans from `first` on are cut there into their pieces, each
// without the white space at its ends. Names wrapped over two lines are found whole by the second pass
// over the compacted text, which joins wrapped lines.
void cut_at_line_breaks(const CharText& text, std::vector<Span>& spans, std::size_t first) {
    std::vector<Span> pieces;
    for (std::size_t i = first; i < spans.size(); ++i) {
        const Span s = spans[i];
        const std::size_t end = std::min(s.end, text.size());
        bool cut = false;
        for (std::size_t p = s.start; p < end && !cut; ++p) cut = is_line_break(text.chars[p]);
        if (!cut) {
            pieces.push_back(s);
            continue;
        }
        std::size_t from = s.start;
        for (std::size_t p = s.start; p <= end; ++p) {
            if (p < end && !is_line_break(text.chars[p])) continue;
            std::size_t a = from, b = p;
            while (a < b && chars::is_white_space(text.chars[a])) ++a;
            while (b > a && chars::is_white_space(text.chars[b - 1])) --b;
            if (a < b) {
                Span piece = s;
                piece.start = a;
                piece.end = b;
                pieces.push_back(piece);
            }
            from = p + 1;
        }
    }
    spans.resize(first);
    spans.insert(spans.end(), pieces.begin(), pieces.end());
}

}  // namespace

void Model::set_caching(bool on) {
    caching_ = on;
    if (!on) cache_.clear();
}

// A text cut into the windows the model reads: its tokens, the ids each window is fed (without the
// [CLS] and [SEP] around them) one window after another, and the pieces of the text each window reads.
struct Model::Windows {
    struct Piece {
        std::size_t window;  // the window that reads it
        std::size_t at;      // where its first token stands among the window's ids
        std::size_t first;   // its tokens [first, last)
        std::size_t last;
    };
    std::vector<Tok> tokens;
    std::vector<std::int64_t> ids;
    std::vector<std::pair<std::size_t, std::size_t>> cuts;  // each window's ids [begin, end)
    std::vector<Piece> pieces;                              // in the order of the text, so also of the windows

    std::span<const std::int64_t> ids_of(std::size_t k) const {
        return {ids.data() + cuts[k].first, cuts[k].second - cuts[k].first};
    }
};

Model::Windows Model::windows_of(const CharText& text) const {
    Windows w;
    w.tokens = tokenizer_.tokenize(text);
    std::vector<std::int64_t> token_ids;
    token_ids.reserve(w.tokens.size());
    for (const Tok& t : w.tokens) token_ids.push_back(t.id);
    const auto parts = stretches(text, w.tokens);
    w.ids.reserve(token_ids.size() + 2 * parts.size());
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    if (packing_) {
        groups = packs(parts, token_ids);
    } else {
        for (std::size_t k = 0; k < parts.size(); ++k) groups.emplace_back(k, k + 1);
    }
    for (auto [from, to] : groups) {
        if (to - from == 1 && parts[from].second - parts[from].first > kWindowTokens) {
            // A long stretch: windows of its own that overlap.
            const auto [a, b] = parts[from];
            for (auto [s, e] : windows(b - a)) {
                const std::size_t begin = w.ids.size();
                w.ids.insert(w.ids.end(), token_ids.begin() + static_cast<std::ptrdiff_t>(a + s),
                             token_ids.begin() + static_cast<std::ptrdiff_t>(a + e));
                w.pieces.push_back({w.cuts.size(), 0, a + s, a + e});
                w.cuts.emplace_back(begin, w.ids.size());
            }
            continue;
        }
        // Short stretches side by side in one window, each read as if it had a window of its own.
        const std::size_t begin = w.ids.size();
        for (std::size_t k = from; k < to; ++k) {
            if (k > from) {
                w.ids.push_back(sep_id_);
                w.ids.insert(w.ids.end(), kPackGap, kPadId);
                w.ids.push_back(cls_id_);
            }
            const auto [a, b] = parts[k];
            w.pieces.push_back({w.cuts.size(), w.ids.size() - begin, a, b});
            w.ids.insert(w.ids.end(), token_ids.begin() + static_cast<std::ptrdiff_t>(a),
                         token_ids.begin() + static_cast<std::ptrdiff_t>(b));
        }
        w.cuts.emplace_back(begin, w.ids.size());
    }
    return w;
}

std::vector<std::pair<std::size_t, std::size_t>> Model::joined_runs(
    std::span<const std::span<const std::int64_t>> windows, std::span<const std::size_t> to_run) const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (!packing_) {
        for (std::size_t j = 0; j < to_run.size(); ++j) out.emplace_back(j, j + 1);
        return out;
    }
    // A run of at most kRunIds ids, and smaller when there are fewer windows than that for each worker:
    // every worker still gets a share.
    std::size_t total = 0;
    for (std::size_t k : to_run) total += windows[k].size() + kPackSeparator;
    const std::size_t budget = std::min(kRunIds, std::max(kWindowTokens, total / std::max(1u, workers_)));
    std::size_t used = 0;
    bool alone = true;  // the last run takes no more windows
    for (std::size_t j = 0; j < to_run.size(); ++j) {
        const std::size_t n = windows[to_run[j]].size() + kPackSeparator;
        // A short window runs alone: the runtime multiplies a run this short in other steps than a
        // longer one, and the window's scores would come out a little different among others.
        const bool short_window = windows[to_run[j]].size() < kJoinedFrom;
        if (!alone && !short_window && used + n <= budget) {
            out.back().second = j + 1;
            used += n;
            continue;
        }
        out.emplace_back(j, j + 1);
        used = n;
        alone = short_window;
    }
    return out;
}

Result<void> Model::predict_windows(std::vector<std::span<const std::int64_t>> windows,
                                    std::vector<std::vector<Prediction>>& predictions, const std::stop_token& stop) {
    predictions.assign(windows.size(), {});
    std::vector<std::size_t> to_run;
    // A window met again in the same batch (a repeated heading, a table's recurring cell) runs once
    // and its twins take the predictions: the model's answer depends on the token ids alone.
    std::vector<std::pair<std::size_t, std::size_t>> twins;  // (window, the earlier one it repeats)
    std::unordered_map<std::string_view, std::size_t> first_of;
    for (std::size_t k = 0; k < windows.size(); ++k) {
        auto cached = caching_ ? cache_.find(windows[k]) : std::nullopt;
        if (cached) {
            predictions[k] = std::move(*cached);
            continue;
        }
        if (caching_) {
            const std::string_view bytes(reinterpret_cast<const char*>(windows[k].data()),
                                         windows[k].size() * sizeof(std::int64_t));
            if (const auto [at, fresh] = first_of.try_emplace(bytes, k); !fresh) {
                twins.emplace_back(k, at->second);
                continue;
            }
        }
        to_run.push_back(k);
    }
    // The windows to run go through the model several at a time (see run_joined), the runs side by
    // side. The model runs only while the detection is still wanted.
    const auto runs = joined_runs(windows, to_run);
    auto ran = parallel::run_spread(runs.size(), workers_, "识别模型运行失败: ", [&](std::size_t i) -> Result<void> {
        if (stop.stop_requested()) return fail("识别已取消", Error::Code::Cancelled);
        const auto [from, to] = runs[i];
        std::vector<std::span<const std::int64_t>> joined;
        for (std::size_t j = from; j < to; ++j) joined.push_back(windows[to_run[j]]);
        auto got = run_joined(joined);
        if (!got) return std::unexpected(std::move(got.error()));
        for (std::size_t j = from; j < to; ++j) predictions[to_run[j]] = std::move((*got)[j - from]);
        runs_.fetch_add(to - from, std::memory_order_relaxed);
        return {};
    });
    for (auto [k, earlier] : twins) predictions[k] = predictions[earlier];
    // What ran before a stop or a failure is kept too: the detection that overtook this one reads it.
    if (caching_)
        for (std::size_t k : to_run)
            if (!predictions[k].empty()) cache_.insert(windows[k], predictions[k]);
    if (!ran) return std::unexpected(std::move(ran.error()));
    return {};
}

Result<void> Model::prefetch(std::span<const CharText> texts) { return prefetch_alone(texts, stop); }

Result<void> Model::prefetch_alone(std::span<const CharText> texts, std::stop_token stop) {
    if (!caching_) return {};
    std::vector<Windows> all;
    std::vector<std::span<const std::int64_t>> windows;
    all.reserve(texts.size());
    for (const CharText& text : texts) {
        all.push_back(windows_of(text));
        for (std::size_t k = 0; k < all.back().cuts.size(); ++k) windows.push_back(all.back().ids_of(k));
    }
    std::vector<std::vector<Prediction>> predictions;
    return predict_windows(std::move(windows), predictions, stop);
}

Result<std::vector<Span>> Model::detect(const CharText& text) { return detect_alone(text, threshold, stop, unsure); }

Result<std::vector<Span>> Model::detect_alone(const CharText& text, std::optional<float> threshold,
                                              std::stop_token stop, std::vector<Span>& unsure) {
    const Windows w = windows_of(text);
    const std::vector<Tok>& tokens = w.tokens;
    const auto& cuts = w.cuts;
    std::vector<Span> found;
    if (tokens.empty()) return found;

    // The windows' predictions, from the cache or the model (the windows side by side), a batch of
    // windows at a time: a long text never holds the predictions of all its windows at once. Each
    // piece of a window is decoded alone: no entity runs from one stretch into the next.
    std::vector<std::vector<Prediction>> predictions;
    std::vector<std::size_t> best, relabelled;
    for (const Windows::Piece& piece : w.pieces) {
        const std::size_t batch_at = piece.window % kWindowsAtOnce;
        if (batch_at == 0 && piece.at == 0) {
            std::vector<std::span<const std::int64_t>> windows;
            for (std::size_t j = piece.window; j < std::min(cuts.size(), piece.window + kWindowsAtOnce); ++j)
                windows.push_back(w.ids_of(j));
            if (auto ran = predict_windows(std::move(windows), predictions, stop); !ran)
                return std::unexpected(std::move(ran.error()));
        }
        const std::span<const Tok> window(tokens.data() + piece.first, piece.last - piece.first);
        const std::span<const Prediction> window_predictions =
            std::span<const Prediction>(predictions[batch_at]).subspan(piece.at, window.size());
        best.clear();
        for (const Prediction& p : window_predictions) best.push_back(p.best);
        const std::size_t found_before = found.size();
        decode(window, best, labels_, found);
        cut_at_line_breaks(text, found, found_before);

        if (threshold) {
            // Tokens labelled outside that still lean towards an entity by at least the threshold
            // take their best other label; a NaN score never qualifies.
            relabelled = best;
            bool changed = false;
            for (std::size_t j = 0; j < window_predictions.size(); ++j) {
                const Prediction& p = window_predictions[j];
                if (p.best == outside_ && p.score >= *threshold && p.best_other != p.best) {
                    relabelled[j] = p.best_other;
                    changed = true;
                }
            }
            if (changed) {
                const std::size_t unsure_before = unsure.size();
                decode(window, relabelled, labels_, unsure);
                cut_at_line_breaks(text, unsure, unsure_before);
            }
        }
    }
    return found;
}

Result<std::vector<Prediction>> Model::run_ort(std::span<const std::int64_t> token_ids) const {
    const std::span<const std::int64_t> one[1] = {token_ids};
    auto got = run_joined(one);
    if (!got) return std::unexpected(std::move(got.error()));
    return std::move(got->front());
}

Result<std::vector<std::vector<Prediction>>> Model::run_joined(
    std::span<const std::span<const std::int64_t>> windows) const {
    const ort::Runtime& rt = session_->rt();
    const ort::Api& api = rt.api();

    // Each window as [CLS] ids [SEP]; between two windows the gap of padding outside the attention
    // mask that also parts the stretches sharing a window, so each reads as it reads alone.
    std::vector<std::int64_t> input_ids;
    std::vector<std::size_t> first_row;  // where each window's first token stands in the run
    std::size_t total = 0;
    for (const auto& w : windows) total += w.size() + kPackSeparator;
    input_ids.reserve(total);
    for (std::size_t k = 0; k < windows.size(); ++k) {
        if (k > 0) input_ids.insert(input_ids.end(), kPackGap, kPadId);
        input_ids.push_back(cls_id_);
        first_row.push_back(input_ids.size());
        input_ids.insert(input_ids.end(), windows[k].begin(), windows[k].end());
        input_ids.push_back(sep_id_);
    }
    const std::size_t m = input_ids.size();
    // The gaps between stretches (and windows) that share the run are left out of what the model reads.
    std::vector<std::int64_t> attention_mask(m, 1);
    for (std::size_t i = 0; i < m; ++i)
        if (packing_ && input_ids[i] == kPadId) attention_mask[i] = 0;
    std::vector<std::int64_t> token_type_ids(m, 0);
    const std::int64_t shape[2] = {1, static_cast<std::int64_t>(m)};

    struct Values {
        const ort::Api& api;
        ort::OrtValue* v[4] = {nullptr, nullptr, nullptr, nullptr};
        ~Values() {
            for (auto* value : v)
                if (value) api.ReleaseValue(value);
        }
    } values{api};
    std::vector<std::int64_t>* inputs[3] = {&input_ids, &attention_mask, &token_type_ids};
    for (int i = 0; i < 3; ++i) {
        auto made = rt.check(api.CreateTensorWithDataAsOrtValue(session_->memory, inputs[i]->data(),
                                                                inputs[i]->size() * sizeof(std::int64_t), shape, 2,
                                                                ort::kTensorInt64, &values.v[i]));
        if (!made) return std::unexpected(made.error());
    }

    static const char* const kInputNames[3] = {"input_ids", "attention_mask", "token_type_ids"};
    static const char* const kOutputNames[1] = {"logits"};
    const ort::OrtValue* const in[3] = {values.v[0], values.v[1], values.v[2]};
    if (auto ran = rt.check(api.Run(session_->session, nullptr, kInputNames, in, 3, kOutputNames, 1, &values.v[3]));
        !ran)
        return std::unexpected(ran.error());

    // The output must be float logits of shape [1, rows >= m, labels >= 1].
    ort::OrtTensorTypeAndShapeInfo* info = nullptr;
    if (auto got = rt.check(api.GetTensorTypeAndShape(values.v[3], &info)); !got) return std::unexpected(got.error());
    struct InfoGuard {
        const ort::Api& api;
        ort::OrtTensorTypeAndShapeInfo* info;
        ~InfoGuard() { api.ReleaseTensorTypeAndShapeInfo(info); }
    } info_guard{api, info};
    int type = 0;
    std::size_t rank = 0;
    if (auto got = rt.check(api.GetTensorElementType(info, &type)); !got) return std::unexpected(got.error());
    if (auto got = rt.check(api.GetDimensionsCount(info, &rank)); !got) return std::unexpected(got.error());
    if (type != ort::kTensorFloat) return fail("模型输出 logits 不是 32 位浮点数");
    if (rank != 3) return fail("模型输出 logits 的维数是 " + std::to_string(rank) + "，应为 3");
    std::int64_t dims[3] = {0, 0, 0};
    if (auto got = rt.check(api.GetDimensions(info, dims, 3)); !got) return std::unexpected(got.error());
    if (dims[0] != 1 || dims[1] < static_cast<std::int64_t>(m) || dims[2] < 1)
        return fail("模型输出 logits 的形状 [" + std::to_string(dims[0]) + ", " + std::to_string(dims[1]) + ", " +
                    std::to_string(dims[2]) + "] 与输入的 " + std::to_string(m) + " 个位置不符");
    void* data = nullptr;
    if (auto got = rt.check(api.GetTensorMutableData(values.v[3], &data)); !got) return std::unexpected(got.error());

    const auto* logits = static_cast<const float*>(data);
    const auto labels = static_cast<std::size_t>(dims[2]);
    std::vector<std::vector<Prediction>> out(windows.size());
    for (std::size_t k = 0; k < windows.size(); ++k) {
        out[k].reserve(windows[k].size());
        for (std::size_t r = first_row[k]; r < first_row[k] + windows[k].size(); ++r)
            out[k].push_back(predict({logits + r * labels, labels}, outside_));
    }
    return out;
}

std::size_t PredictionCache::Hash::operator()(const std::vector<std::int64_t>& ids) const {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::int64_t id : ids) h = (h ^ static_cast<std::uint64_t>(id)) * 0x100000001b3ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

std::optional<std::vector<Prediction>> PredictionCache::find(std::span<const std::int64_t> ids) {
    const std::vector<std::int64_t> key(ids.begin(), ids.end());
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second.place);
    return it->second.predictions;
}

void PredictionCache::insert(std::span<const std::int64_t> ids, std::vector<Prediction> predictions) {
    if (ids.size() > capacity_) return;
    std::vector<std::int64_t> key(ids.begin(), ids.end());
    std::lock_guard lock(mutex_);
    if (entries_.contains(key)) return;
    while (tokens_ + ids.size() > capacity_ && !order_.empty()) {
        tokens_ -= order_.back().size();
        entries_.erase(order_.back());
        order_.pop_back();
    }
    order_.push_front(key);
    entries_.emplace(std::move(key), Entry{std::move(predictions), order_.begin()});
    tokens_ += ids.size();
}

void PredictionCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    order_.clear();
    tokens_ = 0;
}

std::size_t PredictionCache::tokens() const {
    std::lock_guard lock(mutex_);
    return tokens_;
}

}  // namespace quorl::ner
