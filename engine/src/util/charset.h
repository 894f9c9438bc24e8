// Text in the Chinese legacy charsets (GBK and its supersets GB18030 and GB2312 as files declare
// them) and in any other charset ICU knows, to and from UTF-8, strictly: bytes that spell no
// character, or a character the target charset lacks, give nothing rather than a replacement, so
// that a caller never mistakes a damaged reading for the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorl::codec {

// `bytes` in the charset named `charset` (an IANA or ICU name: "GBK", "gb18030", "GB2312", "big5",
// "windows-1252"...) as UTF-8; none when the name is unknown or the bytes are not text of it.
std::optional<std::string> decode_charset(std::string_view bytes, std::string_view charset);

// UTF-8 `text` in the charset named `charset`; none when the name is unknown or a character has no
// form in it.
std::optional<std::string> encode_charset(std::string_view text, std::string_view charset);

// True for the names of GBK and its relatives (GBK, GB2312, GB18030, CP936, x-gbk, EUC-CN, in
// any letter case): charsets of Chinese text that GB18030 reads whole.
bool is_gb_charset(std::string_view charset);

}  // namespace quorl::codec
