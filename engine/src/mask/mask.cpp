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

struct Restored {
    std::size_t start, end;       // byte range in the masked text
    const std::string* original;  // the value of the entry
};

std::vector<Restored> find_placeholders(std::string_view text, const Mapping& mapping) {
    std::vector<Restored> found;
    detail::for_each_placeholder_form(text, [&](std::string_view key, std::size_t start, std::size_t end) {
        if (auto it = mapping.entries.find(key); it != mapping.entries.end())
            found.push_back({start, end, &it->second});
    });
    return found;
}

}  // namespace

bool holds_placeholder(std::string_view text) { return detail::placeholder_regex().is_match(text); }

std::string restore(std::string_view text, const Mapping& mapping) {
    const auto placeholders = find_placeholders(text, mapping);

    // The user's replacements, longest first (equal lengths keep the order they were set in), so
    // that of two starting at one place the longer wins and of equal ones the earlier.
    struct Pair {
        std::size_t chars;
        const CustomReplacement* custom;
    };
    std::vector<Pair> pairs;
    pairs.reserve(mapping.custom.size());
    for (const auto& c : mapping.custom) pairs.push_back({detail::char_offsets(c.replacement).size() - 1, &c});
    std::ranges::stable_sort(pairs, std::greater<>{}, &Pair::chars);
    std::optional<AhoCorasick> matcher;
    if (!pairs.empty()) {
        std::vector<std::string_view> words;
        words.reserve(pairs.size());
        for (const auto& p : pairs) words.push_back(p.custom->replacement);
        if (auto built = AhoCorasick::build(words)) matcher = std::move(*built);
        // A matcher that cannot be built leaves the user replacements in place.
    }

    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // The user replacements are put back only in the stretches between restored placeholders, so
    // an original that was just put back is never rewritten by a user replacement it contains.
    auto put_back_custom = [&](std::string_view stretch) {
        if (!matcher) {
            out.append(stretch);
            return;
        }
        std::size_t pos = 0;
        matcher->for_each(stretch, [&](const AhoCorasick::Hit& hit) {
            out.append(stretch.substr(pos, hit.start - pos));
            out += pairs[hit.word].custom->original;
            pos = hit.end;
        });
        out.append(stretch.substr(pos));
    };
    std::size_t pos = 0;
    for (const auto& p : placeholders) {
        put_back_custom(text.substr(pos, p.start - pos));
        out += *p.original;
        pos = p.end;
    }
    put_back_custom(text.substr(pos));
    return out;
}

}  // namespace quorl::mask
