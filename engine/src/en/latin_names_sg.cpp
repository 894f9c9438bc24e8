// Singapore and Malaysian Chinese names written family name first, in capitals (KOH Wee Liang, TAN Ah
// Kow): see latin_names.h.
#include <array>
#include <string_view>

#include "detect/detectors.h"
#include "detect/patterns.h"
#include "latin_names.h"

namespace quorl::en {

void capital_family_names_first(const CharText& t, std::vector<Span>& out) {
    const std::string_view s = t.text;
    static LazyRegex R;
    // A family name of the dialect spellings in capitals, then two or three capitalised syllables of a
    // given name; no capital word or place word may follow (HO Chi Minh City).
    const Regex& r = rules::re(
        R,
        R"re(\b(?:ANG|CHAN|CHEW|CHIA|CHONG|CHUA|FOO|GOH|HENG|KHOO|KOH|LAI|LAU|LEE|LEONG|LIEW|LIM|LOH|LOW|NEO|NG|ONG|PHUA|POH|QUEK|SEAH|SIM|SOH|TAN|TAY|TEH|TEO|TOH|WEE|WONG|YAP|YEO)(?:[ ][A-Z][a-z]{1,5}){2,3}\b)re");
    r.for_each(s, [&](Match m) {
        std::size_t j = m.end;
        while (j < s.size() && s[j] == ' ') ++j;
        if (j < s.size() && s[j] >= 'A' && s[j] <= 'Z') return;
        push_latin_name(t, out, m.start, m.end, false);
    });
}

}  // namespace quorl::en
