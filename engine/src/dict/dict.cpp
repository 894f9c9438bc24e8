// The user dictionary and its lazily built matcher.
#include "quorl/dict.h"

#include "quorl/utf8.h"

namespace quorl::dict {

// Sanitizes and trims the word and drops it if blank. Resetting the automaton makes the next
// detect rebuild it with this entry, and clearing build_failed_ lets a build that failed before be
// tried again.
void Dict::add(std::string_view word, Kind kind) {
    const std::string clean = utf8::sanitize(word);
    std::string trimmed(utf8::trim(clean));
    if (trimmed.empty()) return;
    entries_.push_back(Entry{std::move(trimmed), kind});
    automaton_.reset();
    build_failed_ = false;
}

void Dict::clear() {
    entries_.clear();
    automaton_.reset();
    build_failed_ = false;
}

// Does nothing when the automaton already exists or there are no entries. The words are views into
// entries_ in entry order, so a hit's word index is also an entry index. A failed build sets
// build_failed_, which stops detect from retrying until add or clear.
Result<void> Dict::prepare() {
    if (automaton_ || entries_.empty()) return {};
    std::vector<std::string_view> words;
    words.reserve(entries_.size());
    for (const auto& e : entries_) words.push_back(e.word);
    auto built = AhoCorasick::build(words);
    if (!built) {
        build_failed_ = true;
        return std::unexpected(std::move(built.error()));
    }
    automaton_ = std::move(*built);
    return {};
}

std::vector<Span> Dict::detect(const CharText& text) {
    std::vector<Span> out;
    if (entries_.empty() || build_failed_) return out;
    // A Result<void> that holds an error converts to false, so a failed build returns no spans.
    if (!automaton_ && !prepare()) return out;
    automaton_->for_each(text.text, [&](const AhoCorasick::Hit& h) {
        // The hit's start and end are converted with text.ch, and its word index selects the entry
        // whose kind the span takes.
        out.push_back(Span{text.ch(h.start), text.ch(h.end), entries_[h.word].kind, Source::User});
    });
    return out;
}

// Each line is a word with an optional label after a tab, ',' or full-width comma. The label ends
// at the next separator and anything after that is ignored. "ACME,org,x" gives the word "ACME" and
// hands "org" to from_label. A line without a separator, or with a label that from_label rejects,
// gets Kind::Custom.
std::vector<std::pair<std::string, Kind>> parse_lines(std::string_view text) {
    std::vector<std::pair<std::string, Kind>> out;
    // Only one trailing newline is dropped, so a final newline adds no empty line. Empty text
    // still loops once and yields one entry with an empty word.
    if (text.ends_with('\n')) text.remove_suffix(1);
    // Finds the first separator at or after `from`: tab, ',' or the full-width comma.
    auto next_separator = [](std::string_view line, std::size_t from, std::size_t& width) {
        for (std::size_t i = from; i < line.size(); ++i) {
            if (line[i] == '\t' || line[i] == ',') return width = 1, i;
            if (line.substr(i, 3) == "\xEF\xBC\x8C") return width = 3, i;
        }
        return width = 0, std::string_view::npos;
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Handles CRLF line ends.
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::size_t w;
        std::size_t sep = next_separator(line, 0, w);
        if (sep == std::string_view::npos) {
            out.emplace_back(std::string(utf8::trim(line)), Kind::Custom);
        } else {
            std::size_t w2;
            std::size_t label_end = next_separator(line, sep + w, w2);
            std::string_view label = line.substr(
                sep + w, label_end == std::string_view::npos ? std::string_view::npos : label_end - sep - w);
            out.emplace_back(std::string(utf8::trim(line.substr(0, sep))),
                             from_label(utf8::trim(label)).value_or(Kind::Custom));
        }
        start = end + 1;
    }
    return out;
}

}  // namespace quorl::dict
