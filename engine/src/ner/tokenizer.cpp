// The recogniser's tokeniser: vocabulary, word pieces of ASCII runs, one token per other character.
#include "ner_model.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace quorl::ner {

namespace {

// Full lower-case mapping of one character (U+0130 becomes two characters), as UTF-8.
std::string lower_utf8(char32_t c) {
    UChar src[2];
    int32_t src_len = 0;
    UBool error = false;
    U16_APPEND(src, src_len, 2, static_cast<UChar32>(c), error);
    if (error) return utf8::encode(c);
    UChar dest[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(dest, 8, src, src_len, "", &status);
    if (U_FAILURE(status) || n > 8) return utf8::encode(c);
    std::string out;
    for (int32_t i = 0; i < n;) {
        UChar32 cp;
        U16_NEXT(dest, i, n, cp);
        utf8::append(out, static_cast<char32_t>(cp));
    }
    return out;
}

}  // namespace

Tokenizer::Tokenizer(std::string_view vocab_text) {
    std::int64_t line_no = 0;
    std::size_t pos = 0;
    while (pos < vocab_text.size()) {
        std::size_t nl = vocab_text.find('\n', pos);
        const bool last = nl == std::string_view::npos;
        std::string_view line = vocab_text.substr(pos, last ? std::string_view::npos : nl - pos);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        vocab_.insert_or_assign(std::string(line), line_no++);
        longest_ = std::max(longest_, line.size());
        if (last) break;
        pos = nl + 1;
    }
    unk_id_ = special("[UNK]");
}

std::optional<std::int64_t> Tokenizer::find(const std::string& token) const {
    auto it = vocab_.find(token);
    if (it == vocab_.end()) return std::nullopt;
    return it->second;
}

std::vector<Tok> Tokenizer::tokenize(const CharText& text) const {
    std::vector<Tok> out;
    const auto& cs = text.chars;
    // The id of each character already met: a long document uses a few thousand distinct ones, and
    // lower-casing and looking one up costs far more than this table's lookup.
    std::unordered_map<char32_t, std::int64_t> ids;
    std::size_t i = 0;
    while (i < cs.size()) {
        const char32_t c = cs[i];
        if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) {
            ++i;
        } else if (chars::is_ascii_alnum(c)) {
            std::size_t end = i + 1;
            while (end < cs.size() && chars::is_ascii_alnum(cs[end])) ++end;
            split_run(text, i, end, out);
            i = end;
        } else {
            auto [at, fresh] = ids.try_emplace(c, 0);
            if (fresh) at->second = find(lower_utf8(c)).value_or(unk_id_);
            out.push_back({at->second, i, i + 1});
            ++i;
        }
    }
    return out;
}

void Tokenizer::split_run(const CharText& text, std::size_t start, std::size_t end, std::vector<Tok>& out) const {
    std::string run;
    run.reserve(end - start);
    for (std::size_t k = start; k < end; ++k) {
        const char32_t c = text.chars[k];
        run += static_cast<char>(chars::is_ascii_upper(c) ? c + 32 : c);
    }
    // Greedy longest-first pieces; the run is ASCII, so byte offsets are character offsets. A piece
    // longer than the longest token is in no vocabulary: an identity number's run of eighteen digits
    // would otherwise build and look up every one of its 171 substrings.
    std::size_t p = 0;
    while (p < run.size()) {
        bool found = false;
        const std::size_t prefix = p > 0 ? 2 : 0;
        const std::size_t reach = longest_ > prefix ? longest_ - prefix : 0;
        for (std::size_t q = std::min(run.size(), p + reach); q > p; --q) {
            std::string candidate = p > 0 ? "##" + run.substr(p, q - p) : run.substr(p, q - p);
            if (auto id = find(candidate)) {
                out.push_back({*id, start + p, start + q});
                p = q;
                found = true;
                break;
            }
        }
        if (!found) {
            out.push_back({unk_id_, start + p, end});
            return;
        }
    }
}

}  // namespace quorl::ner
