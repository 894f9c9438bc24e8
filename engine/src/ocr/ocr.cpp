// Loading the OCR models: the two inference sessions and the recognition classes.
#include <algorithm>
#include <filesystem>

#include "ocr_internal.h"
#include "quorl/utf8.h"
#include "util/parallel.h"

namespace quorl::ocr {

namespace {

// Releases what a scope made unless it was handed on.
template <class T>
struct Released {
    // The destructor calls release only when p is non-null, so a guard around a call that produced
    // nothing does no harm; setting p to null hands the object on instead.
    const ort::Api& api;
    T* p = nullptr;
    void (*release)(T*);
    ~Released() {
        if (p) release(p);
    }
};

}  // namespace

// The worker count from parallel::workers_for, narrowed to int for the thread parameter that
// open_session passes to Session::open.
int threads_for(unsigned available) { return static_cast<int>(parallel::workers_for(available)); }

namespace {

// A session whose runs each use `threads` threads, of which up to `runs_at_once` may be in flight.
Result<std::shared_ptr<Session>> open_session(const std::string& path, int threads, unsigned runs_at_once) {
    auto made = std::make_shared<Session>();
    // Pages and lines come in ever new shapes, and the machine is often busy with other work
    // while a document is read: no spinning pool threads and no per-shape memory plans (see
    // SessionTuning). Neither changes what the models compute.
    if (auto opened = made->open(path, threads, ort::SessionTuning{.spinning = false, .memory_pattern = false},
                                 "加载文字识别模型失败: ");
        !opened)
        return std::unexpected(std::move(opened.error()));
    const ort::Runtime& rt = made->rt();
    const ort::Api& api = rt.api();
    // Output 0 is read whatever its name (the models name it after their last node).
    ort::OrtAllocator* allocator = nullptr;
    // SessionGetOutputName allocates the name with this allocator, so the same allocator must free
    // it below, after its copy into made->output.
    if (auto got = rt.check(api.GetAllocatorWithDefaultOptions(&allocator)); !got) return std::unexpected(got.error());
    char* name = nullptr;
    if (auto got = rt.check(api.SessionGetOutputName(made->session, 0, allocator, &name)); !got)
        return std::unexpected(got.error());
    made->output = name;
    rt.take_message(api.AllocatorFree(allocator, name));
    // Recorded here only; callers read it to decide how many runs to start at once.
    made->runs_at_once = runs_at_once;
    return made;
}

}  // namespace

// The page detector: one run at a time, spread over all the workers inside the run.
Result<std::shared_ptr<Session>> session(const std::string& path) {
    return open_session(path, threads_for(parallel::available_cores()), 1);
}

// The line recogniser: the same worker count turned around, with one thread per run and that many
// runs in flight, so lines are read side by side instead.
Result<std::shared_ptr<Session>> line_session(const std::string& path) {
    return open_session(path, 1, static_cast<unsigned>(threads_for(parallel::available_cores())));
}

// input is taken by non-const reference because CreateTensorWithDataAsOrtValue wraps its buffer in
// place rather than copying it, so the vector must not be resized or freed until Run returns.
Result<Output> Session::run(std::vector<float>& input, const std::array<std::int64_t, 4>& shape) const {
    const ort::Api& api = rt().api();
    ort::OrtValue* in = nullptr;
    if (auto made = rt().check(api.CreateTensorWithDataAsOrtValue(memory, input.data(), input.size() * sizeof(float),
                                                                  shape.data(), shape.size(), ort::kTensorFloat, &in));
        !made)
        return std::unexpected(made.error());
    // Releases the input tensor on every return path below, error or not.
    Released<ort::OrtValue> in_guard{api, in, api.ReleaseValue};

    static const char* const kInput[1] = {"x"};
    ort::OrtValue* out = nullptr;
    const char* const outputs[1] = {output.c_str()};
    const ort::OrtValue* const inputs[1] = {in};
    if (auto ran = rt().check(api.Run(session, nullptr, kInput, inputs, 1, outputs, 1, &out)); !ran)
        return std::unexpected(ran.error());
    Output result;
    // out is owned by result before any later check, so an early failure return still releases the
    // output value.
    result.held = std::unique_ptr<ort::OrtValue, ValueRelease>(out, ValueRelease{&api});

    ort::OrtTensorTypeAndShapeInfo* info = nullptr;
    if (auto got = rt().check(api.GetTensorTypeAndShape(out, &info)); !got) return std::unexpected(got.error());
    Released<ort::OrtTensorTypeAndShapeInfo> info_guard{api, info, api.ReleaseTensorTypeAndShapeInfo};
    int type = 0;
    std::size_t rank = 0;
    if (auto got = rt().check(api.GetTensorElementType(info, &type)); !got) return std::unexpected(got.error());
    if (type != ort::kTensorFloat) return fail("文字识别模型的输出不是 32 位浮点数");
    if (auto got = rt().check(api.GetDimensionsCount(info, &rank)); !got) return std::unexpected(got.error());
    result.dims.resize(rank);
    if (auto got = rt().check(api.GetDimensions(info, result.dims.data(), rank)); !got)
        return std::unexpected(got.error());
    // The element count is the product of the dimensions (a scalar of rank 0 gives 1; dims [1, 40,
    // 6625] give 265000), and a negative dimension is rejected before it could wrap the unsigned
    // product.
    std::size_t count = 1;
    for (std::int64_t d : result.dims) {
        if (d < 0) return fail("文字识别模型的输出形状无效");
        count *= static_cast<std::size_t>(d);
    }
    void* data = nullptr;
    if (auto got = rt().check(api.GetTensorMutableData(out, &data)); !got) return std::unexpected(got.error());
    // A view into the runtime's buffer, valid only while result.held lives; moving result keeps
    // the pair together.
    result.values = std::span<const float>(static_cast<const float*>(data), count);
    return result;
}

// One entry per line of metadata, with "\r" cut from lines that end in "\r\n", between an empty
// entry at index 0 and a final " ". For "a\r\nb" this gives {"", "a", "b", " "}. A trailing
// newline adds no empty entry, and empty metadata gives {"", " "}.
std::vector<std::string> charset_of(const std::string& metadata) {
    std::vector<std::string> out{""};
    std::size_t at = 0;
    while (at < metadata.size()) {
        std::size_t end = metadata.find('\n', at);
        const bool last = end == std::string::npos;
        if (last) end = metadata.size();
        std::size_t stop = end;
        if (!last && stop > at && metadata[stop - 1] == '\r') --stop;
        out.push_back(metadata.substr(at, stop - at));
        at = last ? end : end + 1;
    }
    out.push_back(" ");
    return out;
}

Ocr::Ocr(std::shared_ptr<Session> det, std::shared_ptr<Session> rec, std::vector<std::string> charset)
    : det_(std::move(det)), rec_(std::move(rec)), charset_(std::move(charset)) {}

Result<Ocr> Ocr::load(const std::string& dir) {
    const std::filesystem::path folder(dir);
    auto det = session(utf8::sanitize((folder / "ch_PP-OCRv4_det_infer.onnx").string()));
    if (!det) return std::unexpected(std::move(det.error()));
    auto rec = line_session(utf8::sanitize((folder / "rec_logits.onnx").string()));
    if (!rec) return std::unexpected(std::move(rec.error()));

    const ort::Runtime& rt = (*rec)->rt();
    const ort::Api& api = rt.api();
    ort::OrtModelMetadata* meta = nullptr;
    if (auto got = rt.check(api.SessionGetModelMetadata((*rec)->session, &meta)); !got)
        return std::unexpected(got.error());
    Released<ort::OrtModelMetadata> meta_guard{api, meta, api.ReleaseModelMetadata};
    ort::OrtAllocator* allocator = nullptr;
    if (auto got = rt.check(api.GetAllocatorWithDefaultOptions(&allocator)); !got) return std::unexpected(got.error());
    char* value = nullptr;
    if (auto got = rt.check(api.ModelMetadataLookupCustomMetadataMap(meta, allocator, "character", &value)); !got)
        return std::unexpected(got.error());
    // A missing "character" entry and a value that is not valid UTF-8 fail with the same message.
    if (!value) return fail("识别模型里没有字表");
    std::string text(value);
    // text already holds its own copy, so the runtime's string can be freed before validation.
    rt.take_message(api.AllocatorFree(allocator, value));
    if (!utf8::is_valid(text)) return fail("识别模型里没有字表");
    return Ocr(std::move(*det), std::move(*rec), charset_of(text));
}

}  // namespace quorl::ocr
