// "page_image", "auto_boxes", "span_boxes", "picture_image", "picture_boxes" and "reveal". The page
// commands take the open document out of its lock and render without holding any lock of the state.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "app/app_handle.h"
#include "app/opener.h"
#include "app/state.h"
#include "commands/bodies.h"
#include "commands/documents.h"
#include "quorl/base64.h"
#include "quorl/utf8.h"

extern char** environ;

namespace quorl::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

std::unexpected<Error> refuse(std::string_view message) { return fail(std::string(message)); }

ordered_json rect_json(const PageRect& r) { return ordered_json::array({r[0], r[1], r[2], r[3]}); }

}  // namespace

std::uint32_t clamp_page_width(std::uint64_t width) {
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(width, 200, 2400));
}

fs::path folder_to_reveal(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return path;
    const fs::path parent = path.parent_path();
    return parent.empty() ? path : parent;
}

namespace commands {

Answer page_image(AppHandle& app, const Args& args) {
    auto page = args.unsigned_integer("page");
    if (!page) return std::unexpected(page.error());
    auto width = args.unsigned_integer("width");
    if (!width) return std::unexpected(width.error());
    const auto doc = open_document(app.state());
    if (!doc) return refuse(NO_OPEN_FILE);
    auto jpeg = doc->doc.page_image(*page, clamp_page_width(*width));
    if (!jpeg) return std::unexpected(std::move(jpeg.error()));
    return "data:image/jpeg;base64," + base64_encode(*jpeg);
}

Answer auto_boxes(AppHandle& app, const Args& args) {
    auto page = args.unsigned_integer("page");
    if (!page) return std::unexpected(page.error());
    const auto doc = open_document(app.state());
    if (!doc) return refuse(NO_OPEN_FILE);
    auto found = doc->doc.auto_boxes(*page);
    if (!found) return std::unexpected(std::move(found.error()));
    ordered_json out = ordered_json::array();
    for (const auto& [label, rect] : *found) out.push_back({label, rect_json(rect)});
    return out;
}

// Boxes of each [start, end) range of the document text, as `boxes_of(start, end)` gives them; a range
// outside the text refuses the whole request.
template <typename BoxesOf>
Answer boxes_of_ranges(const nlohmann::json& ranges, std::size_t chars, BoxesOf boxes_of) {
    ordered_json out = ordered_json::array();
    for (const auto& range : ranges) {
        const auto start = range[0].get<std::uint64_t>();
        const auto end = range[1].get<std::uint64_t>();
        if (start > end || end > chars)
            return refuse("范围 " + std::to_string(start) + "–" + std::to_string(end) + " 不在文档里（文档共 " +
                          std::to_string(chars) + " 个字）");
        ordered_json boxes = ordered_json::array();
        for (const auto& [where, rect] : boxes_of(start, end)) boxes.push_back({where, rect_json(rect)});
        out.push_back(std::move(boxes));
    }
    return out;
}

Answer span_boxes(AppHandle& app, const Args& args) {
    auto ranges = args.list("ranges");
    if (!ranges) return std::unexpected(ranges.error());
    const auto doc = open_document(app.state());
    if (!doc) return ordered_json::array();
    return boxes_of_ranges(*ranges, utf8::char_count(doc->doc.text),
                           [&](std::size_t start, std::size_t end) { return doc->doc.span_boxes(start, end); });
}

Answer picture_image(AppHandle& app, const Args& args) {
    auto index = args.unsigned_integer("index");
    if (!index) return std::unexpected(index.error());
    auto width = args.unsigned_integer("width");
    if (!width) return std::unexpected(width.error());
    const auto doc = open_document(app.state());
    if (!doc) return refuse(NO_OPEN_FILE);
    auto jpeg = doc->doc.picture_image(*index, static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*width, 16, 2000)));
    if (!jpeg) return std::unexpected(std::move(jpeg.error()));
    return "data:image/jpeg;base64," + base64_encode(*jpeg);
}

Answer picture_boxes(AppHandle& app, const Args& args) {
    auto ranges = args.list("ranges");
    if (!ranges) return std::unexpected(ranges.error());
    const auto doc = open_document(app.state());
    if (!doc) return ordered_json::array();
    return boxes_of_ranges(*ranges, utf8::char_count(doc->doc.text),
                           [&](std::size_t start, std::size_t end) { return doc->doc.picture_boxes(start, end); });
}

Answer reveal(AppHandle&, const Args& args) {
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    // Only a file or folder on this machine: the opener would take an address to the browser, and a
    // relative path would be read from wherever the program happens to run.
    std::error_code ec;
    const fs::path local = path_from_token(*path);
    if (!local.is_absolute() || !fs::exists(local, ec)) return refuse("只能打开本机上已有的文件或文件夹");
    const std::string folder = folder_to_reveal(local).string();
    // The folder is one argument of the program, never a command line for a shell.
    if (auto started = start_opener(folder); !started) return refuse("无法打开文件夹：" + started.error().message());
    return nullptr;
}

}  // namespace commands

}  // namespace quorl::desktop
