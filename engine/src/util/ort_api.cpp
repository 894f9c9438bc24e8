// Opening ONNX Runtime and the process-wide environment.
#include "util/ort_api.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "quorl/dylib.h"

namespace quorl::ort {

namespace {

// The two members of OrtApiBase, the struct OrtGetApiBase returns; its layout never changes.
struct ApiBase {
    const void* (*GetApi)(std::uint32_t version);
    const char* (*GetVersionString)();
};

// Casts the entry at `index` of the runtime's function table to the pointer type of `out`, so each
// call site takes its function type from the Api member it fills.
template <class Fn>
void read_slot(const void* const* table, std::size_t index, Fn*& out) {
    out = reinterpret_cast<Fn*>(const_cast<void*>(table[index]));
}

// Copies each function the engine calls from the raw table into one Api struct, once per open, so
// later code calls named members rather than indices.
Api read_api(const void* const* table) {
    Api a{};
    read_slot(table, slot::CreateStatus, a.CreateStatus);
    read_slot(table, slot::GetErrorCode, a.GetErrorCode);
    read_slot(table, slot::GetErrorMessage, a.GetErrorMessage);
    read_slot(table, slot::CreateEnv, a.CreateEnv);
    read_slot(table, slot::CreateSession, a.CreateSession);
    read_slot(table, slot::Run, a.Run);
    read_slot(table, slot::CreateSessionOptions, a.CreateSessionOptions);
    read_slot(table, slot::SetIntraOpNumThreads, a.SetIntraOpNumThreads);
    read_slot(table, slot::DisableMemPattern, a.DisableMemPattern);
    read_slot(table, slot::DisableCpuMemArena, a.DisableCpuMemArena);
    read_slot(table, slot::CreateTensorWithDataAsOrtValue, a.CreateTensorWithDataAsOrtValue);
    read_slot(table, slot::GetTensorMutableData, a.GetTensorMutableData);
    read_slot(table, slot::GetTensorElementType, a.GetTensorElementType);
    read_slot(table, slot::GetDimensionsCount, a.GetDimensionsCount);
    read_slot(table, slot::GetDimensions, a.GetDimensions);
    read_slot(table, slot::GetTensorTypeAndShape, a.GetTensorTypeAndShape);
    read_slot(table, slot::CreateCpuMemoryInfo, a.CreateCpuMemoryInfo);
    read_slot(table, slot::ReleaseEnv, a.ReleaseEnv);
    read_slot(table, slot::ReleaseStatus, a.ReleaseStatus);
    read_slot(table, slot::ReleaseMemoryInfo, a.ReleaseMemoryInfo);
    read_slot(table, slot::ReleaseSession, a.ReleaseSession);
    read_slot(table, slot::ReleaseValue, a.ReleaseValue);
    read_slot(table, slot::ReleaseTensorTypeAndShapeInfo, a.ReleaseTensorTypeAndShapeInfo);
    read_slot(table, slot::ReleaseSessionOptions, a.ReleaseSessionOptions);
    read_slot(table, slot::AddSessionConfigEntry, a.AddSessionConfigEntry);
    read_slot(table, slot::GetSessionConfigEntry, a.GetSessionConfigEntry);
    read_slot(table, slot::SessionOptionsSetEpSelectionPolicy, a.SessionOptionsSetEpSelectionPolicy);
    read_slot(table, slot::AllocatorFree, a.AllocatorFree);
    read_slot(table, slot::SessionGetOutputName, a.SessionGetOutputName);
    read_slot(table, slot::GetAllocatorWithDefaultOptions, a.GetAllocatorWithDefaultOptions);
    read_slot(table, slot::SessionGetModelMetadata, a.SessionGetModelMetadata);
    read_slot(table, slot::ModelMetadataLookupCustomMetadataMap, a.ModelMetadataLookupCustomMetadataMap);
    read_slot(table, slot::ReleaseModelMetadata, a.ReleaseModelMetadata);
    return a;
}

}  // namespace

// Kept behind a shared pointer, so every copy of a Runtime shares one loaded library.
struct Runtime::Library {
    Dylib dylib;
};

// Loads the library, looks up OrtGetApiBase, calls it, checks that the base and both of its
// functions are non-null, then asks for the table of kApiVersion. Any step that fails returns an
// error and no Runtime; a null table is reported as Unsupported.
Result<Runtime> Runtime::open(const std::filesystem::path& path) {
    auto lib = Dylib::open(path);
    if (!lib) return fail("无法加载 ONNX Runtime：" + lib.error().full(), Error::Code::NotFound);
    auto get_base = lib->symbol<const ApiBase*()>("OrtGetApiBase");
    if (!get_base) return fail("无法使用 ONNX Runtime：" + get_base.error().full(), Error::Code::NotFound);

    const ApiBase* base = (*get_base)();
    if (base == nullptr || base->GetApi == nullptr || base->GetVersionString == nullptr)
        return fail("无法使用 ONNX Runtime：" + path.string() + " 没有给出接口表");
    const char* version = base->GetVersionString();
    Runtime rt;
    // A null version string is kept as empty, so the too-old message below still reads.
    rt.version_ = version ? version : "";
    // An older runtime answers null for a version it does not know (and says so on standard error).
    rt.table_ = static_cast<const void* const*>(base->GetApi(kApiVersion));
    if (rt.table_ == nullptr)
        return fail("ONNX Runtime " + rt.version_ + "（" + path.string() + "）太旧，需要 1.22 或更新的版本",
                    Error::Code::Unsupported);
    // Built only after the table is known to be non-null; shared, so copies of the Runtime do not
    // copy it again.
    rt.api_ = std::make_shared<const Api>(read_api(rt.table_));
    rt.library_ = std::make_shared<Library>(Library{std::move(*lib)});
    return rt;
}

// Consumes `status`: the message is copied out before the status is released, so the status must
// not be used again. A null status means success and gives an empty message.
std::string Runtime::take_message(OrtStatus* status) const {
    if (status == nullptr) return {};
    const char* text = api_->GetErrorMessage(status);
    std::string message = text ? text : "";
    api_->ReleaseStatus(status);
    return message;
}

// Null means success; any other status becomes an error carrying its message, and the status is
// released.
Result<void> Runtime::check(OrtStatus* status) const {
    if (status == nullptr) return {};
    return fail(take_message(status));
}

// Builds the session options step by step; the first step that fails returns its error and no
// session.
Result<OrtSession*> Runtime::create_session(OrtEnv* env, const char* path, int threads,
                                            const SessionTuning& tuning) const {
    const Api& a = api();
    OrtSessionOptions* options = nullptr;
    if (auto made = check(a.CreateSessionOptions(&options)); !made) return std::unexpected(made.error());
    // Releases the options on every return, success included.
    const std::unique_ptr<OrtSessionOptions, void (*)(OrtSessionOptions*)> owned(options, a.ReleaseSessionOptions);
    if (auto set = check(a.SetIntraOpNumThreads(options, threads)); !set) return std::unexpected(set.error());
    if (auto set = check(a.SessionOptionsSetEpSelectionPolicy(options, kDevicePolicyPreferCpu)); !set)
        return std::unexpected(set.error());
    if (auto set = check(a.AddSessionConfigEntry(options, "mlas.disable_kleidiai", "0")); !set)
        return std::unexpected(set.error());
    // Each tuning flag adds its setting only when it departs from the runtime's default behaviour;
    // left alone, the runtime keeps its own choice.
    if (!tuning.spinning) {
        if (auto set = check(a.AddSessionConfigEntry(options, "session.intra_op.allow_spinning", "0")); !set)
            return std::unexpected(set.error());
    }
    if (tuning.fold_weights) {
        if (auto set = check(a.AddSessionConfigEntry(options, "session.disable_quant_qdq", "1")); !set)
            return std::unexpected(set.error());
    }
    if (!tuning.arena) {
        if (auto set = check(a.DisableCpuMemArena(options)); !set) return std::unexpected(set.error());
    }
    if (!tuning.memory_pattern) {
        if (auto set = check(a.DisableMemPattern(options)); !set) return std::unexpected(set.error());
    }
    // When QUORL_ORT_PROFILE is set, raw table entry 14 is called with the options and the
    // variable's value. Its result is only checked so that the status gets released; a failure
    // here does not stop the session from being created.
    if (const char* prof = std::getenv("QUORL_ORT_PROFILE")) {
        auto fn = reinterpret_cast<OrtStatus* (*)(OrtSessionOptions*, const char*)>(const_cast<void*>(table_[14]));
        check(fn(options, prof));
    }
    // The raw session goes to the caller, who must release it; OpenSession does this in its
    // destructor.
    OrtSession* session = nullptr;
    if (auto built = check(a.CreateSession(env, path, options, &session)); !built)
        return std::unexpected(built.error());
    return session;
}

// Each handle is released only if open got far enough to set it, so a partly opened session is
// torn down too.
OpenSession::~OpenSession() {
    if (memory) rt().api().ReleaseMemoryInfo(memory);
    if (session) rt().api().ReleaseSession(session);
}

// Takes the shared environment first and holds it in `env`. A failed session gets `failed`
// followed by the path as context, for example "无法打开模型 " plus the model path. If creating the
// memory info fails, the session is already set and the destructor releases it.
Result<void> OpenSession::open(const std::string& path, int threads, const SessionTuning& tuning,
                               std::string_view failed) {
    auto made = ort_env();
    if (!made) return std::unexpected(std::move(made.error()));
    env = *made;
    const Runtime& runtime = env->runtime;
    auto opened = runtime.create_session(env->env, path.c_str(), threads, tuning);
    if (!opened) return std::unexpected(std::move(opened.error()).context(std::string(failed) + path));
    session = *opened;
    return runtime.check(runtime.api().CreateCpuMemoryInfo(kArenaAllocator, kMemTypeDefault, &memory));
}

Result<Runtime> runtime() {
    const char* named = std::getenv("ORT_DYLIB_PATH");
    // A name without a slash, like the default, is searched for by dlopen along the library search
    // path.
    const std::filesystem::path path = named && *named ? std::filesystem::path(named) : "libonnxruntime.so";
    return Runtime::open(path);
}

}  // namespace quorl::ort

namespace quorl {

// Loads the runtime and creates an environment outside the lock, so racing first callers may each
// make one, but only the first to store is kept. A failure is not remembered, so the next call
// tries again.
Result<std::shared_ptr<const ort::Env>> ort_env() {
    // The slot: filled once, never emptied. The shared pointer it holds is never destroyed (not even
    // at exit), so the environment outlives every session, including any still running then.
    static std::atomic<std::shared_ptr<const ort::Env>*> slot{nullptr};
    static std::mutex store;

    // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
    // Env it points to.
    if (auto* filled = slot.load(std::memory_order_acquire)) return *filled;

    auto rt = ort::runtime();
    if (!rt) return std::unexpected(std::move(rt.error()));
    ort::OrtEnv* made = nullptr;
    if (auto status = rt->api().CreateEnv(ort::kLoggingWarning, "default", &made); status != nullptr)
        return fail(rt->take_message(status));

    // The lock only orders the recheck against the store; the costly loading happened before it.
    std::lock_guard lock(store);
    if (auto* filled = slot.load(std::memory_order_acquire)) {
        // Another thread stored its environment first: ours goes, both callers share that one.
        rt->api().ReleaseEnv(made);
        return *filled;
    }
    // The Env holds a copy of the Runtime, so the library and its function table stay loaded for
    // as long as the environment lives.
    auto* kept = new std::shared_ptr<const ort::Env>(std::make_shared<const ort::Env>(ort::Env{*rt, made}));
    slot.store(kept, std::memory_order_release);
    return *kept;
}

}  // namespace quorl
