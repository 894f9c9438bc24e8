// A shared library opened at run time, and typed look-up of its symbols.
//
// The run-time libraries (ONNX Runtime, PDFium) ship no headers here and may be missing or of another
// version on a user's machine, so they are opened with dlopen instead of being linked. Dylib owns the
// handle (closed when the last owner goes) and answers a clear error for a library that cannot be
// loaded or a symbol it does not export, naming both; nothing is looked up by a caller with a raw
// dlsym.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "quorl/error.h"

namespace quorl {

class Dylib {
public:
    // Loads the library at `path` (RTLD_NOW | RTLD_LOCAL: every reference resolves now, and its
    // symbols do not leak into later loads). A bare file name is searched for as dlopen does. Once
    // loaded, the library stays mapped until the process ends, even after the last Dylib goes.
    static Result<Dylib> open(const std::filesystem::path& path);

    // The function or object `name` as a `T*`, e.g. `lib.symbol<const OrtApiBase*()>("OrtGetApiBase")`.
    // The caller states the type; it must match the library's declaration.
    template <class T>
    Result<T*> symbol(const char* name) const {
        auto address = raw_symbol(name);
        if (!address) return std::unexpected(std::move(address.error()));
        return reinterpret_cast<T*>(*address);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    Dylib(std::shared_ptr<void> handle, std::filesystem::path path)
        : handle_(std::move(handle)), path_(std::move(path)) {}
    Result<void*> raw_symbol(const char* name) const;

    std::shared_ptr<void> handle_;  // dlclose on the last copy
    std::filesystem::path path_;
};

}  // namespace quorl
