// File kinds: decided by the file-name extension alone.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "quorl/file_kind.h"
#include "quorl/utf8.h"

namespace quorl {

namespace {

struct ExtensionKind {
    std::string_view extension;
    FileKind::Value kind;
};

// In the order the open dialogs list them.
constexpr std::array<ExtensionKind, 20> kExtensions{{
    {"docx", FileKind::Word},       {"doc", FileKind::Word},       {"xlsx", FileKind::Excel}, {"xls", FileKind::Excel},
    {"pptx", FileKind::PowerPoint}, {"ppt", FileKind::PowerPoint}, {"pdf", FileKind::Pdf},    {"jpg", FileKind::Image},
    {"jpeg", FileKind::Image},      {"png", FileKind::Image},      {"tif", FileKind::Image},  {"tiff", FileKind::Image},
    {"bmp", FileKind::Image},       {"webp", FileKind::Image},     {"docm", FileKind::Word},  {"xlsm", FileKind::Excel},
    {"pptm", FileKind::PowerPoint}, {"txt", FileKind::Text},       {"md", FileKind::Text},    {"csv", FileKind::Text},
}};

constexpr std::array<std::string_view, kExtensions.size()> extension_list() {
    std::array<std::string_view, kExtensions.size()> out{};
    for (std::size_t i = 0; i < kExtensions.size(); ++i) out[i] = kExtensions[i].extension;
    return out;
}
constexpr auto kExtensionList = extension_list();

constexpr std::array<std::string_view, 6> kLabels{"Word", "Excel", "PowerPoint", "文本", "PDF", "图片"};

}  // namespace

namespace office {

std::string lower_extension(const std::filesystem::path& path) {
    // The part after the last dot of the file name; a name without a dot, or whose only dot is its
    // first character (a hidden file), has none; a name ending in a dot has an empty one.
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    const std::string ext = name.substr(dot + 1);
    if (!utf8::is_valid(ext)) return {};
    return ascii_lower(ext);
}

}  // namespace office

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Result<FileKind> FileKind::of(const std::filesystem::path& path) {
    const std::string ext = office::lower_extension(path);
    for (const auto& e : kExtensions)
        if (e.extension == ext) return FileKind(e.kind);
    return fail("不支持的文件类型：." + ext, Error::Code::Unsupported);
}

std::span<const std::string_view> FileKind::extensions() { return kExtensionList; }

std::string_view FileKind::label() const { return kLabels[value_]; }

}  // namespace quorl
