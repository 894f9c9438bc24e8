#include "app/data_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "quorl/files.h"
#include "quorl/utf8.h"

namespace quorl::desktop {

namespace fs = std::filesystem;

DataFileRead read_data_file(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) {
        if (ec && ec != std::errc::no_such_file_or_directory)
            return {DataFileRead::Unreadable, files::system_error_text(ec.value())};
        return {DataFileRead::Missing, {}};
    }
    auto text = files::read_bounded(path, files::kMaxTextFile);
    if (!text) return {DataFileRead::Unreadable, text.error().chain().back()};
    if (!utf8::is_valid(*text)) return {DataFileRead::Unreadable, "文件不是 UTF-8 文本"};
    return {DataFileRead::Text, std::move(*text)};
}

Result<fs::path> keep_aside(const fs::path& path) {
    fs::path backup;
    for (int n = 1;; ++n) {
        backup = path;
        backup += n == 1 ? ".bak" : ".bak" + std::to_string(n);
        std::error_code ec;
        if (fs::symlink_status(backup, ec).type() == fs::file_type::not_found) break;
        if (n >= 1000) break;  // give up looking; the rename below then replaces the last one
    }
    if (::rename(path.c_str(), backup.c_str()) != 0) return fail(std::generic_category().message(errno));
    return backup;
}

}  // namespace quorl::desktop
