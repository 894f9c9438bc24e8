// The PowerPoint 97-2003 reader: a walk over the record tree of the "PowerPoint Document" stream,
// then the cleaning of the gathered slides and notes.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "ppt_walk.h"
#include "quorl/char_text.h"
#include "quorl/legacy.h"
#include "quorl/ole.h"
#include "quorl/utf8.h"
#include "util/text_codec.h"
#include "util/little_endian.h"

namespace quorl::legacy {
namespace {

constexpr std::uint16_t kSlide = 1006;
constexpr std::uint16_t kNotes = 1008;
constexpr std::uint16_t kSlidePersistAtom = 1011;
constexpr std::uint16_t kMainMaster = 1016;
constexpr std::uint16_t kHandout = 4041;
constexpr std::uint16_t kTextCharsAtom = 4000;
constexpr std::uint16_t kTextBytesAtom = 4008;
constexpr std::uint16_t kSlideListWithText = 4080;
constexpr std::uint16_t kCryptSession10Container = 0x2F14;
// The header token of the "Current User" stream of an encrypted presentation.
constexpr std::uint32_t kEncryptedDocumentToken = 0xF3D1C4DF;

using le::u16;
using le::u32;

// Vertical tabs, then carriage returns, become line feeds.
std::string lines_of(std::string text) {
    for (char& c : text)
        if (c == '\x0B' || c == '\r') c = '\n';
    return text;
}

// Routes one text by context: notes go to the notes list, Discard drops it, and any other context
// appends to the newest slide, creating a first slide when text comes before any slide record.
void put_text(std::string text, PptContext context, PptWalk& walk) {
    switch (context) {
        case PptContext::Notes: walk.notes.push_back(std::move(text)); break;
        case PptContext::Discard: break;
        default:
            if (walk.slides.empty()) walk.slides.emplace_back();
            walk.slides.back().push_back(std::move(text));
    }
}

// True for text that trims to nothing or to a lone asterisk; such texts are dropped from slides
// and notes.
bool blank_or_star(std::string_view s) {
    const std::string_view t = utf8::trim(s);
    return t.empty() || t == "*";
}

// True when the presentation is encrypted: the current-user record says so, or the file holds the
// encrypted summary stream that takes the place of the plain one.
bool marked_encrypted(const Ole& ole) {
    if (ole.find("EncryptedSummary")) return true;
    auto user = ole.stream("Current User");
    // The size check keeps the four-byte read at offset 12 inside the stream, since it covers
    // bytes 12 to 15.
    return user && user->size() >= 16 && u32(*user, 12) == kEncryptedDocumentToken;
}

}  // namespace

void walk_ppt(std::string_view stream, std::size_t start, std::size_t end, PptContext context, PptWalk& walk,
              int depth) {
    // Caps recursion on nested containers; records deeper than the limit are skipped silently.
    if (depth > kMaxPptDepth) return;
    if (end > stream.size()) end = stream.size();
    std::size_t pos = start;
    // A full 8-byte header must fit. Checking pos <= end first keeps the unsigned subtraction from
    // wrapping.
    while (pos <= end && end - pos >= 8) {
        const std::uint16_t head = u16(stream, pos);
        const std::uint16_t type = u16(stream, pos + 2);
        const std::uint32_t length = u32(stream, pos + 4);
        const std::size_t body = pos + 8;
        // A length that runs past the range is clipped. For example, body 100, end 120 and length
        // 50 give body_end 120.
        const std::size_t body_end = length > end - body ? end : body + length;
        // A low nibble of 0xF marks a container; the upper 12 bits of the same field are the
        // instance.
        const bool container = (head & 0x0F) == 0x0F;
        const std::uint16_t instance = head >> 4;
        const std::string_view bytes = stream.substr(body, body_end - body);
        switch (type) {
            case kSlide:
                // Each slide container opens a new slide, so the texts under it land in that
                // slide.
                walk.slides.emplace_back();
                walk_ppt(stream, body, body_end, PptContext::Slide, walk, depth + 1);
                break;
            case kNotes: walk_ppt(stream, body, body_end, PptContext::Notes, walk, depth + 1); break;
            case kSlidePersistAtom:
                // Inside a slide list, each persist atom opens a new slide, and the text atoms
                // that follow it gather there.
                if (context == PptContext::SlideList) walk.slides.emplace_back();
                break;
            case kMainMaster:
            // Master and handout subtrees are skipped, so their text never reaches the output.
            case kHandout: break;
            case kTextCharsAtom: put_text(lines_of(codec::utf16le(bytes)), context, walk); break;
            case kTextBytesAtom: put_text(lines_of(codec::bom_or_cp1252(bytes)), context, walk); break;
            case kSlideListWithText: {
                // Instance 0 holds slide text, instance 2 holds notes, and any other instance is
                // walked but its texts are dropped.
                const PptContext inner = instance == 0   ? PptContext::SlideList
                                         : instance == 2 ? PptContext::Notes
                                                         : PptContext::Discard;
                walk_ppt(stream, body, body_end, inner, walk, depth + 1);
                break;
            }
            case kCryptSession10Container: walk.encrypted = true; break;
            default:
                // Other containers are walked in the same context; unknown atoms are skipped.
                if (container) walk_ppt(stream, body, body_end, context, walk, depth + 1);
        }
        // Moving to the clipped body_end means a record whose length overruns the range ends the
        // loop.
        pos = body_end;
    }
}

Result<std::vector<Slide>> read_ppt(std::string_view bytes) {
    auto ole = Ole::open(bytes);
    if (!ole) return std::unexpected(std::move(ole.error()));
    auto stream = ole->stream("PowerPoint Document");
    if (!stream) return std::unexpected(std::move(stream.error()));
    // An encrypted presentation's records are ciphertext: walking them would give an empty deck
    // (or noise) and pass it off as the file's content.
    if (marked_encrypted(*ole)) return fail(kPowerPointPassword, Error::Code::Password);

    PptWalk walk;
    walk_ppt(*stream, 0, stream->size(), PptContext::TopLevel, walk, 0);
    // The walk may find an encryption container even when the stream markers did not flag the
    // file.
    if (walk.encrypted) return fail(kPowerPointPassword, Error::Code::Password);

    std::vector<Slide> slides;
    for (auto& slide : walk.slides) {
        Slide kept;
        // Duplicates are removed within one slide only, and the first occurrence keeps its place.
        std::unordered_set<std::string> seen;
        for (auto& s : slide) {
            if (blank_or_star(s) || !seen.insert(s).second) continue;
            kept.push_back(std::move(s));
        }
        // A slide left with no text after filtering is dropped.
        if (!kept.empty()) slides.push_back(std::move(kept));
    }
    Slide notes;
    for (auto& n : walk.notes)
        if (!blank_or_star(n)) notes.push_back(std::move(n));
    // Notes from every slide are gathered into one final slide, led by a label line, and only when
    // at least one note survives filtering.
    if (!notes.empty()) {
        notes.insert(notes.begin(), "【演讲者备注】");
        slides.push_back(std::move(notes));
    }
    return slides;
}

}  // namespace quorl::legacy
