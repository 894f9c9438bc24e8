// Shared helpers of the rule passes: the keyword window before a candidate, and surnames that are
// glued to the word before them.
#include <array>
#include <string>

#include "context.h"

namespace quorl::rules {

// Looks back at most 24 chars before pos, skips white space, and keeps the last 12 remaining
// chars. Example: pos 30 scans chars 6 to 29; if 20 of them are non-blank, the window is the last
// 12 of those 20. At pos 0 the window is empty.
std::string context_window(const std::vector<char32_t>& chars, std::size_t pos) {
    constexpr std::size_t LOOK_BACK = 24, KEEP = 12;
    const std::size_t from = pos > LOOK_BACK ? pos - LOOK_BACK : 0;
    // Holds at most 24 chars, because the scan covers no more than LOOK_BACK positions, so n stays
    // within the array.
    std::array<char32_t, LOOK_BACK> kept;
    std::size_t n = 0;
    for (std::size_t i = from; i < pos; ++i)
        if (!chars::is_white_space(chars[i])) kept[n++] = chars[i];
    std::string window;
    for (std::size_t k = n > KEEP ? n - KEEP : 0; k < n; ++k) utf8::append(window, kept[k]);
    return window;
}

bool window_has(std::string_view window, std::span<const std::string_view> words) {
    for (auto w : words)
        if (window.find(w) != std::string_view::npos) return true;
    return false;
}

bool context_has(const std::vector<char32_t>& chars, std::size_t pos, std::span<const std::string_view> words) {
    return window_has(context_window(chars, pos), words);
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
        {U'和', U"共平缓调温柔随附总谦"},
        {U'谢', U"谢感答酬致鸣道多"},
        {U'班', U"值夜白早晚上下加领跟轮航换接交顶搭"},
    };
    // The first table row whose char is c decides the answer. A char with no row is never glued.
    char32_t c = text.chars[pos], p = text.chars[pos - 1];
    for (const auto& e : table) {
        if (e.c != c) continue;
        // A digit before 周 counts as glued even though no digit is in its list, as in "3周".
        if (c == U'周' && chars::is_ascii_digit(p)) return true;
        return e.before.find(p) != std::u32string_view::npos;
    }
    return false;
}

}  // namespace quorl::rules
