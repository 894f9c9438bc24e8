// The model-backed named-entity recogniser: the tokeniser, the windows fed to the model, the
// per-token predictions, and the decoding of label sequences into spans.
//
// A model directory holds the ONNX model ("model.int8.onnx" or "model.onnx": three int64 inputs
// "input_ids", "attention_mask", "token_type_ids" of shape [1, n], one float output "logits" of
// shape [1, n, labels]), "vocab.txt" (one token per line, the line number is its id) and
// "labels.json" (a JSON array of label texts such as "B-ORG"; "O" is outside any entity).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/error.h"
#include "quorl/kinds.h"
#include "quorl/ner.h"

namespace quorl::ner {

// One token: its vocabulary id and the characters [start, end) it covers.
struct Tok {
    std::int64_t id = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Tok&) const = default;
};

// The id a special token gets when the vocabulary lacks it.
inline constexpr std::int64_t kMissingSpecialId = 100;

// The vocabulary and the rules that cut a text into its tokens.
class Tokenizer {
public:
    // Builds the vocabulary from the text of vocab.txt: line i (0-based) is token i; lines end at a
    // line feed with a carriage return before it dropped, a final line without one counts, and a
    // token on several lines keeps its last line's number.
    explicit Tokenizer(std::string_view vocab_text);

    // The id of a token text, or nothing.
    std::optional<std::int64_t> find(const std::string& token) const;
    // The id of a special token, or 100.
    std::int64_t special(const std::string& token) const { return find(token).value_or(kMissingSpecialId); }
    std::int64_t unk_id() const { return unk_id_; }

    // White space yields nothing; a run of ASCII letters and digits is lower-cased and split into the
    // longest word pieces the vocabulary has ("##" before every piece but the first), the rest of a
    // run without a piece being one [UNK]; every other character is one token, looked up lower-cased.
    std::vector<Tok> tokenize(const CharText& text) const;

private:
    void split_run(const CharText& text, std::size_t start, std::size_t end, std::vector<Tok>& out) const;

    std::unordered_map<std::string, std::int64_t> vocab_;
    std::size_t longest_ = 0;  // bytes of the longest token text: no longer piece is looked up
    std::int64_t unk_id_ = kMissingSpecialId;
};

// Windows of at most 254 tokens, each but the first starting 16 tokens before the end of the one
// before it: [0, 254), [238, 492), [476, 730), ... for n tokens.
inline constexpr std::size_t kWindowTokens = 254;
inline constexpr std::size_t kWindowOverlap = 16;
std::vector<std::pair<std::size_t, std::size_t>> windows(std::size_t n);

// The stretches of a text's tokens that the model reads apart, each cut into windows of its own: a
// new stretch starts after a line that ends a sentence (its last char 。！？；…, their ASCII forms, or
// a closing quote) and after an empty line. The model learned from single sentences; the sentence
// before or after, read as neighbours, only misleads it at the edges of names.
std::vector<std::pair<std::size_t, std::size_t>> stretches(const CharText& text, std::span<const Tok> tokens);

// The ids that stand between two stretches read in one window: [SEP], kPackGap times [PAD] (id 0,
// the id the model's graph pads a window's ends with) outside the attention mask, and [CLS]. The
// model zeroes the masked places in front of each of its convolutions, as the padding at a window's
// ends is zero, and its convolutions reach at most 4 places, so none reaches across the gap; the word
// lexicon reads the ids up to 7 places on, which past a stretch's [SEP] are the padding's ids, as at a
// window's end. So each stretch gives what it gives in a window of its own (shipped model: see
// tools/ner/mask_layers.py). Only a model whose vocabulary has [PAD] as id 0 packs; with any other,
// each stretch has windows of its own.
inline constexpr std::int64_t kPadId = 0;
inline constexpr std::size_t kPackGap = 6;
inline constexpr std::size_t kPackSeparator = 2 + kPackGap;

// The stretches (token ranges, in order) that share a window, as ranges [first, last) of `parts`:
// short stretches one after another go into one window while their ids and the separators between
// them fit in kWindowTokens (one model run has a fixed cost, large beside a short paragraph or cell);
// a stretch longer than that is alone, cut by windows(). About one stretch in 16, chosen by its
// ids, always begins a window, so the windows after an edit are again those before it.
std::vector<std::pair<std::size_t, std::size_t>> packs(std::span<const std::pair<std::size_t, std::size_t>> parts,
                                                       std::span<const std::int64_t> ids);

// What the model says about one token.
struct Prediction {
    std::size_t best = 0;  // the label with the largest logit (IEEE total order; later index on a tie)
    std::size_t best_other =
        0;            // the same over every label but the outside label (the outside label when it is the only one)
    float score = 0;  // 1 - the probability of the outside label
    bool operator==(const Prediction&) const = default;
};

// The prediction of one row of logits, `outside` being the outside label's index.
Prediction predict(std::span<const float> row, std::size_t outside);

// The index of the first label that is exactly "O", else 0.
std::size_t outside_label(const std::vector<std::string>& labels);

// The kind an entity type stands for ("PERSON", "name"; "LOC", "GPE", "FAC", "address"; "ORG",
// "company", "government", "organization"), or nothing for any other type.
std::optional<Kind> entity_kind(std::string_view type);

// Appends the spans that the label sequence spells over the tokens (B/I/E/S prefixes; an id past
// the labels reads as "O"; types outside the table give no span), source Ner.
void decode(std::span<const Tok> tokens, std::span<const std::size_t> label_ids, const std::vector<std::string>& labels,
            std::vector<Span>& out);

// The predictions of windows already run, by the windows' token ids: the model's answer depends on
// nothing else, so a window met again (the unchanged paragraphs of a text being edited, the same
// stretch in the second pass) takes them from here instead of running the model. The least recently
// used windows go first once the windows held exceed `capacity` tokens. Safe to share between threads.
class PredictionCache {
public:
    explicit PredictionCache(std::size_t capacity) : capacity_(capacity) {}

    // The predictions of a window, or nothing.
    std::optional<std::vector<Prediction>> find(std::span<const std::int64_t> ids);
    void insert(std::span<const std::int64_t> ids, std::vector<Prediction> predictions);
    void clear();
    // Tokens held (the sum of the windows' lengths).
    std::size_t tokens() const;

private:
    struct Hash {
        std::size_t operator()(const std::vector<std::int64_t>& ids) const;
    };
    using Order = std::list<std::vector<std::int64_t>>;  // most recently used first
    struct Entry {
        std::vector<Prediction> predictions;
        Order::iterator place;
    };
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::size_t tokens_ = 0;
    Order order_;
    std::unordered_map<std::vector<std::int64_t>, Entry, Hash> entries_;
};

// The recogniser over a loaded model.
class Model : public Ner {
public:
    // Loads the directory (see Ner::load for the order and the errors).
    static Result<std::unique_ptr<Model>> load(const std::string& dir, bool int8);
    ~Model() override;

    // The windows of the text whose predictions are not cached run at once, one per worker (each run
    // on one thread of its own); the spans come out as if the windows had run one after another.
    Result<std::vector<Span>> detect(const CharText& text) override;
    // Runs the windows of all the texts that the cache lacks, side by side, and caches them.
    Result<void> prefetch(std::span<const CharText> texts) override;
    // Any number of these at once: the session, the cache and the counters are safe to share.
    bool concurrent() const override { return true; }
    Result<std::vector<Span>> detect_alone(const CharText& text, std::optional<float> threshold, std::stop_token stop,
                                           std::vector<Span>& unsure) override;
    Result<void> prefetch_alone(std::span<const CharText> texts, std::stop_token stop) override;

    // One window through the model: [CLS], the token ids, [SEP] in; one prediction per token out
    // (the rows of [CLS] and [SEP] skipped). Several may run at once.
    Result<std::vector<Prediction>> run_ort(std::span<const std::int64_t> token_ids) const;
    // Several windows through the model in one run, one after another with the gap of kPackGap [PAD]
    // outside the attention mask between them (as between the stretches sharing a window): each
    // window's predictions are those run_ort gives it alone. A model whose id 0 is not [PAD] runs
    // the windows of predict_windows one by one instead.
    Result<std::vector<std::vector<Prediction>>> run_joined(
        std::span<const std::span<const std::int64_t>> windows) const;

    // How many windows run at once (at least 1); by default one per available core, at most 8.
    void set_workers(unsigned workers) { workers_ = workers == 0 ? 1 : workers; }
    // Switches the cache of window predictions off (and empties it) or on again.
    void set_caching(bool on);
    const PredictionCache& cache() const { return cache_; }
    // Windows run through the model since loading (those from the cache and repeats not counted).
    std::size_t runs() const { return runs_.load(std::memory_order_relaxed); }

    const Tokenizer& tokenizer() const { return tokenizer_; }
    const std::vector<std::string>& labels() const { return labels_; }
    std::int64_t cls_id() const { return cls_id_; }
    std::int64_t sep_id() const { return sep_id_; }

private:
    struct Session;
    struct Windows;
    Windows windows_of(const CharText& text) const;
    // The windows to_run (indexes into `windows`) cut into runs of the model, as ranges of to_run.
    std::vector<std::pair<std::size_t, std::size_t>> joined_runs(std::span<const std::span<const std::int64_t>> windows,
                                                                 std::span<const std::size_t> to_run) const;
    // The predictions of each window: the cached ones, and those the model gives, run side by side.
    Result<void> predict_windows(std::vector<std::span<const std::int64_t>> windows,
                                 std::vector<std::vector<Prediction>>& predictions, const std::stop_token& stop);
    Model(std::unique_ptr<Session> session, Tokenizer tokenizer, std::vector<std::string> labels);

    std::unique_ptr<Session> session_;
    Tokenizer tokenizer_;
    std::vector<std::string> labels_;
    std::size_t outside_ = 0;
    std::int64_t cls_id_ = kMissingSpecialId;
    std::int64_t sep_id_ = kMissingSpecialId;
    bool packing_ = false;  // the vocabulary's id 0 is [PAD]: stretches may share a window
    unsigned workers_ = 1;
    bool caching_ = true;
    PredictionCache cache_;
    std::atomic<std::size_t> runs_{0};
};

}  // namespace quorl::ner
