// The settings of an environment file (.env, a shell's exports): KEY=value lines whose key is written in
// capitals with underscores, a prefix naming the service before the part that names the value
// (DB_USERNAME=, MAIL_LOGIN=, TEST_PATIENT_NAME=). The key-value pass reads keys that stand alone; here
// the key's last part says what the value is: a login's name or an account, or a person's name where
// the part before it names a person (PATIENT_NAME, not APP_NAME nor CLINIC_LEGAL_NAME).
#include <algorithm>
#include <string_view>
#include <vector>

#include "detect/patterns.h"
#include "detect/span_helpers.h"
#include "ids.h"
#include "quorl/utf8.h"

namespace quorl::ids {
namespace {

// The parts of a key that name a person before _NAME.
constexpr std::string_view PERSON_PARTS[] = {
    "PATIENT", "CONTACT",  "OWNER", "CUSTOMER",     "MEMBER",  "ADMIN",  "MANAGER",       "EMPLOYEE", "DOCTOR",
    "NURSE",   "HOLDER",   "GUEST", "STUDENT",      "TEACHER", "PARENT", "PERSON",        "USER",     "AUTHOR",
    "SENDER",  "RECEIVER", "PAYEE", "LEGAL_PERSON", "REAL",    "FULL",   "CONTACT_PERSON"};

bool key_char(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void env_settings(const CharText& t, std::vector<Span>& out) {
    const std::string_view s = t.text;
    static LazyRegex LINE;
    // The key, an optional export, the value in quotes or unquoted (words one blank apart), then blanks or a
    // comment to the line's end.
    const Regex& line = rules::re(
        LINE,
        R"re((?m)^[ \t]*(?:export[ \t]+)?((?:[A-Z][A-Z0-9]*_)+)(USERNAME|USER_NAME|USER|LOGIN|LOGIN_NAME|ACCOUNT|NAME)[ \t]*=[ \t]*(?:"([^"\n]{1,60})"|'([^'\n]{1,60})'|([^"'\s#][^\s#]*(?:[ ][^\s#]+){0,7}))[ \t]*(?:#[^\n]*)?\r?$)re");
    // Compiled before the text is looked at, as every pattern is in the warm start.
    if (s.find('_') == std::string_view::npos || s.find('=') == std::string_view::npos) return;
    line.for_each_captures(s, [&](const Captures& c) {
        const Match prefix = *c.get(1), part = *c.get(2);
        const Match value = c.get(3) ? *c.get(3) : c.get(4) ? *c.get(4) : *c.get(5);
        const std::string_view before = s.substr(prefix.start, prefix.end - prefix.start - 1);  // no last '_'
        const std::string_view name = s.substr(part.start, part.end - part.start);
        const std::string_view v = s.substr(value.start, value.end - value.start);
        auto part_is = [&](std::string_view p) { return before == p || before.ends_with("_" + std::string(p)); };
        if (name == "NAME") {
            // A person's name: the part before names a person, the value is a Chinese name of two to four chars
            // or words of letters (a service's or a firm's name under APP_NAME, PAY_MCH_NAME is no one's).
            if (!std::ranges::any_of(PERSON_PARTS, part_is)) return;
            const auto chars = utf8::decode(v);
            const bool chinese = chars.size() >= 2 && chars.size() <= 4 && std::ranges::all_of(chars, chars::is_cjk);
            const bool latin = std::ranges::all_of(v, [](char ch) { return key_char(ch) || ch == ' ' || ch == '-'; }) &&
                               v.find_first_of("0123456789") == std::string_view::npos &&
                               v.find(' ') != std::string_view::npos;
            if (chinese || latin) {
                rules::push(out, t.ch(value.start), t.ch(value.end), Kind::Person);
                return;
            }
            // A user's or a login's name (DB_USER_NAME=) is read as a login below.
            if (!part_is("USER") && !part_is("LOGIN")) return;
        }
        // A login or an account: letters, digits and the marks of a user's name, or digits in blank-parted groups.
        const bool login = v.size() >= 3 && std::ranges::all_of(v, [](char ch) {
                               return key_char(ch) || ch == '_' || ch == '.' || ch == '-' || ch == '@';
                           });
        const bool grouped = v.size() >= 8 && v.find_first_not_of("0123456789 ") == std::string_view::npos &&
                             v.find("  ") == std::string_view::npos;
        if (!login && !grouped) return;
        // Words of a setting, not a person's login (root, admin, postgres, none, true).
        static constexpr std::string_view SETTINGS[] = {"root", "admin", "postgres", "mysql", "none", "null",
                                                        "true", "false", "default",  "guest", "test", "user"};
        if (std::ranges::find(SETTINGS, v) != std::end(SETTINGS)) return;
        rules::push(out, t.ch(value.start), t.ch(value.end), Kind::Account);
    });
}

}  // namespace quorl::ids
