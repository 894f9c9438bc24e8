#include "app/data_file.h"

#include <cerrno>
#include <optional>
#include <sys/statvfs.h>
#include <unistd.h>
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

fs::path data_file_target(const fs::path& path) {
    fs::path target = path;
    // At most as many links as the system follows itself.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)) || ec) break;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

namespace {

// Why the folder of a data file cannot be written to, said for a folder the user never chose; nothing
// when it looks writable.
std::optional<std::string> unwritable_folder(const fs::path& folder) {
    struct statvfs fsinfo {};
    if (::statvfs(folder.c_str(), &fsinfo) == 0 && (fsinfo.f_flag & ST_RDONLY))
        return "应用的数据文件夹（" + folder.string() + "）所在的磁盘只能读不能写";
    if (::access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        return "没有权限写入应用的数据文件夹（" + folder.string() + "），请检查这个文件夹的权限";
    return std::nullopt;
}

}  // namespace

Result<void> write_data_file(const fs::path& path, std::string_view text) {
    const fs::path target = data_file_target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        // The nearest folder that exists says why.
        fs::path existing = folder;
        std::error_code looked;
        while (existing.has_parent_path() && existing != existing.parent_path() && !fs::exists(existing, looked))
            existing = existing.parent_path();
        if (auto why = unwritable_folder(existing)) return fail(*why);
        return fail(files::system_error_text(ec.value()));
    }
    if (auto why = unwritable_folder(folder)) return fail(*why);
    if (auto written = files::write_atomic(target, text, 0600); !written) return fail(written.error().chain().back());
    return {};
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
