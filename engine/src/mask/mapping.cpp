// The mapping table: handing out replacements, user replacements, merging and rebuilding.
#include "quorl/mapping.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "placeholder_forms.h"
#include "quorl/char_text.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace quorl::mask {
namespace {

// Suffixes that tell apart different originals with the same partial mask: the second one gets 乙,
// the tenth 癸, the eleventh 11, and so on.
constexpr std::string_view CLASH_STEMS = "乙丙丁戊己庚辛壬癸";
constexpr std::size_t CLASH_STEM_COUNT = 9;
constexpr std::size_t CLASH_STEM_BYTES = 3;

void append_clash_suffix(std::string& out, std::size_t i) {
    if (i < CLASH_STEM_COUNT) out += CLASH_STEMS.substr(i * CLASH_STEM_BYTES, CLASH_STEM_BYTES);
    else out += std::to_string(i + 2);
}

// The place of `key` among the clash candidates of `base` (0 for the base itself, p for the base with
// the (p-1)-th suffix), or nothing when it is not one of them.
std::optional<std::size_t> clash_position(Kind kind, std::string_view base, std::string_view key) {
    if (!key.starts_with(base)) return std::nullopt;
    std::string_view rest = key.substr(base.size());
    if (rest.empty()) return 0;
    if (kind != Kind::Person) {
        constexpr std::string_view open = "（", close = "）";
        if (!rest.starts_with(open) || !rest.ends_with(close) || rest.size() < open.size() + close.size())
            return std::nullopt;
        rest = rest.substr(open.size(), rest.size() - open.size() - close.size());
    }
    for (std::size_t i = 0; i < CLASH_STEM_COUNT; ++i)
        if (rest == CLASH_STEMS.substr(i * CLASH_STEM_BYTES, CLASH_STEM_BYTES)) return i + 1;
    // Numbers from 11 on, written without leading zeros.
    if (rest.empty() || rest[0] == '0') return std::nullopt;
    std::size_t n = 0;
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (ec != std::errc() || ptr != rest.data() + rest.size() || n < 11) return std::nullopt;
    return n - 1;
}

}  // namespace

std::string_view style_name(Style style) {
    switch (style) {
        case Style::Placeholder: return "Placeholder";
        case Style::Partial: return "Partial";
        case Style::Stars: return "Stars";
    }
    return "Placeholder";
}

std::optional<Style> style_from_name(std::string_view name) {
    for (Style s : {Style::Placeholder, Style::Partial, Style::Stars})
        if (style_name(s) == name) return s;
    return std::nullopt;
}

std::optional<NumberedKey> parse_numbered_key(std::string_view key) {
    if (key.size() < 3 || key.front() != '[' || key.back() != ']') return std::nullopt;
    static LazyRegex slot;
    const Regex& re = slot.get(R"(^\[(\p{Han}+?|[A-Za-z]+?)(\d+)\]$)");
    Captures caps;
    if (!re.captures_at(key, 0, caps)) return std::nullopt;
    auto lm = *caps.get(1), dm = *caps.get(2);
    auto kind = from_label(key.substr(lm.start, lm.end - lm.start));
    if (!kind) return std::nullopt;
    std::string_view digits = key.substr(dm.start, dm.end - dm.start);
    std::uint64_t n = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ptr != digits.data() + digits.size()) return NumberedKey{*kind, 0};  // not ASCII digits
    if (ec != std::errc() || n > kMaxPlaceholderNumber) return NumberedKey{*kind, 0};
    return NumberedKey{*kind, n};
}

// --- Handing out replacements ---

std::string Mapping::placeholder(Kind kind, std::string_view original) {
    // A user replacement that came to stand for two values (merge) is not handed out again.
    for (const auto& c : custom)
        if (c.kind == kind && c.original == original && !clashes.contains(c.replacement)) return c.replacement;
    if (auto it = lookup_.find(LookupKeyView{kind, original}); it != lookup_.end()) return it->second;

    std::string replacement;
    switch (style) {
        case Style::Placeholder: replacement = next_numbered(kind, original); break;
        case Style::Partial: replacement = unique_partial(kind, original); break;
        case Style::Stars: replacement.assign(std::clamp<std::size_t>(utf8::char_count(original), 2, 10), '*'); break;
    }
    lookup_.insert_or_assign(LookupKey{kind, std::string(original)}, replacement);
    return replacement;
}

std::string Mapping::next_numbered(Kind kind, std::string_view original) {
    std::uint64_t& n = counters_[kind];
    std::string key;
    while (true) {
        ++n;
        key.clear();
        key += '[';
        key += label(kind);
        key += std::to_string(n);
        key += ']';
        // A key that already stands for another original (a user replacement of that shape, or an
        // entry the counter did not account for) is passed over: taking it would make the earlier
        // original unrestorable. So is a key that a masked text held in some placeholder form:
        // restoring would turn the user's own text into this original. A key that stands for two
        // values is never handed out again, not even for one of them.
        if (avoided_.contains(key) || clashes.contains(key)) continue;
        auto it = entries.find(key);
        if (it == entries.end() || it->second == original) break;
    }
    entries.insert_or_assign(key, std::string(original));
    return key;
}

std::string Mapping::unique_partial(Kind kind, std::string_view original) {
    // The candidates for a base mask are, in order, the base itself (position 0) and the base with
    // 乙, 丙, … 癸, 11, 12, … (positions 1, 2, …); the replacement is the first candidate that is
    // free or already stands for this original.
    const std::string base = partial_mask(kind, original);
    auto candidate = [&](std::size_t p) {
        std::string c = base;
        if (p == 0) return c;
        if (kind == Kind::Person) {
            append_clash_suffix(c, p - 1);
        } else {
            c += "（";
            append_clash_suffix(c, p - 1);
            c += "）";
        }
        return c;
    };

    // Candidates below `taken` are all held by some original; one of them may be this original's.
    std::size_t& taken = clash_taken_[base];
    std::optional<std::size_t> chosen;
    if (auto held = held_by_.find(original); held != held_by_.end()) {
        for (const auto& key : held->second) {
            auto p = clash_position(kind, base, key);
            if (p && *p < taken && (!chosen || *p < *chosen)) chosen = p;
        }
    }
    std::string result;
    if (chosen) {
        result = candidate(*chosen);
    } else {
        for (std::size_t p = taken;; ++p) {
            result = candidate(p);
            auto it = used_.find(result);
            if (it == used_.end() || it->second == original) break;
        }
    }

    if (auto [it, inserted] = used_.try_emplace(result, original); inserted)
        held_by_[std::string(original)].push_back(result);
    while (used_.contains(candidate(taken))) ++taken;
    return result;
}

// --- User replacements ---

void Mapping::set_custom(Kind kind, std::string_view original, std::string_view replacement) {
    const std::string_view r = utf8::trim(replacement);

    auto same_pair = [&](const CustomReplacement& c) { return c.kind == kind && c.original == original; };
    if (auto it = std::ranges::find_if(custom, same_pair); it != custom.end()) {
        std::string old = std::move(it->replacement);
        custom.erase(it);
        // A bracketed replacement keeps its entry: text masked with it stays restorable. An entry
        // that meanwhile stands for another original is not ours to remove.
        if (auto e = entries.find(old); e != entries.end() && e->second == original && (old.empty() || old[0] != '['))
            entries.erase(e);
    }

    if (r.empty() || r == original) return;
    custom.push_back({kind, std::string(original), std::string(r)});
    entries.insert_or_assign(std::string(r), std::string(original));
    if (auto numbered = parse_numbered_key(r)) raise_counter(numbered->kind, numbered->number);
}

Result<void> Mapping::check_custom(Kind kind, std::string_view original, std::string_view replacement,
                                   std::string_view text) const {
    // Restore puts back originals, whatever their kind: a replacement shared by one original under
    // two kinds restores right, so only the original decides what clashes.
    (void)kind;
    const std::string_view r = utf8::trim(replacement);
    if (r.empty() || r == original) return {};  // only clears
    const std::string quoted = "「" + std::string(r) + "」";

    if (utf8::char_count(r) < 2)
        return fail("替换文字至少要两个字：" + quoted + "太短，还原时会把回复里别处的同一个字也换掉");

    auto taken_by = [&](const std::string& other) {
        return fail(quoted + "已是「" + other + "」的替换文字，还原时两者会混在一起，请换一个");
    };
    if (auto e = entries.find(r); e != entries.end() && e->second != original) return taken_by(e->second);
    if (auto c = clashes.find(r); c != clashes.end()) return taken_by(c->second.front());
    for (const auto& c : custom)
        if (c.replacement == r && c.original != original) return taken_by(c.original);
    if (auto u = used_.find(r); u != used_.end() && u->second != original) return taken_by(u->second);

    // Placeholder forms inside the replacement come back before user replacements do, so a form of
    // any entry there would break the replacement apart; only the whole replacement being this
    // original's own placeholder restores as intended.
    std::optional<Error> form_error;
    detail::for_each_placeholder_form(r, [&](std::string_view key, std::size_t start, std::size_t end) {
        if (form_error) return;
        auto e = entries.find(key);
        if (e == entries.end()) return;
        if (start == 0 && end == r.size() && e->second == original) return;
        form_error = Error(quoted + "里的「" + std::string(r.substr(start, end - start)) + "」是「" + e->second +
                           "」的占位符，还原时会换成它，请换一个");
    });
    if (form_error) return std::unexpected(std::move(*form_error));

    // Where the text holds the replacement outside the original's places, restoring the masked text
    // would put the original there too. Mask the text with the replacement alone (every place of the
    // original) and look for the replacement as restore does, leftmost first: every find must be one
    // of the places just written.
    if (!text.empty() && !original.empty()) {
        std::string masked;
        std::vector<std::size_t> written;
        std::size_t pos = 0;
        for (std::size_t f; (f = text.find(original, pos)) != std::string_view::npos; pos = f + original.size()) {
            masked.append(text.substr(pos, f - pos));
            written.push_back(masked.size());
            masked.append(r);
        }
        masked.append(text.substr(pos));
        auto next_written = written.begin();
        for (std::size_t f, from = 0; (f = masked.find(r, from)) != std::string::npos; from = f + r.size()) {
            while (next_written != written.end() && *next_written < f) ++next_written;
            if (next_written == written.end() || *next_written != f)
                return fail("原文里别处也有" + quoted + "：还原时那里也会被换成「" + std::string(original) +
                            "」，请换一个替换文字");
        }
    }
    return {};
}

void Mapping::avoid_placeholders_in(std::string_view text) {
    detail::for_each_placeholder_form(text, [&](std::string_view key, std::size_t, std::size_t) {
        if (!avoided_.contains(key)) avoided_.emplace(key);
    });
}

std::vector<std::string> Mapping::own_placeholders() const {
    std::vector<std::string> out(avoided_.begin(), avoided_.end());
    std::ranges::sort(out);
    return out;
}

std::vector<std::string> Mapping::ambiguous_placeholders() const {
    std::vector<std::string> out;
    for (const auto& [key, original] : entries)
        if (avoided_.contains(key)) out.push_back(key);
    return out;
}

// --- Whole-table operations ---

std::vector<std::string> Mapping::merge(const Mapping& other) {
    std::vector<std::string> new_clashes;
    // Records that `key`, which `entries` holds for another value, also stood for `value`.
    auto clash = [&](const std::string& key, const std::string& value) {
        auto& others = clashes[key];
        if (others.empty()) new_clashes.push_back(key);
        if (std::ranges::find(others, value) == others.end()) others.push_back(value);
    };
    for (const auto& [key, value] : other.entries) {
        auto [it, inserted] = entries.try_emplace(key, value);
        if (!inserted && it->second != value) clash(key, value);
    }
    for (const auto& [key, values] : other.clashes) {
        const auto held = entries.find(key);
        for (const auto& value : values)
            if (held != entries.end() && held->second != value) clash(key, value);
    }
    for (const auto& c : other.custom) {
        // A replacement that stands for another value here already is not taken for this one
        // (restore shows the clash); one kept with the value it stands for here is.
        if (auto held = entries.find(c.replacement);
            clashes.contains(c.replacement) && (held == entries.end() || held->second != c.original))
            continue;
        bool present = std::ranges::any_of(
            custom, [&](const CustomReplacement& d) { return d.kind == c.kind && d.original == c.original; });
        if (!present) custom.push_back(c);
    }
    avoided_.insert(other.avoided_.begin(), other.avoided_.end());
    rebuild();
    return new_clashes;
}

void Mapping::rebuild() {
    lookup_.clear();
    counters_.clear();
    for (const auto& [key, value] : entries) {
        auto numbered = parse_numbered_key(key);
        if (!numbered) continue;
        raise_counter(numbered->kind, numbered->number);
        // A key that stands for two values is not taken for either of them again.
        if (!clashes.contains(key)) lookup_.insert_or_assign(LookupKey{numbered->kind, value}, key);
    }
    // User replacements shaped like numbered placeholders hold their numbers too, even when merged
    // from a file without the matching entry.
    for (const auto& c : custom)
        if (auto numbered = parse_numbered_key(c.replacement)) raise_counter(numbered->kind, numbered->number);
}

void Mapping::raise_counter(Kind kind, std::uint64_t n) {
    auto& counter = counters_[kind];
    counter = std::max(counter, n);
}

// --- Derived tables ---

std::optional<std::string_view> Mapping::looked_up(Kind kind, std::string_view original) const {
    auto it = lookup_.find(LookupKeyView{kind, original});
    if (it == lookup_.end()) return std::nullopt;
    return std::string_view(it->second);
}

std::uint64_t Mapping::counter(Kind kind) const {
    auto it = counters_.find(kind);
    return it == counters_.end() ? 0 : it->second;
}

}  // namespace quorl::mask
