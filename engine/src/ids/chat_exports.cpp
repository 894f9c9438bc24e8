// The header lines of a messenger group's exported history: the date and time of a message, the sender's
// group card and the sender's number in brackets, alone on their line, the message on the lines after
// (2026-03-08 21:14:05 班长-吕思远(1284470913)). The card is the name the sender chose for the group, the
// number the account; neither carries a label the other passes read.
#include <string_view>
#include <vector>

#include "detect/patterns.h"
#include "detect/span_helpers.h"
#include "ids.h"
#include "quorl/utf8.h"

namespace quorl::ids {

void chat_export_headers(const CharText& t, std::vector<Span>& out) {
    const std::string_view s = t.text;
    static LazyRegex HEADER;
    // The number's brackets end the line: a log line's process number has its message after it.
    const Regex& header = rules::re(
        HEADER,
        R"re((?m)^[ \t]*(?:19|20)\d{2}-\d{1,2}-\d{1,2}[ \t]+\d{1,2}:\d{2}:\d{2}[ \t]+([^\s()（）][^\n()（）]{0,31}?)[ \t]*[(（]([1-9]\d{4,10})[)）][ \t]*\r?$)re");
    // Compiled before the text is looked at, as every pattern is in the warm start.
    if (s.find(')') == std::string_view::npos && s.find("）") == std::string_view::npos) return;
    header.for_each_captures(s, [&](const Captures& c) {
        const Match card = *c.get(1), number = *c.get(2);
        // The message follows on the next line; a header with nothing after it is some other record.
        std::size_t next = s.find('\n', number.end);
        if (next == std::string_view::npos) return;
        ++next;
        while (next < s.size() && (s[next] == ' ' || s[next] == '\t')) ++next;
        if (next >= s.size() || s[next] == '\n' || s[next] == '\r') return;
        // The messenger's own notices come from its system account.
        const std::string_view digits = s.substr(number.start, number.end - number.start);
        if (digits == "10000" || digits == "1000000") return;
        rules::push(out, t.ch(number.start), t.ch(number.end), Kind::QQ);
        // A card may open with the sender's role in the group (班长-, 辅导员—): the name is after it.
        std::size_t from = card.start;
        const std::string_view text = s.substr(card.start, card.end - card.start);
        for (std::string_view dash : {"-", "—", "－", "_"}) {
            const std::size_t at = text.rfind(dash);
            if (at == std::string_view::npos || at == 0 || at + dash.size() >= text.size()) continue;
            bool role = true;
            for (std::size_t k = 0; k < at;) {
                const auto [ch, w] = utf8::decode_at(text, k);
                role = role && chars::is_cjk(ch);
                k += w;
            }
            if (role) from = card.start + at + dash.size();
            break;
        }
        rules::push(out, t.ch(from), t.ch(card.end), Kind::Person);
    });
}

}  // namespace quorl::ids
