// ONNX Runtime, opened at run time, and the one process-wide inference environment.
//
// The runtime ships no header here, so the few parts of its C API that we call are declared below,
// from the public API documentation. Its entry point OrtGetApiBase hands out a table of function
// pointers (the OrtApi struct) whose order is fixed forever: a function keeps its slot in every later
// version, new ones are only appended. We read each function we need from its slot number; the slot
// numbers are proven against the real library by tests (engine/tests/util/ort_api_test.cpp), and the
// table is only asked for at the API version that holds every slot we read, so an older runtime is
// refused with a message instead of being called through a slot it does not have.
//
// Every function is declared with the exact parameter types of the documentation; enum parameters
// are passed as int, which is their C representation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "quorl/error.h"

namespace quorl::ort {

// Opaque runtime objects.
struct OrtStatus;
struct OrtEnv;
struct OrtSessionOptions;
struct OrtSession;
struct OrtRunOptions;
struct OrtMemoryInfo;
struct OrtValue;
struct OrtTensorTypeAndShapeInfo;
struct OrtModelMetadata;
struct OrtAllocator;

// The API version whose table holds every slot we read (SessionOptionsSetEpSelectionPolicy came in
// with version 22, ONNX Runtime 1.22).
inline constexpr std::uint32_t kApiVersion = 22;

// Values of the runtime's enumerations that we pass or compare.
inline constexpr int kLoggingVerbose = 0;         // OrtLoggingLevel ORT_LOGGING_LEVEL_VERBOSE
inline constexpr int kLoggingWarning = 2;         // OrtLoggingLevel ORT_LOGGING_LEVEL_WARNING
inline constexpr int kErrorNoSuchFile = 3;        // OrtErrorCode ORT_NO_SUCHFILE
inline constexpr int kTensorFloat = 1;            // ONNXTensorElementDataType FLOAT
inline constexpr int kTensorInt64 = 7;            // ONNXTensorElementDataType INT64
inline constexpr int kArenaAllocator = 1;         // OrtAllocatorType OrtArenaAllocator
inline constexpr int kMemTypeDefault = 0;         // OrtMemType OrtMemTypeDefault
inline constexpr int kDevicePolicyPreferCpu = 1;  // OrtExecutionProviderDevicePolicy PREFER_CPU

// How a session uses the machine besides its thread count; the defaults are the runtime's own.
struct SessionTuning {
    // Idle pool threads spin between operators waiting for work. That saves a wake-up on an idle
    // machine, but when other programs keep the cores busy the spinning threads take time from the
    // threads that do the work, and a run gets several times slower.
    bool spinning = true;
    // The runtime plans one memory block per input shape, on the second run of that shape. With
    // shapes that change from page to page and line batch to line batch the plans are rarely reused,
    // and each one holds a block as large as the whole run's working memory on top of the arena.
    bool memory_pattern = true;
    // Weights stored as int8 with a DequantizeLinear in front of their operator are turned into floats
    // once, when the session is built, instead of on every run (session.disable_quant_qdq: the
    // runtime then folds those constant nodes like any other; it has no int8 kernel to fuse them into
    // when the activations are floats). The floats are the ones every run computed before.
    bool fold_weights = false;
    // The runtime's own memory arena keeps freed blocks for later runs behind one lock, which runs on
    // several threads at once then queue for at every operator. Without it each block comes from the
    // system's allocator (with its per-thread arenas).
    bool arena = true;
};

// The slot of each function in the OrtApi table (0-based, in pointer-sized steps).
namespace slot {
inline constexpr std::size_t CreateStatus = 0;
inline constexpr std::size_t GetErrorCode = 1;
inline constexpr std::size_t GetErrorMessage = 2;
inline constexpr std::size_t CreateEnv = 3;
// Used by the tests only: an environment whose log comes to a callback.
inline constexpr std::size_t CreateEnvWithCustomLogger = 4;
inline constexpr std::size_t CreateSession = 7;
inline constexpr std::size_t Run = 9;
inline constexpr std::size_t CreateSessionOptions = 10;
inline constexpr std::size_t DisableMemPattern = 17;
inline constexpr std::size_t DisableCpuMemArena = 19;
inline constexpr std::size_t SessionGetOutputName = 37;
inline constexpr std::size_t SetIntraOpNumThreads = 24;
inline constexpr std::size_t CreateTensorWithDataAsOrtValue = 49;
inline constexpr std::size_t GetTensorMutableData = 51;
inline constexpr std::size_t GetTensorElementType = 60;
inline constexpr std::size_t GetDimensionsCount = 61;
inline constexpr std::size_t GetDimensions = 62;
inline constexpr std::size_t GetTensorTypeAndShape = 65;
inline constexpr std::size_t CreateCpuMemoryInfo = 69;
inline constexpr std::size_t AllocatorFree = 76;
inline constexpr std::size_t GetAllocatorWithDefaultOptions = 78;
inline constexpr std::size_t ReleaseEnv = 92;
inline constexpr std::size_t ReleaseStatus = 93;
inline constexpr std::size_t ReleaseMemoryInfo = 94;
inline constexpr std::size_t ReleaseSession = 95;
inline constexpr std::size_t ReleaseValue = 96;
inline constexpr std::size_t ReleaseTensorTypeAndShapeInfo = 99;
inline constexpr std::size_t ReleaseSessionOptions = 100;
inline constexpr std::size_t SessionGetModelMetadata = 111;
inline constexpr std::size_t ModelMetadataLookupCustomMetadataMap = 116;
inline constexpr std::size_t ReleaseModelMetadata = 118;
inline constexpr std::size_t AddSessionConfigEntry = 130;
inline constexpr std::size_t GetSessionConfigEntry = 238;
inline constexpr std::size_t SessionOptionsSetEpSelectionPolicy = 305;
}  // namespace slot

// The functions we call, read from their slots.
struct Api {
    OrtStatus* (*CreateStatus)(int code, const char* msg);
    int (*GetErrorCode)(const OrtStatus* status);
    const char* (*GetErrorMessage)(const OrtStatus* status);
    OrtStatus* (*CreateEnv)(int log_severity_level, const char* logid, OrtEnv** out);
    OrtStatus* (*CreateSession)(const OrtEnv* env, const char* model_path, const OrtSessionOptions* options,
                                OrtSession** out);
    OrtStatus* (*Run)(OrtSession* session, const OrtRunOptions* run_options, const char* const* input_names,
                      const OrtValue* const* inputs, std::size_t input_len, const char* const* output_names,
                      std::size_t output_names_len, OrtValue** outputs);
    OrtStatus* (*CreateSessionOptions)(OrtSessionOptions** options);
    OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions* options, int intra_op_num_threads);
    OrtStatus* (*DisableMemPattern)(OrtSessionOptions* options);
    OrtStatus* (*DisableCpuMemArena)(OrtSessionOptions* options);
    OrtStatus* (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* p_data, std::size_t p_data_len,
                                                 const std::int64_t* shape, std::size_t shape_len, int type,
                                                 OrtValue** out);
    OrtStatus* (*GetTensorMutableData)(OrtValue* value, void** out);
    OrtStatus* (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info, int* out);
    OrtStatus* (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, std::size_t* out);
    OrtStatus* (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, std::int64_t* dim_values,
                                std::size_t dim_values_length);
    OrtStatus* (*GetTensorTypeAndShape)(const OrtValue* value, OrtTensorTypeAndShapeInfo** out);
    OrtStatus* (*CreateCpuMemoryInfo)(int type, int mem_type, OrtMemoryInfo** out);
    void (*ReleaseEnv)(OrtEnv* input);
    void (*ReleaseStatus)(OrtStatus* input);
    void (*ReleaseMemoryInfo)(OrtMemoryInfo* input);
    void (*ReleaseSession)(OrtSession* input);
    void (*ReleaseValue)(OrtValue* input);
    void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* input);
    void (*ReleaseSessionOptions)(OrtSessionOptions* input);
    OrtStatus* (*AddSessionConfigEntry)(OrtSessionOptions* options, const char* config_key, const char* config_value);
    OrtStatus* (*GetSessionConfigEntry)(const OrtSessionOptions* options, const char* config_key, char* config_value,
                                        std::size_t* size);
    OrtStatus* (*SessionOptionsSetEpSelectionPolicy)(OrtSessionOptions* options, int policy);
    OrtStatus* (*AllocatorFree)(OrtAllocator* allocator, void* p);
    // *value is freed with AllocatorFree on `allocator`.
    OrtStatus* (*SessionGetOutputName)(const OrtSession* session, std::size_t index, OrtAllocator* allocator,
                                       char** value);
    OrtStatus* (*GetAllocatorWithDefaultOptions)(OrtAllocator** out);
    OrtStatus* (*SessionGetModelMetadata)(const OrtSession* session, OrtModelMetadata** out);
    // *value is null when the key is absent; otherwise it is freed with AllocatorFree on `allocator`.
    OrtStatus* (*ModelMetadataLookupCustomMetadataMap)(const OrtModelMetadata* metadata, OrtAllocator* allocator,
                                                       const char* key, char** value);
    void (*ReleaseModelMetadata)(OrtModelMetadata* input);
};

// A loaded runtime library: its version text and the functions above. Copies share the library,
// which stays loaded while any copy (or anything made through it) lives.
class Runtime {
public:
    // Opens the library at `path` and reads the table at kApiVersion. A library that cannot be
    // opened, lacks OrtGetApiBase or is older than version 22 is an error with a message that says so.
    static Result<Runtime> open(const std::filesystem::path& path);

    const Api& api() const { return *api_; }
    const std::string& version() const { return version_; }
    // The table itself, for the tests that prove the slot numbers.
    const void* const* table() const { return table_; }

    // The message of a status (empty for success), releasing it.
    std::string take_message(OrtStatus* status) const;
    // Success, or the status's message as an error (the status is released either way).
    Result<void> check(OrtStatus* status) const;
    // A session of the model file at `path` in `env`, run on the CPU with `threads` intra-op threads
    // and the given tuning. The caller releases it (api().ReleaseSession).
    Result<OrtSession*> create_session(OrtEnv* env, const char* path, int threads,
                                       const SessionTuning& tuning = {}) const;

private:
    struct Library;
    std::shared_ptr<Library> library_;
    std::shared_ptr<const Api> api_;
    const void* const* table_ = nullptr;
    std::string version_;
};

// The library that ort_env and the model loaders use: the file named by ORT_DYLIB_PATH, or
// "libonnxruntime.so" on the library search path when the variable is unset or empty. Opened on the
// first call; a failure is not remembered, so a later call tries again.
Result<Runtime> runtime();

// The environment every inference session is made in, with the runtime it came from.
struct Env {
    Runtime runtime;
    OrtEnv* env = nullptr;
};

// An inference session of one model file, made in the process's environment (see ort_env), with the
// description of the CPU memory its runs' input tensors live in. Both are released with it; the
// environment, and with it the runtime library, stays loaded while it lives.
struct OpenSession {
    std::shared_ptr<const Env> env;
    OrtSession* session = nullptr;
    OrtMemoryInfo* memory = nullptr;

    OpenSession() = default;
    OpenSession(const OpenSession&) = delete;
    OpenSession& operator=(const OpenSession&) = delete;
    ~OpenSession();

    // Opens the model file at `path`, its runs on `threads` intra-op threads with the tuning. A session
    // the runtime cannot make is an error whose context is `failed` followed by the path.
    Result<void> open(const std::string& path, int threads, const SessionTuning& tuning, std::string_view failed);
    const Runtime& rt() const { return env->runtime; }
};

}  // namespace quorl::ort

namespace quorl {

// The process-wide environment: made on first demand with the default options under the name
// "default", then kept until the process ends (never released, so no session can outlive it). Every
// caller gets a handle of its own. A failure is not remembered (the next call tries again); its error
// is one message, the runtime's text (or ours when the library itself cannot be used).
Result<std::shared_ptr<const ort::Env>> ort_env();

}  // namespace quorl
