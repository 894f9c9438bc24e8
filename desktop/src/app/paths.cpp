// Directory resolution and the folder choices of start-up.
#include "app/paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace quorl::desktop {

namespace fs = std::filesystem;

namespace {

// "Exists" as start-up means it: the entry's metadata can be read (it need not be a regular file).
bool entry_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

std::optional<fs::path> user_data_dir(const char* xdg_data_home, const char* home) {
    if (xdg_data_home && *xdg_data_home) {
        fs::path p(xdg_data_home);
        if (p.is_absolute()) return p;
    }
    if (home && *home) return fs::path(home) / ".local" / "share";
    return std::nullopt;
}

std::optional<fs::path> app_data_dir_from(const std::optional<fs::path>& user_data) {
    if (!user_data) return std::nullopt;
    return *user_data / APP_IDENTIFIER;
}

std::optional<fs::path> app_log_dir_from(const std::optional<fs::path>& user_data) {
    if (!user_data) return std::nullopt;
    return *user_data / APP_IDENTIFIER / "logs";
}

std::optional<fs::path> resource_dir_for(const fs::path& exe) {
    const fs::path bin = exe.parent_path();
    std::error_code ec;
    const fs::path installed = bin.parent_path() / "lib" / "quorl-desensitize";
    if (fs::is_directory(installed, ec)) return installed.lexically_normal();
    const fs::path build_tree = bin / "resources";
    if (fs::is_directory(build_tree, ec)) return build_tree.lexically_normal();
    return std::nullopt;
}

fs::path dev_pdfium_dir() { return QUORL_DEV_PDFIUM_DIR; }
fs::path dev_ner_dir() { return QUORL_DEV_NER_DIR; }
fs::path dev_ocr_dir() { return QUORL_DEV_OCR_DIR; }

fs::path choose_pdfium_dir(const std::optional<fs::path>& resources) {
    if (resources) {
        for (const fs::path& dir : {*resources / ".." / "Frameworks", *resources / "lib", *resources})
            if (entry_exists(dir / "libpdfium.so")) return dir;
    }
    return dev_pdfium_dir();
}

fs::path choose_ner_dir(const std::optional<fs::path>& resources) {
    if (resources && entry_exists(*resources / "models" / "model.int8.onnx")) return *resources / "models";
    return dev_ner_dir();
}

fs::path choose_ocr_dir(const std::optional<fs::path>& resources) {
    if (resources && entry_exists(*resources / "models" / "ppocr" / "rec_logits.onnx"))
        return *resources / "models" / "ppocr";
    return dev_ocr_dir();
}

void point_onnxruntime_at(const std::optional<fs::path>& resources) {
    if (std::getenv("ORT_DYLIB_PATH") || !resources) return;
    const fs::path lib = *resources / "lib" / "libonnxruntime.so";
    if (entry_exists(lib)) setenv("ORT_DYLIB_PATH", lib.c_str(), 0);
}

void default_dmabuf_renderer_off() { setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0); }

std::optional<fs::path> find_pending_file(std::span<const std::string> args, const fs::path& cwd) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].empty()) continue;
        fs::path candidate(args[i]);
        if (candidate.is_relative() && !cwd.empty()) candidate = cwd / candidate;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::string instance_name(const std::optional<fs::path>& user_data, const char* home) {
    if (!user_data) return APP_IDENTIFIER;
    if (home && *home) {
        std::error_code ec;
        const fs::path standard = fs::path(home) / ".local" / "share";
        if (user_data->lexically_normal() == standard.lexically_normal() || fs::equivalent(*user_data, standard, ec))
            return APP_IDENTIFIER;
    }
    // FNV-1a over the path's bytes: names stay the same from run to run.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : user_data->lexically_normal().string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(APP_IDENTIFIER) + ".d" + hex;
}

}  // namespace quorl::desktop
