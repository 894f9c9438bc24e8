// The slot numbers of util/ort_api.h against the real ONNX Runtime library.
//
// Each probe calls functions read from their slots in a way whose result only the right function
// gives (a status that hands back its code and text, a configuration entry read back, a tensor that
// reports the shape and the buffer it was made with, a session that runs a model). Every probe runs
// in a child process: a wrong slot makes the child fail or crash, which fails the test here instead
// of corrupting this process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ort_test_support.h"
#include "util/ort_api.h"

namespace {

using namespace quorl;
using namespace quorl::ort;

// Runs in the child: exits 0 when `probe` answers an empty string, else prints what went wrong.
[[noreturn]] void run_probe(const std::function<std::string(const Runtime&)>& probe) {
    // The library is opened inside the child too, so a load failure also ends it with a nonzero
    // code: 2 for a load failure, 1 for a probe's own mismatch, and only 0 passes.
    auto rt = Runtime::open(QUORL_ORT_LIBRARY);
    if (!rt) {
        std::fprintf(stderr, "probe failed: %s\n", rt.error().full().c_str());
        std::_Exit(2);
    }
    const std::string problem = probe(*rt);
    if (!problem.empty()) std::fprintf(stderr, "probe failed: %s\n", problem.c_str());
    // std::_Exit runs no atexit handlers and does no stream cleanup, so stderr is flushed first to
    // keep the message in the death-test output.
    std::fflush(stderr);
    std::_Exit(problem.empty() ? 0 : 1);
}

// A null status means the call succeeded and gives an empty string, which every probe treats as go
// on. Any other status becomes its message from take_message, prefixed with "status: ".
std::string status_text(const Runtime& rt, OrtStatus* status) {
    return status ? "status: " + rt.take_message(status) : std::string();
}

// slots names the functions a probe exercises and is printed when its child does not exit with 0.
struct Probe {
    const char* slots;
    std::function<std::string(const Runtime&)> run;
};

// Each probe returns an empty string on success, or a short note on the first thing that came back
// wrong; it runs only inside run_probe's child.
std::vector<Probe> probes() {
    return {
        {"CreateStatus, GetErrorCode, GetErrorMessage, ReleaseStatus",
         [](const Runtime& rt) -> std::string {
             const Api& api = rt.api();
             // A distinctive code and text that only the true GetErrorCode and GetErrorMessage can
             // hand back.
             OrtStatus* s = api.CreateStatus(kErrorNoSuchFile, "slot probe 0-1-2-93");
             if (!s) return "no status";
             const int code = api.GetErrorCode(s);
             // The message is copied into a std::string before ReleaseStatus, so the comparison
             // below reads no released memory.
             const std::string text = api.GetErrorMessage(s);
             api.ReleaseStatus(s);
             if (code != kErrorNoSuchFile) return "code " + std::to_string(code);
             if (text != "slot probe 0-1-2-93") return "message " + text;
             return {};
         }},
        {"CreateEnv, ReleaseEnv",
         [](const Runtime& rt) -> std::string {
             OrtEnv* env = nullptr;
             if (auto e = status_text(rt, rt.api().CreateEnv(kLoggingWarning, "default", &env)); !e.empty()) return e;
             if (!env) return "no environment";
             rt.api().ReleaseEnv(env);
             return {};
         }},
        {"CreateEnvWithCustomLogger, CreateSessionOptions, AddSessionConfigEntry, GetSessionConfigEntry, "
         "SetIntraOpNumThreads, DisableMemPattern, DisableCpuMemArena, SessionOptionsSetEpSelectionPolicy, "
         "CreateSession, "
         "ReleaseSessionOptions",
         [](const Runtime& rt) -> std::string {
             const Api& api = rt.api();
             OrtSessionOptions* o = nullptr;
             if (auto e = status_text(rt, api.CreateSessionOptions(&o)); !e.empty()) return e;
             if (auto e = status_text(rt, api.AddSessionConfigEntry(o, "quorl.probe", "slot-130")); !e.empty())
                 return e;
             // size goes in as the buffer's capacity and comes back as the stored length; 9 is the
             // 8 characters of "slot-130" plus the terminating null.
             char value[32] = {};
             std::size_t size = sizeof value;
             if (auto e = status_text(rt, api.GetSessionConfigEntry(o, "quorl.probe", value, &size)); !e.empty())
                 return e;
             if (std::string(value) != "slot-130" || size != 9) return std::string("read back ") + value;
             // The setters answer nothing to read back; the runtime's verbose log of the session shows them.
             if (auto e = status_text(rt, api.SetIntraOpNumThreads(o, 3)); !e.empty()) return e;
             if (auto e = status_text(rt, api.DisableMemPattern(o)); !e.empty()) return e;
             if (auto e = status_text(rt, api.DisableCpuMemArena(o)); !e.empty()) return e;
             if (auto e = status_text(rt, api.SessionOptionsSetEpSelectionPolicy(o, kDevicePolicyPreferCpu));
                 !e.empty())
                 return e;
             OrtEnv* env = nullptr;
             // Creating a session under this logged environment is what makes the options appear
             // in the text that runtime_log returns, which is checked below.
             if (auto e = ort_testing::make_logged_env(rt, &env); !e.empty()) return e;
             OrtSession* session = nullptr;
             const std::string model = ort_testing::ner_model_dir("table") + "/model.int8.onnx";
             if (auto e = status_text(rt, api.CreateSession(env, model.c_str(), o, &session)); !e.empty()) return e;
             api.ReleaseSession(session);
             api.ReleaseSessionOptions(o);
             api.ReleaseEnv(env);
             const std::string& log = ort_testing::runtime_log();
             // Each string is how the log prints one setting made above, for example the thread
             // count 3 as thread_pool_size: 3 and the config entry as quorl.probe: slot-130.
             for (const char* shown :
                  {"intra_op_param:OrtThreadPoolParams { thread_pool_size: 3 ", "enable_mem_pattern:0",
                   "enable_cpu_mem_arena:0", "ep_selection_policy:1", "quorl.probe: slot-130"})
                 if (log.find(shown) == std::string::npos) return std::string("the log lacks ") + shown;
             return {};
         }},
        {"CreateCpuMemoryInfo, CreateTensorWithDataAsOrtValue, GetTensorTypeAndShape, GetTensorElementType, "
         "GetDimensionsCount, GetDimensions, GetTensorMutableData, ReleaseTensorTypeAndShapeInfo, ReleaseValue, "
         "ReleaseMemoryInfo",
         [](const Runtime& rt) -> std::string {
             const Api& api = rt.api();
             OrtMemoryInfo* mem = nullptr;
             if (auto e = status_text(rt, api.CreateCpuMemoryInfo(kArenaAllocator, kMemTypeDefault, &mem)); !e.empty())
                 return e;
             // Six int64 values in a 2 by 3 shape; sizeof data is 48 bytes, which is 6 elements of
             // 8 bytes.
             std::int64_t data[6] = {1, 2, 3, 4, 5, 6};
             const std::int64_t shape[2] = {2, 3};
             OrtValue* value = nullptr;
             if (auto e = status_text(
                     rt, api.CreateTensorWithDataAsOrtValue(mem, data, sizeof data, shape, 2, kTensorInt64, &value));
                 !e.empty())
                 return e;
             OrtTensorTypeAndShapeInfo* info = nullptr;
             if (auto e = status_text(rt, api.GetTensorTypeAndShape(value, &info)); !e.empty()) return e;
             // Sentinels the getters must overwrite: a slot that reports success without writing
             // leaves -1 or 0 and fails the checks below.
             int type = -1;
             std::size_t rank = 0;
             std::int64_t dims[2] = {0, 0};
             void* buffer = nullptr;
             if (auto e = status_text(rt, api.GetTensorElementType(info, &type)); !e.empty()) return e;
             if (auto e = status_text(rt, api.GetDimensionsCount(info, &rank)); !e.empty()) return e;
             if (auto e = status_text(rt, api.GetDimensions(info, dims, 2)); !e.empty()) return e;
             if (auto e = status_text(rt, api.GetTensorMutableData(value, &buffer)); !e.empty()) return e;
             // Released before the checks, which read only the local copies taken above.
             api.ReleaseTensorTypeAndShapeInfo(info);
             api.ReleaseValue(value);
             api.ReleaseMemoryInfo(mem);
             if (type != kTensorInt64) return "element type " + std::to_string(type);
             if (rank != 2 || dims[0] != 2 || dims[1] != 3) return "shape";
             // Equal pointers show that the tensor wraps data itself and does not hold a copy of
             // it.
             if (buffer != data) return "data pointer";
             return {};
         }},
        {"GetAllocatorWithDefaultOptions, SessionGetOutputName, SessionGetModelMetadata, "
         "ModelMetadataLookupCustomMetadataMap, AllocatorFree, ReleaseModelMetadata",
         [](const Runtime& rt) -> std::string {
             const Api& api = rt.api();
             OrtEnv* env = nullptr;
             OrtSessionOptions* o = nullptr;
             if (auto e = status_text(rt, api.CreateEnv(kLoggingWarning, "default", &env)); !e.empty()) return e;
             if (auto e = status_text(rt, api.CreateSessionOptions(&o)); !e.empty()) return e;
             OrtSession* session = nullptr;
             // A small OCR model whose first output name and character metadata the checks at the
             // end expect.
             const std::string model = std::string(QUORL_TEST_DATA) + "/ocr/tiny/rec_logits.onnx";
             if (auto e = status_text(rt, api.CreateSession(env, model.c_str(), o, &session)); !e.empty()) return e;
             OrtAllocator* allocator = nullptr;
             if (auto e = status_text(rt, api.GetAllocatorWithDefaultOptions(&allocator)); !e.empty()) return e;
             char* name = nullptr;
             if (auto e = status_text(rt, api.SessionGetOutputName(session, 0, allocator, &name)); !e.empty()) return e;
             // Copied before AllocatorFree releases the name; a null name becomes empty and fails
             // the output check.
             const std::string output = name ? name : "";
             if (auto e = status_text(rt, api.AllocatorFree(allocator, name)); !e.empty()) return e;
             OrtModelMetadata* meta = nullptr;
             if (auto e = status_text(rt, api.SessionGetModelMetadata(session, &meta)); !e.empty()) return e;
             char* value = nullptr;
             char* none = nullptr;
             if (auto e =
                     status_text(rt, api.ModelMetadataLookupCustomMetadataMap(meta, allocator, "character", &value));
                 !e.empty())
                 return e;
             // A lookup of a key the metadata lacks is expected to succeed with a null value,
             // which is checked at the end.
             if (auto e = status_text(rt, api.ModelMetadataLookupCustomMetadataMap(meta, allocator, "absent", &none));
                 !e.empty())
                 return e;
             const std::string charset = value ? value : "";
             api.AllocatorFree(allocator, value);
             api.ReleaseModelMetadata(meta);
             api.ReleaseSession(session);
             api.ReleaseSessionOptions(o);
             api.ReleaseEnv(env);
             // These checks run after every release above, so a mismatch here still ends the probe
             // with everything released.
             if (output != "logits3") return "output name " + output;
             if (charset != "甲\n乙\nab\n") return "charset " + charset;
             if (none) return "an absent key has a value";
             return {};
         }},
        {"CreateSession (a missing file), Run, ReleaseSession",
         [](const Runtime& rt) -> std::string {
             const Api& api = rt.api();
             OrtEnv* env = nullptr;
             OrtSessionOptions* o = nullptr;
             if (auto e = status_text(rt, api.CreateEnv(kLoggingWarning, "default", &env)); !e.empty()) return e;
             if (auto e = status_text(rt, api.CreateSessionOptions(&o)); !e.empty()) return e;
             OrtSession* session = nullptr;
             // The session pointer is reused after this call. The expected failure is a status
             // that carries kErrorNoSuchFile and has the path in its text.
             OrtStatus* missing = api.CreateSession(env, "/nonexistent/probe.onnx", o, &session);
             if (!missing) return "a missing model file loaded";
             const int code = api.GetErrorCode(missing);
             const std::string text = rt.take_message(missing);
             if (code != kErrorNoSuchFile || text.find("/nonexistent/probe.onnx") == std::string::npos)
                 return "missing file: " + std::to_string(code) + " " + text;

             const std::string model = ort_testing::ner_model_dir("table") + "/model.int8.onnx";
             if (auto e = status_text(rt, api.CreateSession(env, model.c_str(), o, &session)); !e.empty()) return e;
             OrtMemoryInfo* mem = nullptr;
             if (auto e = status_text(rt, api.CreateCpuMemoryInfo(kArenaAllocator, kMemTypeDefault, &mem)); !e.empty())
                 return e;
             // [CLS] 人 [SEP]: the 人 row of the table says S-PERSON (label 4).
             std::int64_t ids[3] = {2, 5, 3}, mask[3] = {1, 1, 1}, types[3] = {0, 0, 0};
             // One batch of three tokens; sizeof ids, 24 bytes, fits each of the three buffers
             // because all of them hold three int64 values.
             const std::int64_t shape[2] = {1, 3};
             OrtValue* in[3] = {};
             std::int64_t* bufs[3] = {ids, mask, types};
             for (int i = 0; i < 3; ++i)
                 if (auto e = status_text(rt, api.CreateTensorWithDataAsOrtValue(mem, bufs[i], sizeof ids, shape, 2,
                                                                                 kTensorInt64, &in[i]));
                     !e.empty())
                     return e;
             const char* in_names[3] = {"input_ids", "attention_mask", "token_type_ids"};
             const char* out_names[1] = {"logits"};
             OrtValue* out = nullptr;
             // No run options, three named inputs and one output, which the runtime allocates into
             // out.
             if (auto e = status_text(rt, api.Run(session, nullptr, in_names, in, 3, out_names, 1, &out)); !e.empty())
                 return e;
             void* data = nullptr;
             if (auto e = status_text(rt, api.GetTensorMutableData(out, &data)); !e.empty()) return e;
             // The output is float [1, 3, 10], so token 1 starts at 1 × 10 = 10. The loop picks
             // the largest of its 10 scores, and a tie keeps the lower label.
             const float* row = static_cast<const float*>(data) + 10;  // row 1 of [1, 3, 10]
             std::size_t best = 0;
             for (std::size_t j = 1; j < 10; ++j)
                 if (row[j] > row[best]) best = j;
             api.ReleaseValue(out);
             for (auto* v : in) api.ReleaseValue(v);
             api.ReleaseMemoryInfo(mem);
             api.ReleaseSession(session);
             api.ReleaseSessionOptions(o);
             api.ReleaseEnv(env);
             if (best != 4) return "best label " + std::to_string(best);
             return {};
         }},
    };
}

TEST(OrtApi, EverySlotWeReadHoldsTheFunctionWeDeclare) {
    // Fails fatally here, before any child is spawned, when the test runtime cannot be set up.
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    // The threadsafe style starts each death-test child by re-running the test binary instead of
    // forking this process as it is, so every probe begins in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the exit code is checked, and the empty pattern accepts any stderr. A crash or a
    // nonzero exit fails the test with the probe's slot list.
    for (const Probe& probe : probes())
        EXPECT_EXIT(run_probe(probe.run), ::testing::ExitedWithCode(0), "") << probe.slots;
}

TEST(OrtApi, TheFetchedLibraryIsThePinnedVersion) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto rt = Runtime::open(QUORL_ORT_LIBRARY);
    ASSERT_TRUE(rt) << rt.error().full();
    // The version the loaded library reports must equal QUORL_ORT_VERSION, so a different build of
    // the library fails here.
    EXPECT_EQ(rt->version(), QUORL_ORT_VERSION);
}

TEST(OrtApi, LibrariesThatCannotServeAreRefusedWithAMessage) {
    auto missing = Runtime::open("/nonexistent/libonnxruntime.so");
    ASSERT_FALSE(missing);
    // For a path that cannot be loaded, the message starts with the fixed Chinese prefix and names
    // the path.
    EXPECT_TRUE(missing.error().message().starts_with("无法加载 ONNX Runtime：")) << missing.error().full();
    EXPECT_NE(missing.error().message().find("/nonexistent/libonnxruntime.so"), std::string::npos);

    // A real shared library that is not ONNX Runtime: no OrtGetApiBase.
    auto other = Runtime::open("libm.so.6");
    // Loading libm itself succeeds; the refusal comes from the missing entry point, which the full
    // error chain names.
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().full().find("OrtGetApiBase"), std::string::npos) << other.error().full();
}

}  // namespace
