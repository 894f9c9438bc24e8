// Readers of Word and PowerPoint 97-2003 files. Both read a compound file (quorl/ole.h) and give
// plain content for the minimal OOXML builders (quorl/ooxml.h): opening a legacy document converts
// it into a current package, so nothing downstream ever sees the legacy format.
//
// Only text is read, never formatting. Decoding never fails (undecodable bytes become U+FFFD), and
// no reader allocates more than a small multiple of the file's size, whatever the file declares.
#pragma once

#include <string_view>
#include <vector>

#include "quorl/error.h"
#include "quorl/ooxml.h"

namespace quorl::legacy {

// Messages of the readers (besides those of Ole::open and "文件里缺少 {name}").
inline constexpr const char* kIncomplete = "文件结构不完整";
inline constexpr const char* kNotWord = "不是有效的 Word 97-2003 文件";
inline constexpr const char* kNoPieceTable = "Word 文件的片段表无法识别";
inline constexpr const char* kWordPassword = "文件设置了打开密码，请先在 Word 里取消密码";
inline constexpr const char* kPowerPointPassword = "文件设置了打开密码，请先在 PowerPoint 里取消密码";

// A Word 97-2003 file's paragraphs and tables, read through the piece table: every part of the
// document in character-position order (main text, then footnotes, headers and footers, comments,
// endnotes, text boxes). Field instructions are dropped and field results kept; paragraphs and table
// rows are recognised from the paragraph, cell and row marks in the text. Errors: those of Ole,
// "文件里缺少 WordDocument" / "… 1Table" / "… 0Table", kNotWord, kWordPassword (code Password),
// kIncomplete (FIB, complex part or a piece out of range, or pieces that claim more text than the
// file holds), kNoPieceTable. No partial result on error.
Result<std::vector<Block>> read_doc(std::string_view bytes);

// A PowerPoint 97-2003 file's slides of text, read from the record tree of its
// "PowerPoint Document" stream: a new slide at each slide record (and at each slide entry of the
// slide list), every text atom into the current slide or the speaker notes, master and handout
// texts left out. Blank and "*" strings and repeats within one slide are dropped, empty slides
// removed, and the notes of the whole file appended as one last slide headed "【演讲者备注】".
// Errors: those of Ole, "文件里缺少 PowerPoint Document", and kPowerPointPassword (code Password)
// for an encrypted presentation, whose records could only give garbage.
Result<std::vector<Slide>> read_ppt(std::string_view bytes);

}  // namespace quorl::legacy
