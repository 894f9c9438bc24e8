// Masking a text by its spans, the preview pieces, and restoring.
#include "quorl/mask.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "char_offsets.h"
#include "placeholder_forms.h"
#include "quorl/aho_corasick.h"
#include "quorl/regex.h"

namespace quorl::mask {
namespace {

// The spans in the order the walk takes them: by start, stably (of spans starting together the one
// earlier in the list comes first). Spans that cannot be cut from the text are left out: empty ones
// (an empty original would restore as nothing), and ones that end before they start or past the end.
std::vector<const Span*> walk_order(std::span<const Span> spans, std::size_t char_count) {
    std::vector<const Span*> order;
    order.reserve(spans.size());
    for (const Span& s : spans)
        if (s.start < s.end && s.end <= char_count) order.push_back(&s);
    std::ranges::stable_sort(order, {}, [](const Span* s) { return s->start; });
    return order;
}

// Calls plain(byte_from, byte_to) for each unreplaced stretch (possibly empty) and
// replaced(span, byte_from, byte_to) for each span taken, in text order.
template <class Plain, class Replaced>
void walk(std::string_view text, std::span<const Span> spans, Plain&& plain, Replaced&& replaced) {
    const auto off = detail::char_offsets(text);
    const std::size_t n = off.size() - 1;
    std::size_t pos = 0;
    for (const Span* s : walk_order(spans, n)) {
        if (s->start < pos) continue;  // begins inside a span already replaced: dropped whole
        plain(off[pos], off[s->start]);
        replaced(*s, off[s->start], off[s->end]);
        pos = s->end;
    }
    plain(off[pos], off[n]);
}

}  // namespace

// --- Segment JSON ---

template <class Json>
static void segment_to_json(Json& j, const Segment& s) {
    j = Json::object();
    j["text"] = s.text;
    j["placeholder"] = s.placeholder ? Json(*s.placeholder) : Json(nullptr);
    j["kind"] = s.kind ? Json(std::string(kind_name(*s.kind))) : Json(nullptr);
}

void to_json(nlohmann::ordered_json& j, const Segment& segment) { segment_to_json(j, segment); }
void to_json(nlohmann::json& j, const Segment& segment) { segment_to_json(j, segment); }

// --- Masking ---

std::string mask(std::string_view text, std::span<const Span> spans, Mapping& mapping) {
    mapping.avoid_placeholders_in(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    walk(
        text, spans, [&](std::size_t a, std::size_t b) { out.append(text.substr(a, b - a)); },
        [&](const Span& s, std::size_t a, std::size_t b) {
            out += mapping.placeholder(s.kind, text.substr(a, b - a));
        });
    return out;
}

std::vector<Segment> segments(std::string_view text, std::span<const Span> spans, Mapping& mapping) {
    mapping.avoid_placeholders_in(text);
    std::vector<Segment> out;
    walk(
        text, spans,
        [&](std::size_t a, std::size_t b) {
            if (b > a) out.push_back({std::string(text.substr(a, b - a)), std::nullopt, std::nullopt});
        },
        [&](const Span& s, std::size_t a, std::size_t b) {
            std::string original(text.substr(a, b - a));
            std::string replacement = mapping.placeholder(s.kind, original);
            out.push_back({std::move(original), std::move(replacement), s.kind});
        });
    return out;
}

// --- Restoring ---

namespace {

using From = RestoredPiece::From;

// A placeholder form in the text: its byte range and its key with ASCII brackets.
struct Form {
    std::size_t start, end;
    std::string key;
};

// The user's replacements as one matcher: longest first (equal lengths keep the order they were set
// in), so that of two starting at one place the longer wins and of equal ones the earlier.
class Replacements {
public:
    explicit Replacements(const Mapping& mapping) {
        std::vector<std::pair<std::size_t, const CustomReplacement*>> pairs;
        pairs.reserve(mapping.custom.size());
        for (const auto& c : mapping.custom) pairs.emplace_back(detail::char_offsets(c.replacement).size() - 1, &c);
        std::ranges::stable_sort(pairs, std::greater<>{}, &std::pair<std::size_t, const CustomReplacement*>::first);
        if (pairs.empty()) return;
        std::vector<std::string_view> words;
        words.reserve(pairs.size());
        for (const auto& p : pairs) {
            words.push_back(p.second->replacement);
            by_word_.push_back(p.second);
        }
        // A matcher that cannot be built leaves the user replacements in place.
        if (auto built = AhoCorasick::build(words)) matcher_ = std::move(*built);
    }
    template <class Fn>
    void for_each(std::string_view stretch, Fn&& fn) const {
        if (!matcher_) return;
        matcher_->for_each(stretch, [&](const AhoCorasick::Hit& hit) { fn(hit.start, hit.end, *by_word_[hit.word]); });
    }

private:
    std::optional<AhoCorasick> matcher_;
    std::vector<const CustomReplacement*> by_word_;
};

// The values a clashing key stands for: the mapping's own first, then the others.
std::vector<std::string> clash_choices(const Mapping& mapping, std::string_view key, const std::string* own) {
    std::vector<std::string> choices;
    if (own) choices.push_back(*own);
    if (auto c = mapping.clashes.find(key); c != mapping.clashes.end())
        for (const auto& v : c->second)
            if (std::ranges::find(choices, v) == choices.end()) choices.push_back(v);
    return choices;
}

// The walk of restore_pieces and restore: calls piece(from, written, original, key) for each piece in
// text order, `original` null where nothing goes back and `key` the placeholder's key (empty for other
// pieces). Kept pieces may come one after another.
template <class Piece>
void walk_restore(std::string_view text, const Mapping& mapping, Piece&& piece) {
    // Every placeholder form, known or not: the known ones cut the text into stretches; the unknown
    // ones are read with the stretch (a user replacement may cover one) and, where none does, are
    // pieces of their own.
    std::vector<Form> known, unknown;
    detail::for_each_placeholder_form(text, [&](std::string_view key, std::size_t start, std::size_t end) {
        if (mapping.entries.contains(key) || mapping.clashes_at(key))
            known.push_back(Form{start, end, std::string(key)});
        // A number in other digits than ASCII ones ([人名１]) is no placeholder that masking writes: text.
        else if (key.size() >= 2 && key[key.size() - 2] >= '0' && key[key.size() - 2] <= '9')
            unknown.push_back(Form{start, end, std::string(key)});
    });
    const Replacements replacements(mapping);
    auto next_unknown = unknown.begin();
    // Text as written between the places that put something back, with its unknown forms apart.
    auto kept = [&](std::size_t from, std::size_t to) {
        while (next_unknown != unknown.end() && next_unknown->start < from) ++next_unknown;
        for (; next_unknown != unknown.end() && next_unknown->end <= to; ++next_unknown) {
            if (next_unknown->start > from)
                piece(From::Kept, text.substr(from, next_unknown->start - from), nullptr, "");
            piece(From::Unknown, text.substr(next_unknown->start, next_unknown->end - next_unknown->start), nullptr,
                  next_unknown->key);
            from = next_unknown->end;
        }
        if (to > from) piece(From::Kept, text.substr(from, to - from), nullptr, "");
    };
    auto stretch = [&](std::size_t from, std::size_t to) {
        std::size_t pos = from;
        replacements.for_each(text.substr(from, to - from),
                              [&](std::size_t a, std::size_t b, const CustomReplacement& c) {
                                  kept(pos, from + a);
                                  const std::string_view written = text.substr(from + a, b - a);
                                  if (mapping.clashes_at(c.replacement))
                                      piece(From::Clash, written, nullptr, c.replacement);
                                  else piece(From::Replacement, written, &c.original, c.replacement);
                                  pos = from + b;
                              });
        kept(pos, to);
    };
    std::size_t pos = 0;
    for (const Form& f : known) {
        stretch(pos, f.start);
        const std::string_view written = text.substr(f.start, f.end - f.start);
        const auto entry = mapping.entries.find(f.key);
        if (mapping.clashes_at(f.key)) piece(From::Clash, written, nullptr, f.key);
        else piece(From::Placeholder, written, &entry->second, f.key);
        pos = f.end;
    }
    stretch(pos, text.size());
}

}  // namespace

bool holds_placeholder(std::string_view text) { return detail::placeholder_regex().is_match(text); }

bool opens_like_placeholder(std::string_view text) {
    for (std::string_view open : detail::OPENING_BRACKETS)
        if (text.starts_with(open)) return true;
    return false;
}

std::vector<RestoredPiece> restore_pieces(std::string_view text, const Mapping& mapping) {
    std::vector<RestoredPiece> out;
    walk_restore(text, mapping,
                 [&](From from, std::string_view written, const std::string* original, std::string_view key) {
                     if (from == From::Kept && !out.empty() && out.back().from == From::Kept) {
                         out.back().written.append(written);
                         return;
                     }
                     RestoredPiece p;
                     p.from = from;
                     p.written = std::string(written);
                     if (original) p.original = *original;
                     if (from == From::Clash) {
                         const auto own = mapping.entries.find(key);
                         p.choices = clash_choices(mapping, key, own == mapping.entries.end() ? nullptr : &own->second);
                     }
                     p.own = from == From::Placeholder && mapping.held_in_text(key);
                     out.push_back(std::move(p));
                 });
    return out;
}

std::string restore(std::string_view text, const Mapping& mapping) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    walk_restore(text, mapping, [&](From, std::string_view written, const std::string* original, std::string_view) {
        if (original) out += *original;
        else out.append(written);
    });
    return out;
}

}  // namespace quorl::mask
