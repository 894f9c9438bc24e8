// What the copies of documents are made of: the edits of a text, the answers for values inside
// links, and the masked and restored copies that writing gives (OfficeDoc, quorl/office.h).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/error.h"
#include "quorl/kinds.h"

namespace quorl {

// One replacement on a document text: the characters [start, end) are to be replaced by `text`.
// An edit list is ordered by start, its edits do not overlap (each start is at least the end of the
// edit before) and every end lies within the text.
struct Edit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;

    bool operator==(const Edit&) const = default;
};

// True when `edits` keep that order within a text of `char_count` characters.
inline bool edits_in_order(std::span<const Edit> edits, std::size_t char_count) {
    std::size_t end = 0;
    for (const Edit& e : edits) {
        if (e.start < end || e.end < e.start || e.end > char_count) return false;
        end = e.end;
    }
    return true;
}

// Called by the writer with each value found inside a link target, a Word field instruction or a
// tooltip (decoded: entities and percent escapes), once per value; answers the plain text to write
// in its place. An answer equal to the value leaves the value's bytes as they stood.
using LinkCallback = std::function<std::string(std::string_view value)>;

// A masked copy: the file's bytes in the document's output format, and the document text with the
// same replacements (what the window shows as the masked text). `notices` tell the user what the
// copy left out to hold nothing unchecked (embedded objects emptied, pictures blanked), one
// sentence each, in Chinese; empty when nothing was left out.
struct MaskedCopy {
    std::string bytes;
    std::string text;
    std::vector<std::string> notices;
};

// A restored copy: the file's bytes and how many placeholders of the document text were put back
// (values restored inside links are not counted).
struct RestoredCopy {
    std::string bytes;
    std::size_t count = 0;
};

// Detection for an Office package embedded in the document being masked (a workbook in a Word
// file, say), and for the rest of a package's copy: the spans of a text whose lines are never joined.
using DetectEmbedded = std::function<Result<std::vector<Span>>(const std::string& text)>;

}  // namespace quorl
