#include "quorl/dylib.h"

#include <dlfcn.h>

namespace quorl {

Result<Dylib> Dylib::open(const std::filesystem::path& path) {
    dlerror();  // clear a stale message
    // RTLD_NODELETE: the library stays mapped after the last dlclose. ONNX Runtime and PDFium keep
    // process-wide state (loggers, thread pools, caches) that is never torn down on unload; unmapping
    // it would leave that memory unreachable and their exit handlers pointing at freed code.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* why = dlerror();
        return fail("无法加载运行库 " + path.string() + "：" + (why ? why : "未知原因"), Error::Code::NotFound);
    }
    return Dylib(std::shared_ptr<void>(handle, [](void* h) { ::dlclose(h); }), path);
}

Result<void*> Dylib::raw_symbol(const char* name) const {
    dlerror();
    void* address = ::dlsym(handle_.get(), name);
    if (const char* why = dlerror(); why != nullptr || address == nullptr) {
        return fail("运行库 " + path_.string() + " 缺少函数 " + name + (why ? std::string("：") + why : ""),
                    Error::Code::NotFound);
    }
    return address;
}

}  // namespace quorl
