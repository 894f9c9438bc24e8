// The document services behind the commands. Masked and restored copies of plain-text files are
// written here from the document text; the other kinds go to the engine's writers. No kind read by
// this build carries page data, so the page services answer as for a document without pages.
#include "commands/doc_writing.h"

#include "quorl/char_text.h"
#include "quorl/mask.h"

namespace quorl::desktop::docs {

namespace {

constexpr const char* NO_PAGES = "这个文件没有页面";
constexpr const char* NOT_REDACTABLE = "只有 PDF、扫描件和图片可以导出涂黑版";

bool is_open_bracket(char32_t c) { return c == U'[' || c == U'【' || c == U'［'; }
bool is_close_bracket(char32_t c) { return c == U']' || c == U'】' || c == U'］'; }
bool is_label_char(char32_t c) { return chars::is_ascii_alpha(c) || (c >= 0x3400 && c <= 0x9FFF); }

// How many bracketed placeholders of `text` (any of the three bracket pairs, white space around label
// and number) the mapping knows: the places that restoring puts a real value back.
std::size_t known_placeholders(std::string_view text, const mask::Mapping& mapping) {
    const std::vector<char32_t> cs = chars::decode(text);
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < cs.size()) {
        if (!is_open_bracket(cs[i])) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < cs.size() && chars::is_white_space(cs[j])) ++j;
        const std::size_t label_start = j;
        while (j < cs.size() && is_label_char(cs[j])) ++j;
        const std::size_t label_end = j;
        while (j < cs.size() && chars::is_white_space(cs[j])) ++j;
        const std::size_t digits_start = j;
        while (j < cs.size() && chars::is_ascii_digit(cs[j])) ++j;
        const std::size_t digits_end = j;
        while (j < cs.size() && chars::is_white_space(cs[j])) ++j;
        if (label_end > label_start && digits_end > digits_start && j < cs.size() && is_close_bracket(cs[j])) {
            std::string key = "[" + chars::to_utf8(cs.data() + label_start, cs.data() + label_end) +
                              chars::to_utf8(cs.data() + digits_start, cs.data() + digits_end) + "]";
            if (mapping.entries.contains(key)) {
                ++count;
                i = j + 1;
                continue;
            }
        }
        ++i;
    }
    return count;
}

Error not_yet(const OfficeDoc& doc) {
    return Error("这个版本还不能写出 " + std::string(doc.kind.label()) + " 文件", Error::Code::Unsupported);
}

}  // namespace

Result<Masked> write_masked(const OfficeDoc& doc, const std::vector<Span>& spans, mask::Mapping& mapping) {
    if (doc.kind != FileKind::Text) return std::unexpected(not_yet(doc));
    std::string masked = mask::mask(doc.text, spans, mapping);
    return Masked{masked, masked};
}

Result<Restored> write_restored(const OfficeDoc& doc, const mask::Mapping& mapping) {
    if (doc.kind != FileKind::Text) return std::unexpected(not_yet(doc));
    Restored out;
    out.count = known_placeholders(doc.text, mapping);
    out.bytes = out.count ? mask::restore(doc.text, mapping) : doc.text;
    return out;
}

Result<Redacted> write_redacted_with(const OfficeDoc&, const std::vector<Span>&, const std::vector<PageBox>&) {
    return fail(NOT_REDACTABLE);
}

std::vector<std::pair<float, float>> page_sizes(const OfficeDoc&) { return {}; }

bool has_page_data(const OfficeDoc&) { return false; }

Result<std::string> page_image(const OfficeDoc&, std::size_t, std::uint32_t) { return fail(NO_PAGES); }

Result<std::vector<std::pair<std::string, Rect>>> auto_boxes(const OfficeDoc&, std::size_t) { return fail(NO_PAGES); }

std::vector<PageBox> span_boxes(const OfficeDoc&, std::size_t, std::size_t) { return {}; }

}  // namespace quorl::desktop::docs
