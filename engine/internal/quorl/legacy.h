// Readers of Word, PowerPoint and Excel 97-2003 files. They read a compound file (quorl/ole.h; Excel
// workbooks through the record reader of quorl/xls.h) and give plain content for the minimal OOXML
// builders (quorl/ooxml.h): opening a legacy document converts it into a current package, so nothing
// downstream ever sees the legacy format.
//
// Text and pictures are read, never formatting. Decoding never fails (undecodable bytes become U+FFFD), and
// no reader allocates more than a small multiple of the file's size, whatever the file declares.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/error.h"
#include "quorl/ooxml.h"
#include "quorl/xls.h"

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

// Reads an Excel 97-2003 workbook into sheets for build_xlsx: every sheet the reader lists, in its
// order, each value at its absolute row and column (a lone value in C5 is slot 2 of row 4, after four
// empty rows). Integers and numbers become numbers; strings stay; booleans become "TRUE"/"FALSE";
// date-times become xls::date_text; error values their error_name. A row holds slots up to its last
// value only (an empty slot writes nothing, so the built sheet is the same). Messages:
//   "Excel 97-2003 文件读取失败：{}"   the workbook cannot be opened (the reader's text)
//   "工作表 {} 读取失败：{}"           a sheet's cells cannot be read (the name, the reader's text)
// A workbook larger than kMaxXlsSlots rows and cells in all is refused (code TooLarge) before it
// is built.
Result<std::vector<Sheet>> read_xls(std::string_view bytes);
// The same for a workbook already opened.
Result<std::vector<Sheet>> read_workbook(const xls::Workbook& workbook);

// The pictures of a 97-2003 file: the picture records (BLIPs) of its drawings, wherever the format
// keeps them: a Word file's "Data" stream (pictures in the text), its "WordDocument" and table
// streams (floating pictures and their store), a presentation's "Pictures" stream, a workbook's
// drawing group (records 0x00EB and their continuations). PNG, JPEG, TIFF and DIB pictures (the last
// given a bitmap file header) come out as their files; EMF, WMF and PICT drawings inflated when
// compressed. A picture record that is cut off or cannot be read (or, in a presentation's stream and
// a workbook's picture store, whose header is damaged) comes out as what it holds, under a picture
// name, so that opening marks it as undecodable and the masked copy shows a blank in its place. A picture stored twice
// comes out once. Errors: those of Ole, and more than kMaxLegacyPictures pictures (code TooLarge).
Result<std::vector<Picture>> doc_pictures(std::string_view file);
Result<std::vector<Picture>> ppt_pictures(std::string_view file);
Result<std::vector<Picture>> xls_pictures(std::string_view file);
// The picture records found in `bytes` (any record stream of drawings), appended to `out`.
void scan_blips(std::string_view bytes, std::vector<Picture>& out);
inline constexpr std::size_t kMaxLegacyPictures = 2000;

// The budget of read_xls: rows plus cell slots over all sheets (about 200 MB of memory).
inline constexpr std::size_t kMaxXlsSlots = std::size_t{1} << 22;

}  // namespace quorl::legacy
