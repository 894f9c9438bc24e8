// The six kinds of input file, decided by the file-name extension alone (util/file_kind.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "quorl/error.h"

namespace quorl {

// The kind of an input file. The numeric values are relied on: the command layer indexes its label
// and output-extension tables by them.
class FileKind {
public:
    enum Value : std::uint8_t { Word = 0, Excel = 1, PowerPoint = 2, Text = 3, Pdf = 4, Image = 5 };

    constexpr FileKind(Value v = Word) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // The kind by the extension of the file name (after the last dot, ASCII letters lower-cased):
    // doc docx docm, xls xlsx xlsm, ppt pptx pptm, txt csv md, pdf, jpg jpeg png tif tiff bmp webp.
    // Anything else fails with "不支持的文件类型：.{ext}" (ext lower-cased; empty when the name has no
    // extension or it is not UTF-8). The file is not touched.
    static Result<FileKind> of(const std::filesystem::path& path);

    // Every extension `of` accepts (lower case, without the dot), in the order file dialogs list
    // them: docx doc xlsx xls pptx ppt pdf jpg jpeg png tif tiff bmp webp docm xlsm pptm txt md csv.
    // Folder scans and dialog filters ask this list, so a kind the engine learns joins them at once.
    static std::span<const std::string_view> extensions();

    // The label the window shows: "Word", "Excel", "PowerPoint", "文本", "PDF", "图片".
    std::string_view label() const;

private:
    Value value_;
};

// `s` with its ASCII letters in lower case and every other byte (UTF-8 included) kept: how file
// extensions, part names, sheet names and charset names compare, whatever the locale.
std::string ascii_lower(std::string_view s);

namespace office {
// The lower-cased extension of a path as FileKind::of reads it (empty when there is none).
std::string lower_extension(const std::filesystem::path& path);
}  // namespace office

}  // namespace quorl
