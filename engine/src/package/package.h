// The package-level steps of writing a copy, around the text of the parts: the thumbnail, embedded
// objects and their preview pictures, and pictures that cannot be checked.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/copies.h"
#include "quorl/file_kind.h"
#include "quorl/ocr.h"
#include "quorl/ooxml.h"

namespace quorl::office {

// Removes the package's thumbnail (docProps/thumbnail.*, a picture of the first page as it was
// saved) together with its relationship in _rels/.rels and its content-type entry. Only an
// Override names it; a Default for its extension stays, other parts may use it.
void drop_thumbnail(zip::PartList& entries);

// True for an entry in a folder named "embeddings" (word/embeddings/, xl/embeddings/,
// ppt/embeddings/): an object embedded in the document; and for any entry that is itself a ZIP
// archive, wherever it lies (its content would be compressed, out of the sweep's sight).
bool is_embedded_object(std::string_view name, std::string_view bytes);

// The kind of Office package `bytes` hold, by the main part of their archive (word/document.xml,
// xl/workbook.xml, ppt/presentation.xml); none when they are no readable package of one of these.
std::optional<FileKind> package_kind(std::string_view bytes);

// What an embedded object that cannot be checked leaves in the copy: an empty compound file (a
// storage with no streams) in place of an OLE object, so that the part stays what its content type
// says, and no bytes in place of anything else.
std::string emptied_object(std::string_view bytes);

// The preview pictures of the embedded objects `objects` (entry indices): the pictures that the
// element showing an object refers to (Word's w:object, a slide's p:graphicFrame, a sheet's
// oleObject), found through the relationships of the part that shows it. A picture is a picture of
// what the object held when the document was saved.
std::set<std::size_t> preview_pictures(const zip::PartList& entries, const std::set<std::size_t>& objects);

// True for an entry whose name ends in a picture format's extension.
bool is_picture(std::string_view name);

// A blank picture in the format the entry's bytes are in (EMF and WMF keep the frame the original
// declares, so the picture keeps its place and size; PNG, JPEG, GIF and BMP are one white pixel).
// None for a format it does not know.
std::optional<std::string> blank_picture(std::string_view bytes);

// The parts of a macro project (the VBA source of a .docm, .xlsm or .pptm): vbaProject.bin wherever it
// lies, its relationships part, vbaData.xml and the project's signatures. A masked copy holds none.
std::vector<std::string> macro_parts(const zip::PartList& entries);

// Removes the entries `names` from `entries`, with the relationships that point at them and their
// content-type overrides.
void remove_parts(zip::PartList& entries, const std::vector<std::string>& names);

// A media file or picture without its metadata (MP3's ID3 and APE tags; the INFO, id3, EXIF and XMP
// chunks of RIFF files: WAV, AVI, WebP; the user-data and metadata atoms of MP4 files; JPEG's
// application segments other than JFIF, colour profile and Adobe's, and comments; PNG's text, EXIF
// and time chunks; GIF's comments, plain text and application data). None when the format is none
// of these, or nothing was there to strip, or the file cannot be rewritten safely.
std::optional<std::string> strip_metadata(std::string_view bytes);

// True for an embedded font (.odttf, .ttf, .otf, .fntdata): its tables name the font, nothing else.
bool is_font(std::string_view name);

// True for the bytes of a media file (audio or video) by their signature.
bool is_media(std::string_view bytes);

// The text an attacker reads out of binary data: runs of UTF-16LE text, and runs of UTF-8 and GBK
// text holding characters beyond ASCII or long numbers, one a line.
std::string binary_strings(std::string_view bytes);

}  // namespace quorl::office
