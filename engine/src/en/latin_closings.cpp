// Names on the line after a closing written without its comma (Mit freundlichen Grüßen⏎Wenke Ohlhaver,
// Regards⏎ONG Siew Ling): see latin_names.h.
#include <string_view>

#include "detect/detectors.h"
#include "detect/patterns.h"
#include "latin_names.h"

namespace quorl::en {

void names_after_closings(const CharText& t, std::vector<Span>& out) {
    const std::string_view s = t.text;
    if (s.find("Gr") == std::string_view::npos && s.find("egards") == std::string_view::npos &&
        s.find("incerely") == std::string_view::npos && s.find("achtungsvoll") == std::string_view::npos &&
        s.find("ordialement") == std::string_view::npos && s.find("roet") == std::string_view::npos)
        return;
    static LazyRegex R;
    // The closing alone on its line, a comma after it or none; on the next line two or three words of a
    // name (capitalised or in capitals: a family name written in capitals) and nothing else. A single
    // word (a first name, a department) is left to the passes that know given names.
    const Regex& r = rules::re(
        R,
        R"re((?m)^[ \t]*(?:Mit[ \t]+(?:freundlichen|besten|herzlichen|lieben)[ \t]+Grüßen|Mit[ \t]+freundlichem[ \t]+Gruß|(?:Freundliche|Viele|Beste|Herzliche|Liebe|Schöne)[ \t]+Grüße|Hochachtungsvoll|(?:(?:Best|Kind|Warm|Warmest|With[ \t]+best)[ \t]+)?[Rr]egards|(?:Yours[ \t]+)?[Ss]incerely|Cordialement|Met[ \t]+vriendelijke[ \t]+groet(?:en)?)[ \t]*,?[ \t]*\r?\n[ \t]*((?:[A-ZÀ-ÖØ-ÞĀ-Ž](?:[a-zß-öø-ÿā-ž]+(?:-[A-ZÀ-ÖØ-ÞĀ-Ž]?[a-zß-öø-ÿā-ž]+)?|[A-ZÀ-ÖØ-ÞĀ-Ž]+)[ \t]+){1,2}[A-ZÀ-ÖØ-ÞĀ-Ž](?:[a-zß-öø-ÿā-ž]+(?:-[A-ZÀ-ÖØ-ÞĀ-Ž]?[a-zß-öø-ÿā-ž]+)?|[A-ZÀ-ÖØ-ÞĀ-Ž]+))[ \t]*,?[ \t]*(?:\r?\n|$))re");
    r.for_each_captures(s, [&](const Captures& c) {
        const auto g = c.get(1);
        if (!g) return;
        // A line all in capitals is a heading or a firm (ACME TRADING), not a name with its family
        // name in capitals.
        const std::string_view name = s.substr(g->start, g->end - g->start);
        bool small = false;
        for (char ch : name) small = small || (ch >= 'a' && ch <= 'z') || static_cast<unsigned char>(ch) >= 0x80;
        if (!small) return;
        push_latin_name(t, out, g->start, g->end, false);
    });
}

}  // namespace quorl::en
