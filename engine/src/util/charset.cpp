// Legacy charsets through ICU's converters, failing on any byte or character that does not convert.
#include "charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>

#include "quorl/file_kind.h"

namespace quorl::codec {

namespace {

// Deleter that lets unique_ptr close the ICU converter on every return path, including the early
// nullopt returns.
struct Closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, Closer>;

// A converter that stops at the first byte or character it cannot convert.
Converter strict_converter(std::string_view charset) {
    UErrorCode status = U_ZERO_ERROR;
    Converter conv(ucnv_open(std::string(charset).c_str(), &status));
    if (U_FAILURE(status) || !conv) return nullptr;
    // With the STOP callbacks an unconvertible byte or character makes ICU set a failure status
    // instead of substituting a replacement; the callers turn that status into nullopt.
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return nullptr;
    return conv;
}

}  // namespace

std::optional<std::string> decode_charset(std::string_view bytes, std::string_view charset) {
    // Larger inputs give nullopt, which keeps bytes.size() + 1 within the int32_t lengths that ICU
    // takes.
    if (bytes.size() > 0x3FFF'FFFF) return std::nullopt;
    Converter conv = strict_converter(charset);
    if (!conv) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The buffer holds one UTF-16 unit per input byte plus one.
    std::u16string units(bytes.size() + 1, u'\0');
    const int32_t n = ucnv_toUChars(conv.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    // One UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair of two units takes
    // four, so n * 3 + 1 bytes always suffice.
    std::string out(static_cast<std::size_t>(n) * 3 + 1, '\0');
    int32_t len = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, units.data(), n, &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(len));
    return out;
}

std::optional<std::string> encode_charset(std::string_view text, std::string_view charset) {
    if (text.size() > 0x3FFF'FFFF) return std::nullopt;
    Converter conv = strict_converter(charset);
    if (!conv) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::u16string units(text.size() + 1, u'\0');
    int32_t n = 0;
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &n, text.data(), static_cast<int32_t>(text.size()),
                  &status);
    if (U_FAILURE(status)) return std::nullopt;
    // The output buffer allows four bytes per UTF-16 unit plus eight; the result is then cut down
    // to the length ICU reports.
    std::string out(static_cast<std::size_t>(n) * 4 + 8, '\0');
    const int32_t len =
        ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()), units.data(), n, &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// Compares the ASCII-lowercased name with a fixed set of names of the GB family. For example "GBK"
// and "Windows-936" match, while "big5" does not.
bool is_gb_charset(std::string_view charset) {
    const std::string lower = ascii_lower(charset);
    return lower == "gbk" || lower == "gb2312" || lower == "gb18030" || lower == "cp936" || lower == "x-gbk" ||
           lower == "euc-cn" || lower == "gb_2312-80" || lower == "windows-936" || lower == "ms936";
}

}  // namespace quorl::codec
