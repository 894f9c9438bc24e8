// The seekers of copies (quorl/copy_edits.h): the values of a masked copy, in text and in the bytes of
// binary data, and the placeholders of a restored copy.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorl/copy_edits.h"
#include "quorl/mapping.h"
#include "quorl/utf8.h"
#include "placeholder_forms.h"
#include "util/text_codec.h"

namespace quorl::office {

namespace {

// The characters of a value: the bytes that are no continuation byte.
std::size_t chars_of(std::string_view s) { return utf8::char_starts(s).size() - 1; }

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Texts in GBK, through one converter.
class Gbk {
public:
    Gbk() {
        UErrorCode status = U_ZERO_ERROR;
        conv_ = ucnv_open("GBK", &status);
        if (U_FAILURE(status)) conv_ = nullptr;
        else ucnv_setFromUCallBack(conv_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    ~Gbk() {
        if (conv_) ucnv_close(conv_);
    }
    Gbk(const Gbk&) = delete;
    Gbk& operator=(const Gbk&) = delete;

    // A text's GBK bytes, or none when a character has no GBK form.
    std::optional<std::string> operator()(std::string_view utf8_text) {
        if (!conv_) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        std::u16string units(utf8_text.size() + 1, u'\0');
        int32_t n = 0;
        u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &n, utf8_text.data(),
                      static_cast<int32_t>(utf8_text.size()), &status);
        if (U_FAILURE(status)) return std::nullopt;
        ucnv_resetFromUnicode(conv_);
        std::string out(static_cast<std::size_t>(n) * 2 + 8, '\0');
        const int32_t len =
            ucnv_fromUChars(conv_, out.data(), static_cast<int32_t>(out.size()), units.data(), n, &status);
        if (U_FAILURE(status)) return std::nullopt;
        out.resize(static_cast<std::size_t>(len));
        return out;
    }

private:
    UConverter* conv_ = nullptr;
};

bool all_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// --- Seekers ---

bool ValueSeeker::searched(std::string_view value) {
    const std::size_t chars = chars_of(value);
    if (chars < 2) return false;
    const bool digits = std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    return !(digits && chars < 6);
}

// --- Word parts ---

namespace {

// The words [begin, end) as automata that each fit the automaton's state limit: one for all of them,
// or, when that one is refused, the two halves apart. A single word that does not fit is refused.
// `first`: the index in the whole list of words[0].
Result<void> build_parts(const std::vector<std::string_view>& words, std::size_t begin, std::size_t end,
                         std::size_t first, std::vector<AhoCorasick>& parts, std::vector<std::size_t>& first_word) {
    const std::vector<std::string_view> some(words.begin() + static_cast<std::ptrdiff_t>(begin),
                                             words.begin() + static_cast<std::ptrdiff_t>(end));
    auto built = AhoCorasick::build(some);
    if (built) {
        parts.push_back(std::move(*built));
        first_word.push_back(first + begin);
        return {};
    }
    if (end - begin < 2) return fail("有一个值太长，无法核查副本中是否还留有它");
    const std::size_t mid = begin + (end - begin) / 2;
    if (auto r = build_parts(words, begin, mid, first, parts, first_word); !r) return r;
    return build_parts(words, mid, end, first, parts, first_word);
}

// Whether occurrence `a` comes before `b` in a leftmost-longest search over all words.
bool before(const AhoCorasick::Hit& a, const AhoCorasick::Hit& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.word < b.word;
}

}  // namespace

Result<WordParts> WordParts::build(const std::vector<std::string_view>& words, std::size_t part_bytes) {
    WordParts out;
    if (auto r = out.append(words, 0, part_bytes); !r) return std::unexpected(std::move(r.error()));
    return out;
}

Result<void> WordParts::append(const std::vector<std::string_view>& words, std::size_t first, std::size_t part_bytes) {
    std::size_t begin = 0;
    std::size_t bytes = 0;
    for (std::size_t w = 0; w <= words.size(); ++w) {
        if (w < words.size() && (w == begin || bytes + words[w].size() <= part_bytes)) {
            bytes += words[w].size();
            continue;
        }
        if (w > begin)
            if (auto r = build_parts(words, begin, w, first, parts_, first_word_); !r) return r;
        begin = w;
        bytes = w < words.size() ? words[w].size() : 0;
    }
    return {};
}

std::optional<AhoCorasick::Hit> WordParts::find_first(std::string_view text, std::size_t from, Ahead* ahead) const {
    if (parts_.size() == 1 && !ahead) {
        auto hit = parts_[0].find_first(text, from);
        return hit;
    }
    if (ahead && ahead->next.size() != parts_.size()) {
        ahead->next.assign(parts_.size(), std::nullopt);
        ahead->searched_from.assign(parts_.size(), SIZE_MAX);
    }
    std::optional<AhoCorasick::Hit> best;
    for (std::size_t p = 0; p < parts_.size(); ++p) {
        std::optional<AhoCorasick::Hit> hit;
        // A part's first occurrence from an earlier place stays its first one from here while it
        // does not start before here; none from an earlier place is none from here too.
        if (ahead && ahead->searched_from[p] != SIZE_MAX && ahead->searched_from[p] <= from &&
            (!ahead->next[p] || ahead->next[p]->start >= from)) {
            hit = ahead->next[p];
        } else {
            hit = parts_[p].find_first(text, from);
            if (hit) hit->word += first_word_[p];
            if (ahead) {
                ahead->next[p] = hit;
                ahead->searched_from[p] = from;
            }
        }
        if (hit && (!best || before(*hit, *best))) best = hit;
    }
    return best;
}

// --- Value seeker ---

ValueSeeker::ValueSeeker(const Pairs& pairs, bool binary) {
    if (auto r = take(pairs, true, binary, {}); !r) panic("the sweep's matcher cannot be built: " + r.error().full());
}

Result<ValueSeeker> ValueSeeker::make(const Pairs& pairs, bool binary, const ValueSeekerLimits& limits) {
    ValueSeeker seeker;
    if (auto r = seeker.take(pairs, true, binary, limits); !r) return std::unexpected(std::move(r.error()));
    return seeker;
}

Result<void> ValueSeeker::add(const Pairs& pairs, bool binary, const ValueSeekerLimits& limits) {
    return take(pairs, true, binary, limits);
}

Result<void> ValueSeeker::add_unreplaced(const Pairs& pairs, const ValueSeekerLimits& limits) {
    return take(pairs, false, false, limits);
}

Result<void> ValueSeeker::take(const Pairs& pairs, bool replacing, bool binary, const ValueSeekerLimits& limits) {
    // The values held by their index; the new ones by their index in `pairs` (moved in at the end,
    // when nothing points into the values held any more).
    const std::size_t held = values_.size();
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(held + pairs.size());
    for (std::size_t i = 0; i < held; ++i) index.emplace(values_[i], i);
    std::vector<std::size_t> fresh;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto& [value, replacement] = pairs[k];
        if (!searched(value) || !utf8::is_valid(value)) continue;
        const auto [at, inserted] = index.emplace(value, held + fresh.size());
        if (inserted) {
            fresh.push_back(k);
        } else if (replacing && at->second < held && !replaced_[at->second]) {
            replacements_[at->second] = replacement;
            replaced_[at->second] = true;
            note_placeholder(replacement);
        }
    }
    const bool new_binary = binary && !binary_ready_;
    if (fresh.empty() && !new_binary) return {};

    // The bounds first, over every value and form, then the automata of what is new.
    const auto too_many = [] { return fail("文档中不同的值太多，无法核查副本中是否都已遮盖；请把文档分成几份再导出"); };
    const auto value_at = [&](std::size_t i) -> std::string_view {
        return i < held ? std::string_view(values_[i]) : std::string_view(pairs[fresh[i - held]].first);
    };
    std::size_t total = bytes_;
    std::vector<std::string_view> words;
    words.reserve(fresh.size());
    for (std::size_t k : fresh) {
        total += pairs[k].first.size();
        if (total > limits.total_bytes) return too_many();
        words.push_back(pairs[k].first);
    }
    std::vector<std::string> binary_forms;
    std::vector<std::size_t> binary_value;
    if (new_binary) {
        Gbk gbk;
        for (std::size_t i = 0; i < held + fresh.size(); ++i) {
            const std::string_view v = value_at(i);
            // Binary data holds any short byte string by chance: only forms long enough to mean the value.
            const bool ascii = all_ascii(v);
            if (ascii && v.size() < 5) continue;
            std::vector<std::string> forms{std::string(v), codec::to_utf16le(v)};
            if (!ascii)
                if (auto g = gbk(v)) forms.push_back(std::move(*g));
            for (auto& f : forms) {
                if (f.size() < 4) continue;
                total += f.size();
                if (total > limits.total_bytes) return too_many();
                binary_forms.push_back(std::move(f));
                binary_value.push_back(i);
            }
        }
    }
    if (!words.empty())
        if (auto r = text_.append(words, held, limits.part_bytes); !r) return r;
    if (!binary_forms.empty()) {
        const std::vector<std::string_view> forms(binary_forms.begin(), binary_forms.end());
        auto parts = WordParts::build(forms, limits.part_bytes);
        if (!parts) return std::unexpected(std::move(parts.error()));
        binary_ = std::move(*parts);
        binary_value_ = std::move(binary_value);
    }
    binary_ready_ = binary_ready_ || binary;
    bytes_ = total;
    for (std::size_t k : fresh) {
        const std::string& v = pairs[k].first;
        unsigned char edges = 0;
        if (chars_of(v) < 8) {
            if (ascii_alnum(static_cast<unsigned char>(v.front()))) edges |= 1;
            if (ascii_alnum(static_cast<unsigned char>(v.back()))) edges |= 2;
        }
        values_.push_back(v);
        replacements_.push_back(replacing ? pairs[k].second : std::string());
        if (replacing) note_placeholder(pairs[k].second);
        replaced_.push_back(replacing);
        origin_.push_back(k);
        edges_.push_back(edges);
    }
    return {};
}

void ValueSeeker::note_placeholder(const std::string& replacement) {
    mask::detail::for_each_placeholder_form(replacement, [&](std::string_view key, std::size_t start, std::size_t end) {
        if (start == 0 && end == replacement.size() && key == replacement) placeholders_.insert(replacement);
    });
}

void ValueSeeker::find(std::string_view text, std::vector<Found>& out) const {
    const std::size_t first = out.size();
    each(text, [&](std::size_t start, std::size_t end, std::size_t i) {
        out.push_back(Found{start, end, replacements_[i]});
    });
    if (out.size() == first || placeholders_.empty()) return;
    std::vector<std::pair<std::size_t, std::size_t>> own;
    mask::detail::for_each_placeholder_form(text, [&](std::string_view key, std::size_t start, std::size_t end) {
        if (placeholders_.contains(std::string(key))) own.emplace_back(start, end);
    });
    if (own.empty()) return;
    // Both lists are in text order and the placeholders do not overlap.
    std::size_t k = 0;
    const auto inside_own = [&](const Found& f) {
        while (k < own.size() && own[k].second <= f.start) ++k;
        return k < own.size() && own[k].first <= f.start && f.end <= own[k].second;
    };
    out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), inside_own), out.end());
}

bool ValueSeeker::in_binary(std::string_view bytes, std::string* which) const {
    auto hit = binary_.find_first(bytes, 0);
    if (!hit) return false;
    if (which) *which = values_[binary_value_[hit->word]];
    return true;
}

void PlaceholderSeeker::find(std::string_view text, std::vector<Found>& out) const {
    if (mapping_.entries.empty() || text.empty()) return;
    // A placeholder that stands for two values (Mapping::clashes) stays as it is: never guessed.
    mask::detail::for_each_placeholder_form(text, [&](std::string_view key, std::size_t start, std::size_t end) {
        if (mapping_.clashes_at(key)) return;
        const auto found = mapping_.entries.find(key);
        if (found != mapping_.entries.end()) out.push_back(Found{start, end, found->second});
    });
}

bool PlaceholderSeeker::empty() const { return mapping_.entries.empty(); }

}  // namespace quorl::office
