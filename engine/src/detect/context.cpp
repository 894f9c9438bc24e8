// Shared helpers of the rule passes: the keyword window before a candidate, and surnames that are
// glued to the word before them.
#include <string>

#include "context.h"

namespace quorl::rules {

bool context_has(const std::vector<char32_t>& chars, std::size_t pos, std::span<const std::string_view> words) {
    // The last 12 non-blank chars among the 24 before pos.
    std::size_t from = pos > 24 ? pos - 24 : 0;
    std::vector<char32_t> kept;
    kept.reserve(24);
    for (std::size_t i = from; i < pos; ++i)
        if (!chars::is_white_space(chars[i])) kept.push_back(chars[i]);
    std::size_t skip = kept.size() > 12 ? kept.size() - 12 : 0;
    std::string window = chars::to_utf8(kept.data() + skip, kept.data() + kept.size());
    for (auto w : words)
        if (window.find(w) != std::string::npos) return true;
    return false;
}

bool glued_surname(const CharText& text, std::size_t pos) {
    if (pos == 0) return false;
    struct Entry {
        char32_t c;
        std::u32string_view before;
    };
    static constexpr Entry table[] = {
        {U'习', U"学实练复见研演补"},
        {U'于', U"属对由关等至在用基免归限处便易善敢忠终过高低大小多少鉴出急乐勇苦陷位源取"},
        {U'付', U"支交应偿预垫给对拨兑托寄"},
        {U'单', U"订下买账清名表菜传简报保运"},
        {U'司', U"公上总分子母寿官"},
        {U'后', U"售之以最然前往背身随落午其此今日稍"},
        {U'周', U"每本上下这那一二三四五六七八九十两几"},
        {U'方', U"甲乙丙丁双对我他各多官地南北东西前后上下"},
        {U'计', U"会审设统估合共预总伙算"},
        {U'费', U"服务维用消经学运话车电水税缴收付免路房旅会师"},
    };
    char32_t c = text.chars[pos], p = text.chars[pos - 1];
    for (const auto& e : table) {
        if (e.c != c) continue;
        if (c == U'周' && chars::is_ascii_digit(p)) return true;
        return e.before.find(p) != std::u32string_view::npos;
    }
    return false;
}

}  // namespace quorl::rules
