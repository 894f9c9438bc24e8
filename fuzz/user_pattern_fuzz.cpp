// A user's own pattern: the first line is the pattern, the rest the text it runs over. Vetting,
// compiling and searching must answer (a match, no match or a message) and never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quorl/engine.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = quorl::utf8::sanitize(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::size_t cut = input.find('\n');
    const std::string_view pattern = std::string_view(input).substr(0, cut);
    const std::string_view text = cut == std::string::npos ? std::string_view("联系人张三，电话13812345678")
                                                           : std::string_view(input).substr(cut + 1);
    if (auto regex = quorl::Regex::compile_user(pattern)) {
        std::size_t count = 0;
        regex->for_each(text, [&](const auto&) { return ++count < 1000; });
    }
    (void)quorl::test_pattern(pattern, text);
    return 0;
}
