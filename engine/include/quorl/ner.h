// The named-entity recogniser as the pipeline sees it.
//
// A loaded recogniser finds Person, Address and Org hits (source Ner). When `threshold` is set,
// every detect call also appends its uncertain hits to `unsure`; the pipeline sets the threshold and
// empties `unsure` around its calls, and hands it the stop token of the detection. The model-backed
// recogniser (Ner::load) and test fakes derive from Ner.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/error.h"
#include "quorl/kinds.h"

namespace quorl::ner {

class Ner {
public:
    virtual ~Ner() = default;

    // Loads the recogniser of a model directory: "model.int8.onnx" (int8) or "model.onnx", then
    // "vocab.txt" and "labels.json", in that order; the first failure ends the load. The errors: the
    // runtime's text for the environment and the session options; "加载模型失败: <model path>" with
    // the runtime's text as its cause for the model; the system's message alone for a text file that
    // cannot be read; the JSON reader's message for labels that are not an array of strings.
    static Result<std::unique_ptr<Ner>> load(const std::string& dir, bool int8);

    std::optional<float> threshold;
    std::vector<Span> unsure;
    // Looked at before each model run: once stop is requested, detect ends with an error of code
    // Cancelled (the detection it serves was overtaken).
    std::stop_token stop;

    // Hits in character positions of `text`, or the error of a failed model run.
    virtual Result<std::vector<Span>> detect(const CharText& text) = 0;
    // Readies the recogniser for detect calls on each of the texts, which it may then answer sooner
    // (all their model runs go at once); nothing else changes. The error of a failed model run.
    virtual Result<void> prefetch(std::span<const CharText> texts) {
        (void)texts;
        return {};
    }

    // Detection and prefetch that read and write none of the fields above: the threshold and the stop
    // token come as arguments and the uncertain hits are appended to `unsure_out`. A recogniser whose
    // concurrent() is true takes any number of these at once, from any threads; the others answer
    // them with an error, and their callers take turns with detect instead.
    virtual bool concurrent() const { return false; }
    virtual Result<std::vector<Span>> detect_alone(const CharText& text, std::optional<float> threshold,
                                                   std::stop_token stop, std::vector<Span>& unsure_out) {
        (void)text, (void)threshold, (void)stop, (void)unsure_out;
        return fail("这个识别器不能同时识别多段文字");
    }
    virtual Result<void> prefetch_alone(std::span<const CharText> texts, std::stop_token stop) {
        (void)texts, (void)stop;
        return fail("这个识别器不能同时识别多段文字");
    }
};

}  // namespace quorl::ner
