// "export_mapping" and "import_mapping". Both wait on a file dialog, so they run as tasks; the
// session mapping is locked only to take the export's text and for the import's merge.
#include "commands/mapping_files.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "app/app_handle.h"
#include "app/err.h"
#include "app/state.h"
#include "commands/bodies.h"
#include "quorl/files.h"
#include "quorl/json.h"
#include "quorl/utf8.h"

namespace quorl::desktop {

namespace {

constexpr const char* FILTER_NAME = "岚雀书卫映射表";

// The whole file, or the reason it cannot be read as text. A mapping file is a few bytes per masked
// value: anything over the text cap is not one.
Result<std::string> read_text_file(const std::filesystem::path& path) {
    auto bytes = files::read_bounded(path, files::kMaxTextFile);
    if (!bytes) {
        if (bytes.error().code() == Error::Code::TooLarge) return fail("文件太大，不是映射表", Error::Code::TooLarge);
        return std::unexpected(std::move(bytes.error()));
    }
    if (!utf8::is_valid(*bytes)) return fail("文件不是 UTF-8 文本");
    return std::move(*bytes);
}

}  // namespace

std::string china_date_digits(std::int64_t unix_seconds) {
    if (unix_seconds < 0) unix_seconds = 0;
    const std::int64_t days = (unix_seconds + 28'800) / 86'400;
    // Days to the proleptic Gregorian calendar, counting from 0000-03-01 in eras of 400 years.
    const std::int64_t z = days + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld%02lld%02lld", static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day));
    return text;
}

std::string chrono_like_today() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return china_date_digits(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string mapping_file_name(const std::string& date_digits) { return "映射表-" + date_digits + ".qlmap"; }

namespace commands {

Answer export_mapping(AppHandle& app, const Args&) {
    // The file holds the mapping as it is now, whatever masking happens while the dialog is open.
    std::string text;
    std::map<std::string, std::string, std::less<>> saved;
    {
        auto session = app.state().session_mapping.lock();
        if (session->entries.empty()) return fail("映射表是空的：先脱敏一些内容再保存");
        text = mask::mapping_file_text(*session);
        saved = session->entries;
    }
    DialogOptions options;
    options.title = "保存映射表（包含原文，请妥善保管）";
    options.file_name = mapping_file_name(chrono_like_today());
    options.filters = {{FILTER_NAME, {"qlmap"}}};
    const auto path = app.save_file(options);
    if (!path || path->empty()) return nullptr;
    if (auto written = files::write_atomic(*path, text, 0600); !written)
        return std::unexpected(with_prefix("保存失败：", written.error()));
    // What the file holds is no longer only in memory; entries added meanwhile still are.
    *app.state().mapping_on_file.lock() = std::move(saved);
    return path->string();
}

Answer import_mapping(AppHandle& app, const Args&) {
    DialogOptions options;
    options.title = "导入映射表";
    options.filters = {{FILTER_NAME, {"qlmap", "json"}}};
    const auto path = app.pick_file(options);
    if (!path || path->empty()) return nullptr;

    auto text = read_text_file(*path);
    if (!text) return std::unexpected(with_prefix("读取失败：", text.error()));
    auto value = json::parse_strict(*text);
    // A file of ours that ends too soon (a copy or a save that did not finish) is not "not ours".
    if (!value && text->starts_with(R"({"app":"quorl-desensitize")"))
        return fail("这个映射表文件不完整（可能没有保存完或复制完），无法导入；请找一份完整的映射表");
    if (!value || !value->is_object()) return fail("这不是岚雀书卫保存的映射表");
    auto file = mask::mapping_from_value(*value);
    if (!file) return fail("这不是岚雀书卫保存的映射表");
    if (file->entries.empty()) return fail("这个映射表是空的");
    if (auto ok = mask::check_values(*file); !ok) return fail("这个映射表不能导入：" + ok.error().message());

    // Entries the session has already keep their value; numbering goes on after the file's.
    {
        auto session = app.state().session_mapping.lock();
        session->merge(*file);
        auto on_file = app.state().mapping_on_file.lock();
        for (const auto& [replacement, original] : file->entries) on_file->insert_or_assign(replacement, original);
    }
    return file->entries.size();
}

}  // namespace commands

}  // namespace quorl::desktop
