// Blacked-out copies of documents with pages (OfficeDoc::write_redacted_to, made by pages/): what
// one is made with, what it gives, and the messages of its refusals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/error.h"
#include "quorl/kinds.h"

namespace quorl {

namespace ocr {
class Ocr;
}

// A blacked-out copy: the file's bytes and the extension of their format, "pdf" or "png".
struct RedactedCopy {
    std::string bytes;
    std::string ext;
};

// The refusal of a blacked-out copy for a document without pages to paint on.
inline constexpr const char* kNotRedactableMessage = "只有 PDF、扫描件和图片可以导出涂黑版";

// Reading a blacked-out page back before it is written: the page picture, painted, is recognised
// again and detection runs over what it reads. Every detection hit, and every place where the text of
// a painted span reads again, is painted too and the page read once more (a value detection reads by
// its neighbours may show only once they are gone: it is painted in its turn, up to three rounds); a
// page on which a painted value still reads, or anything after the last round, refuses the whole copy
// with a message naming the page (kReadBackMessage). A hit whose text the document shows on that page
// outside the painted spans is left: the user saw it and kept it.
//   ocr     the recognition models; without them the copy is refused (kReadBackNeedsOcrMessage);
//   detect  detection over one page's recognised text (the window's engine and settings); called for
//           one text at a time.
struct ReadBack {
    const ocr::Ocr* ocr = nullptr;
    std::function<Result<std::vector<Span>>(std::string_view text)> detect;
};
inline constexpr const char* kReadBackNeedsOcrMessage =
    "涂黑版要先用文字识别读一遍才能保存，但文字识别模型还没加载好，请稍后再试";
// "第 {n} 页" and the kind's label are put in front of and into it.
inline constexpr const char* kReadBackMessage = "涂黑后读回时仍能认出";

// The format of a blacked-out copy: by the document (a picture file of one page gives a PNG, every
// other document a PDF), or the one the user's file name asks for. A PNG holds one page: asked of a
// document of more pages it is refused (kPngOnePageMessage).
enum class RedactedFormat : std::uint8_t { Auto, Pdf, Png };
inline constexpr const char* kPngOnePageMessage = "这个文件有多页，涂黑版只能保存为 PDF";

// What a blacked-out copy is made with besides its spans and boxes.
struct RedactOptions {
    // Unread boxes the user kept (indices into OfficeDoc::unread_boxes()).
    std::span<const std::size_t> keep_unread;
    RedactedFormat format = RedactedFormat::Auto;
    // Every copy handed to a user is read back; null only paints (tests of the painting, the
    // benchmark of its floor).
    const ReadBack* read_back = nullptr;
};

}  // namespace quorl
