// The seekers of copies (quorl/copy_edits.h): the values of a masked copy, in text and in the bytes of
// binary data, and the placeholders of a restored copy.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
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

ValueSeeker::ValueSeeker(const std::vector<std::pair<std::string, std::string>>& pairs, bool binary) {
    std::unordered_set<std::string_view> seen;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto& [value, replacement] = pairs[k];
        if (!searched(value) || !utf8::is_valid(value) || !seen.insert(value).second) continue;
        values_.push_back(value);
        replacements_.push_back(replacement);
        origin_.push_back(k);
    }
    if (values_.empty()) return;
    std::vector<std::string_view> words;
    std::vector<std::string> binary_forms;
    Gbk gbk;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const std::string& v = values_[i];
        unsigned char edges = 0;
        if (chars_of(v) < 8) {
            if (ascii_alnum(static_cast<unsigned char>(v.front()))) edges |= 1;
            if (ascii_alnum(static_cast<unsigned char>(v.back()))) edges |= 2;
        }
        edges_.push_back(edges);
        words.push_back(v);
        if (!binary) continue;
        // Binary data holds any short byte string by chance: only forms long enough to mean the value.
        const bool ascii = all_ascii(v);
        if (ascii && v.size() < 5) continue;
        std::vector<std::string> forms{v, codec::to_utf16le(v)};
        if (!ascii)
            if (auto g = gbk(v)) forms.push_back(std::move(*g));
        for (auto& f : forms) {
            if (f.size() < 4) continue;
            binary_forms.push_back(std::move(f));
            binary_value_.push_back(i);
        }
    }
    auto text = AhoCorasick::build(words);
    if (!text) panic("the sweep's matcher cannot be built: " + text.error().full());
    text_.emplace(std::move(*text));
    if (!binary_forms.empty()) {
        auto binary = AhoCorasick::build(binary_forms);
        if (!binary) panic("the sweep's matcher cannot be built: " + binary.error().full());
        binary_.emplace(std::move(*binary));
    }
}

void ValueSeeker::find(std::string_view text, std::vector<Found>& out) const {
    each(text, [&](std::size_t start, std::size_t end, std::size_t i) {
        out.push_back(Found{start, end, replacements_[i]});
    });
}

bool ValueSeeker::in_binary(std::string_view bytes, std::string* which) const {
    if (!binary_) return false;
    auto hit = binary_->find_first(bytes, 0);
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
