// Settings and scheme files as the application reads them: settings.json (strict reading, then the
// record written back and read again, which must give the same record) and an imported .qlscheme.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/settings.h"
#include "commands/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto settings = quorl::desktop::settings_from_text(text)) {
        auto again = quorl::desktop::settings_from_text(quorl::desktop::settings_file_text(*settings));
        if (!again || *again != *settings) std::abort();
    }
    if (auto scheme = quorl::desktop::scheme_from_file_text(text)) {
        auto again = quorl::desktop::scheme_from_file_text(quorl::desktop::scheme_file_text(*scheme));
        if (!again || *again != *scheme) std::abort();
    }
    return 0;
}
