// The text road: a text file is its document text, and its copies are the text with the edits
// applied.
#include "text_road.h"

#include <string>
#include <utility>

#include "quorl/files.h"
#include "quorl/office_write.h"
#include "quorl/utf8.h"
#include "quorl/zip.h"

namespace quorl::office {

Result<OfficeDoc> open_text(const std::filesystem::path& path) {
    auto bytes = files::read_bounded(path, files::kMaxTextFile);
    if (!bytes) {
        // Too large or not there says so; only bytes that are not UTF-8 are "not UTF-8".
        if (bytes.error().code() == Error::Code::TooLarge)
            return fail("文本文件超过 " + zip::size_text(files::kMaxTextFile) + " 的上限，请把文件拆成几份再打开",
                        Error::Code::TooLarge);
        return std::unexpected(std::move(bytes.error()).context("打不开 " + utf8::sanitize(path.string())));
    }
    if (!utf8::is_valid(*bytes))
        return std::unexpected(Error("文件的字节不是有效的 UTF-8").context("文件不是 UTF-8 文本"));
    OfficeDoc doc;
    doc.kind = FileKind::Text;
    doc.text = std::move(*bytes);
    return doc;
}

std::string apply_text(std::string_view text, std::span<const Edit> edits) {
    QUORL_DCHECK(edits_in_order(edits, utf8::char_count(text)));
    const auto off = utf8::char_starts(text);
    const std::size_t n = off.size() - 1;
    std::string out;
    out.reserve(text.size());
    std::size_t cursor = 0;
    for (const Edit& e : edits) {
        // An edit that breaks the list's order or reaches past the text is not applied.
        if (e.start < cursor || e.start > e.end || e.end > n) continue;
        out.append(text.substr(off[cursor], off[e.start] - off[cursor]));
        out += e.text;
        cursor = e.end;
    }
    out.append(text.substr(off[cursor]));
    return out;
}

}  // namespace quorl::office
