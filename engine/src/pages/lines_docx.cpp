// The written copy of a paged document (quorl/paged.h): the edited text as a Word document.
#include <string>
#include <string_view>
#include <vector>

#include "quorl/ooxml.h"
#include "quorl/paged.h"

namespace quorl::office {

Result<std::string> lines_docx(std::string_view text) {
    std::vector<legacy::Block> blocks;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t lf = text.find('\n', from);
        const bool last = lf == std::string_view::npos;
        if (last) lf = text.size();
        std::size_t end = lf;
        if (!last && end > from && text[end - 1] == '\r') --end;
        blocks.push_back(legacy::Para{std::string(text.substr(from, end - from))});
        from = lf + 1;
    }
    return legacy::build_docx(blocks);
}

}  // namespace quorl::office
