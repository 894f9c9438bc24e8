// Identifiers of accounts, memberships, registrations and messengers after their label, read to the end
// of the value whatever its shape: letters and digits, dots, dashes and underscores (zhao.lin88,
// u_3391-k), the blanks between the short groups a card prints (CA 008 762 331 45, VIP 2024 0088 12), a
// user name's Chinese part glued to its digits (林小雨_1990), and every item of a list after one label
// (微信：abc_123、lily.wu88). A value cut at its first odd character leaves the rest readable.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "detect/patterns.h"
#include "detect/span_helpers.h"
#include "ids.h"
#include "quorl/utf8.h"

namespace quorl::ids {

namespace {

struct LabelRow {
    std::string_view labels;  // '|'-joined, Chinese labels may be spread with blanks
    Kind kind;
    bool chinese_part;  // the value may hold Chinese chars glued to its digits (a user name)
    bool numbered;      // the value is a number: it holds a digit (a name of letters alone is a user's)
};

// Household, customer and user numbers of utilities and registries; user names and login names;
// members' cards (a frequent flyer's is a row of the labelled table); parking spaces and meeting rooms' numbers;
// messenger ids.
constexpr LabelRow ROWS[] = {
    {"户号码|户号|用户号码|用户号|用户编号|客户号码|客户号|客户编号|缴费户号|户籍编号|户籍号码|户籍号|户口编号|户口号|"
     // a bank account as Hong Kong and Malaysia name it (户口 5140 1266 3098), a post office's branch before its
     // account (局号0031271　帐号0568423)
     "户口|局号",
     Kind::Account, false, true},
    // A LINE user's id (LINE ID 是 lin_0918) is the account of that messenger.
    {"用户名称|用户名|用户ID|登录名|登录账号|账户名|会员账号|游戏账号|账号|帐号|\\bLINE ID", Kind::Account, true,
     false},
    {"会员卡号码|会员卡号|会员号码|会员号|会员编号|会员ID|积分卡号|车位编号|车位号|会议号码|会议号|会议ID|腾讯会议",
     Kind::OtherId, false, true},
    {"微信号|微信ID|微信", Kind::WeChat, false, false},
    {"QQ号码|QQ号|QQ", Kind::QQ, false, true},
    // The password of an account or a meeting: letters with digits, or six digits or more (a few digits after
    // no colon may be a count).
    {"会议密码|入会密码|登录密码|初始密码|密码|口令", Kind::OtherId, false, true},
    // Nicknames and handles glued to digits or marks (小鱼儿_88, @林小雨_Rain); a nickname of words alone is a
    // name's or an alias's.
    {"昵称|网名|群昵称|微博|抖音号|抖音|小红书号|小红书|快手号", Kind::OtherId, true, false},
    // The numbers of the agent or officer who served (坐席：CS0417, 关员号 440315), of a customer's device
    // (序列号：F2LXQ7HJ6N, 串号) and the codes that act for them (授权码：KZ7730); goods' containers and seals.
    {"坐席工号|坐席编号|坐席号|坐席|座席号|座席|客服工号|客服编号|关员号|话务员号|授权码|激活码|设备序列号|序列号|串号|"
     "集装箱号|箱号|柜号|铅封号|封条号",
     Kind::OtherId, false, true},
};

// The English labels of the same values; a membership's programme and tier may stand between the label
// and the number (Membership: Lantern Circle Gold LC 5520 8817 3).
constexpr std::string_view ENGLISH_LABELS =
    R"re(\b(?:(?:Member(?:ship)?|Frequent Flyer|Frequent Flier|Loyalty|Customer|Client|Reward)[ ]?(?:No\.?|Number|ID|#|Card No\.?)|Membership|User ?[Nn]ame|User ID|Login(?: ID)?|WeChat ID|WeChat|Wechat))re";

bool ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool inner_mark(char32_t c) { return c == '_' || c == '-' || c == '.' || c == '@'; }

// One blank-free group of a value from byte i: ASCII letters and digits with marks between them, and with
// `chinese` Chinese chars glued to them. Its end; i when no group starts there.
std::size_t read_group(std::string_view s, std::size_t i, bool chinese) {
    std::size_t j = i;
    while (j < s.size()) {
        const auto [c, w] = utf8::decode_at(s, j);
        if (ascii_alnum(c) || inner_mark(c) || (chinese && chars::is_cjk(c))) {
            j += w;
            continue;
        }
        break;
    }
    // A mark or a Chinese char that ends the group is the sentence's (abc123. / abc123。), not the value's.
    while (j > i) {
        std::size_t k = j - 1;
        while (k > i && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        const char32_t c = utf8::decode_at(s, k).c;
        if (ascii_alnum(c)) break;
        j = k;
    }
    return j;
}

struct Value {
    std::size_t end = 0;
    bool ok = false;
};

// The value from byte i: its first group, then more groups one blank apart while the groups so far are
// short ones of a printed card (CA 008 762, VIP 2024 0088 12) and the next holds digits only or ends the
// card's letters. A value with Chinese chars must hold a digit or an underscore beside them (林小雨_1990):
// a Chinese word alone is a name or a sentence, for the other passes.
Value read_value(std::string_view s, std::size_t i, bool chinese, bool need_digit) {
    Value v;
    if (i >= s.size() ||
        (!ascii_alnum(utf8::decode_at(s, i).c) && !(chinese && chars::is_cjk(utf8::decode_at(s, i).c))))
        return v;
    std::size_t end = read_group(s, i, chinese);
    if (end == i) return v;
    std::size_t longest = end - i;
    while (end + 1 < s.size() && s[end] == ' ' && longest <= 5) {
        std::size_t k = end + 1;
        while (k < s.size() && ascii_digit(static_cast<unsigned char>(s[k]))) ++k;
        // Digits only, ending at a blank, a line's end or punctuation: no word and no date glued on.
        if (k == end + 1 || k - end - 1 > 5) break;
        if (k < s.size()) {
            const char32_t after = utf8::decode_at(s, k).c;
            if (ascii_alnum(after) || inner_mark(after) || chars::is_cjk(after) || after == ':') break;
        }
        longest = std::max(longest, k - end - 1);
        end = k;
    }
    const std::string_view value = s.substr(i, end - i);
    std::size_t ascii = 0, digits = 0, marks = 0, han = 0;
    for (std::size_t k = 0; k < value.size();) {
        const auto [c, w] = utf8::decode_at(value, k);
        if (ascii_alnum(c)) ++ascii;
        if (ascii_digit(c)) ++digits;
        if (c == '_') ++marks;
        if (chars::is_cjk(c)) ++han;
        k += w;
    }
    if (ascii + han < 3 || value.size() < 4) return v;
    if (han > 0 && digits == 0 && marks == 0) return v;
    if (need_digit && digits == 0) return v;
    // Digits with a decimal point are an amount (微信 19.80), never an identifier.
    if (digits + 1 == value.size() && value.find('.') != std::string_view::npos) return v;
    v.end = end;
    v.ok = true;
    return v;
}

// The separators of a list of values after one label.
std::size_t list_separator(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && s[j] == ' ') ++j;
    for (std::string_view p : {"、", "；", ";", "/", "，", ","}) {
        if (s.substr(j).starts_with(p)) {
            j += p.size();
            while (j < s.size() && s[j] == ' ') ++j;
            return j;
        }
    }
    return i;
}

// Pushes the value at byte `at` and every item of a list after it; `need_digit` where no colon said a
// value follows.
void take_values(const CharText& t, std::vector<Span>& out, std::size_t at, Kind kind, bool chinese, bool need_digit) {
    const std::string_view s = t.text;
    if (at < s.size() && s[at] == '@') ++at;  // a handle's sign (@kw_chan) is no part of the name
    Value v = read_value(s, at, chinese, need_digit);
    if (!v.ok) return;
    // A value that runs into Latin letters or digits it could not take is some other text.
    if (v.end < s.size() && ascii_alnum(utf8::decode_at(s, v.end).c)) return;
    // A word of letters alone with another word after it is a name written out (账号：Chen Jing, User
    // name: Lily Wang), for the name passes to take whole: its first word alone would leave the rest.
    const std::string_view first = s.substr(at, v.end - at);
    if (first.find_first_of("0123456789_@.") == std::string_view::npos && v.end + 1 < s.size() && s[v.end] == ' ' &&
        ascii_alnum(static_cast<unsigned char>(s[v.end + 1])))
        return;
    if (need_digit) {
        // Where no colon says a value follows, it stands apart (no 会议 2024年) and a number of digits alone is a
        // long one (腾讯会议 731 226 580), not a count.
        const std::string_view value = s.substr(at, v.end - at);
        const auto digits = std::ranges::count_if(value, [](char c) { return c >= '0' && c <= '9'; });
        if (v.end < s.size() && chars::is_cjk(utf8::decode_at(s, v.end).c)) return;
        if (value.find_first_not_of("0123456789 ") == std::string_view::npos && digits < 6) return;
    }
    rules::push(out, t.ch(at), t.ch(v.end), kind);
    const bool first_has_digit = s.substr(at, v.end - at).find_first_of("0123456789") != std::string_view::npos;
    for (int more = 0; more < 20; ++more) {
        const std::size_t next = list_separator(s, v.end);
        if (next == v.end) break;
        // Items of a list are alike: one with digits calls for digits in the next (abc12, password no).
        const Value item = read_value(s, next, chinese, first_has_digit);
        if (!item.ok || (item.end < s.size() && ascii_alnum(utf8::decode_at(s, item.end).c))) break;
        rules::push(out, t.ch(next), t.ch(item.end), kind);
        v = item;
    }
}

// The label spread the way forms line labels up (户    号), up to six blanks between two chars.
std::string spread_wide(std::string_view labels) {
    std::string out;
    bool last_han = false;
    for (char32_t c : utf8::decode(labels)) {
        const bool han = chars::is_cjk(c);
        if (han && last_han) out += "[ \u3000]{0,6}";
        utf8::append(out, c);
        last_han = han;
    }
    return out;
}

// A business's registration number after its English label (Business Registration No.: 3318 7762 0001,
// BR No. 61234567-000-03-24-A), read like the values above, and a German firm's entry in the commercial
// register (HRB 734118, HRA 20417), its section letters written as its label; a postcode after its label in
// the shapes of the UK (SW1A 1AA), Canada (K1A 0B1) and the countries of digits (94105, 94105-1234, 100080).
void english_registrations(const CharText& t, std::vector<Span>& out) {
    static LazyRegex REG, POST, REGISTER;
    const std::string_view s = t.text;
    const Regex& register_entry = rules::re(REGISTER, R"re(\bHR[AB] ?[0-9]{3,7}\b)re");
    if (s.find("HR") != std::string_view::npos) {
        register_entry.for_each(s, [&](const Match& m) {
            if (m.end < s.size() && (s[m.end] == '.' || s[m.end] == ',') && m.end + 1 < s.size() &&
                ascii_digit(static_cast<unsigned char>(s[m.end + 1])))
                return;  // a figure (HRB 1.200) is no entry
            rules::push(out, t.ch(m.start), t.ch(m.end), Kind::BizRegNo);
        });
    }
    const Regex& reg = rules::re(
        REG,
        R"re(\b(?:(?:Business|Company|Commercial|Corporate) Registration (?:No\.?|Number)|BR No\.?|CR No\.?|Reg(?:istration)?\.? No\.?)[ \t]*([:：])?[ \t]*)re");
    reg.for_each_captures(s,
                          [&](const Captures& c) { take_values(t, out, c.whole().end, Kind::BizRegNo, false, true); });
    const Regex& post = rules::re(
        POST,
        R"re(\b(?:Post ?[Cc]ode|Postal [Cc]ode|ZIP(?: [Cc]ode)?|Zip(?: [Cc]ode)?)[ \t]*[:：]?[ \t]*([A-Z]{1,2}[0-9][A-Z0-9]? ?[0-9][A-Z]{2}|[A-Z][0-9][A-Z] ?[0-9][A-Z][0-9]|[0-9]{4,6}(?:-[0-9]{4})?))re");
    post.for_each_captures(s, [&](const Captures& c) {
        const Match g = *c.get(1);
        if (g.end < s.size() && ascii_alnum(static_cast<unsigned char>(s[g.end]))) return;  // part of a longer code
        rules::push(out, t.ch(g.start), t.ch(g.end), Kind::Postcode);
    });
}

// The identifier keys of exports, any letter case, underscores optional; a key may carry a digit
// (uid2=…, a second user of the same line).
constexpr std::string_view ID_KEYS =
    R"re(member_?(?:no|id|number|card_?no)|txn_?(?:no|id)?|transaction_?(?:no|id)|out_?trade_?no|trade_?no|trip_?id|order_?(?:no|id)|booking_?(?:no|id|ref)|membership_?(?:no|id|number)|customer_?(?:no|id)|ffp_?no|frequent_?flyer_?no|user_?name|user_?id|uid\d?|login_?(?:name|id)?|account_?(?:no|id)?|operator(?:_?id)?|wechat_?(?:open_?id|union_?id|id)?|wx_?(?:open_?)?id|open_?id|union_?id|weixin|qq_?(?:no)?|passport_?(?:no|number)?|engine_?(?:no|number)|(?:employee|staff|emp|student)_?(?:no|id|number))re";

// The keys of ID_KEYS as a whole word: a column of a table export that names an identifier.
const Regex& id_key() {
    static LazyRegex KEY;
    return rules::re_with(KEY, [] { return R"re((?i)^(?:)re" + std::string(ID_KEYS) + R"re()$)re"; });
}

// One keyed value at bytes [a, b) of s under the key `raw` (as written): pushed with the kind the key
// names when it has the shape of one.
void keyed_value(const CharText& t, std::vector<Span>& out, std::string_view raw, std::size_t a, std::size_t b) {
    const std::string_view s = t.text;
    std::string name;
    for (char ch : raw)
        if (ch != '_') name += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    const std::string_view v = s.substr(a, b - a);
    if (v.size() < 4 || v.size() > 40) return;
    bool digit = false, letter = false;
    for (char ch : v) {
        if (ch >= '0' && ch <= '9') digit = true;
        else if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) letter = true;
        else if (ch != ' ' && !inner_mark(static_cast<unsigned char>(ch)) && ch != '/') return;
    }
    Kind kind = Kind::OtherId;
    bool names_ok = false;  // letters alone count
    if (name.starts_with("user") || name.starts_with("login") || name.starts_with("account")) {
        kind = Kind::Account;
        names_ok = true;
    } else if (name.starts_with("operator")) {
        // An operator's login (wangjun.ops, li.na) is someone's; a word alone (admin, system) or a team's
        // role (sales_ops, support.desk) names no one.
        kind = Kind::Account;
        const std::string_view head = v.substr(0, v.find_first_of("._-"));
        static constexpr std::string_view ROLES[] = {"admin",   "system",  "sys",     "root", "sales", "ops",
                                                     "support", "service", "finance", "hr",   "it",    "dev",
                                                     "test",    "qa",      "robot",   "auto", "team",  "desk"};
        names_ok = v.find('.') != std::string_view::npos && std::ranges::find(ROLES, head) == std::end(ROLES);
    } else if (name.starts_with("we") || name.starts_with("wx") || name.starts_with("open") ||
               name.starts_with("union")) {
        kind = Kind::WeChat;
        names_ok = true;
    } else if (name.starts_with("qq")) {
        kind = Kind::QQ;
        if (letter) return;
    } else if (name.starts_with("passport")) {
        kind = Kind::Passport;
    } else if (name.starts_with("engine")) {
        kind = Kind::EngineNo;
    }
    if (!digit && !(names_ok && letter)) return;
    // Letters alone in words are a name written out, the name passes' to take whole.
    if (!digit && v.find(' ') != std::string_view::npos) return;
    const std::size_t cs = t.ch(a), ce = t.ch(b);
    // A key that is a label too (WeChat: …) was read with the labels already.
    if (std::ranges::any_of(out, [&](const Span& o) { return o.start == cs && o.end == ce; })) return;
    rules::push(out, cs, ce, kind);
}

// A record's own id in an export about people (id: E2612045, "id":"SU-0412-0007"): the person's number in
// the system that exported it. It holds letters with digits or six digits and more; a small number is
// the row's key, and an export of no people (goods, settings) has ids of things.
void record_ids(const CharText& t, std::vector<Span>& out) {
    const std::string_view s = t.text;
    static LazyRegex RECORD;
    const Regex& record =
        rules::re(RECORD, R"re((?m)(?:^|[\s{,])["']?id["']?[ \t]*[:=][ \t]*["']?([A-Za-z0-9][A-Za-z0-9_\-]{3,39}))re");
    // Compiled before the text is looked at, as every pattern is in the warm start.
    if (s.find("id") == std::string_view::npos || s.find("name") == std::string_view::npos) return;
    const bool people = std::ranges::any_of(
        std::initializer_list<std::string_view>{"mobile", "phone", "gender", "birth", "email", "id_card", "passport"},
        [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
    if (!people) return;
    record.for_each_captures(s, [&](const Captures& c) {
        const Match g = *c.get(1);
        // The value ends at its quote, its delimiter or the line's end; longer, it is some other text.
        if (g.end < s.size() && s.substr(g.end, 1).find_first_of("\"', \t\r\n}") == std::string_view::npos) return;
        const std::string_view v = s.substr(g.start, g.end - g.start);
        const auto digits = std::ranges::count_if(v, [](char ch) { return ch >= '0' && ch <= '9'; });
        const bool letter =
            std::ranges::any_of(v, [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); });
        if (digits == 0 || (!letter && digits < 6)) return;
        // Eight digits that read as a day (20260417) are a date's.
        if (!letter && v.size() == 8 && (v.starts_with("19") || v.starts_with("20")) && v.substr(4, 2) >= "01" &&
            v.substr(4, 2) <= "12")
            return;
        const std::size_t cs = t.ch(g.start), ce = t.ch(g.end);
        if (std::ranges::any_of(out, [&](const Span& o) { return o.start == cs && o.end == ce; })) return;
        rules::push(out, cs, ce, Kind::OtherId);
    });
}

// A WeChat id in brackets after the word of a payment made with it (微信转账(hq_tea1990), 微信支付（wxid…）):
// the payer's account, read like a labelled value and closed by its bracket.
void bracketed_wechat_ids(const CharText& t, std::vector<Span>& out) {
    static LazyRegex PAID;
    const Regex& paid = rules::re(PAID, R"re(微信(?:转账|支付|付款|收款|红包)?[ \t]*[（(][ \t]*)re");
    const std::string_view s = t.text;
    paid.for_each_captures(s, [&](const Captures& c) {
        const std::size_t at = c.whole().end;
        const Value v = read_value(s, at, false, false);
        if (!v.ok || v.end >= s.size()) return;
        const char32_t close = utf8::decode_at(s, v.end).c;
        if (close != U')' && close != U'）') return;
        // A word alone (微信(推荐)) is no one's id: a user's name holds a digit or a mark.
        if (s.substr(at, v.end - at).find_first_of("0123456789_.-") == std::string_view::npos) return;
        rules::push(out, t.ch(at), t.ch(v.end), Kind::WeChat);
    });
}

// The values of the keys of JSON, key=value, form, HTML and XML exports and of LaTeX's fields that name an
// identifier ("member_no": "GM 2291 0043", user_id=u_8812903, data-uid="u_3310", "txn":"4200…",
// <EngineNo>DKX 418277</EngineNo>, \studentid{2019301122}): the quoted value whole, the bare one to its
// delimiter, an element's text to its end tag, a field's to its brace. A number of a key of members or
// customers holds a digit; a user's name may be letters.
void keyed_values(const CharText& t, std::vector<Span>& out) {
    static LazyRegex KEY, ELEMENT, FIELD;
    const std::string_view s = t.text;
    // Compiled before the text is looked at, as every pattern is in the warm start.
    const Regex& field =
        rules::re_with(FIELD, [] { return R"re((?i)\\()re" + std::string(ID_KEYS) + R"re()\{([^{}\n]{4,40})\})re"; });
    if (s.find("\\") != std::string_view::npos) {
        field.for_each_captures(s, [&](const Captures& c) {
            const Match k = *c.get(1), v = *c.get(2);
            keyed_value(t, out, s.substr(k.start, k.end - k.start), v.start, v.end);
        });
    }
    if (s.find_first_of("=:<") == std::string_view::npos) return;
    const Regex& key = rules::re_with(KEY, [] {
        return R"re((?i)(?:^|[\s{,;&?]|\bdata-)["'`]?()re" + std::string(ID_KEYS) +
               R"re()["'`]?[ \t]*[:=][ \t]*(["']?))re";
    });
    key.for_each_captures(s, [&](const Captures& c) {
        const Match k = *c.get(1), q = *c.get(2);
        const bool quoted = q.end > q.start;
        const char quote = quoted ? s[q.start] : 0;
        std::size_t a = c.whole().end, b = a;
        while (b < s.size() && s[b] != '\n' && s[b] != '\r' &&
               (quoted ? s[b] != quote : !(s[b] == ',' || s[b] == '&' || s[b] == ';' || s[b] == ' ' || s[b] == '\t')))
            ++b;
        if (quoted && (b >= s.size() || s[b] != quote)) return;
        keyed_value(t, out, s.substr(k.start, k.end - k.start), a, b);
    });
    if (s.find("</") == std::string_view::npos) return;
    const Regex& element =
        rules::re_with(ELEMENT, [] { return R"re((?i)<()re" + std::string(ID_KEYS) + R"re()>([^<\n]{4,40})</)re"; });
    element.for_each_captures(s, [&](const Captures& c) {
        const Match k = *c.get(1), v = *c.get(2);
        keyed_value(t, out, s.substr(k.start, k.end - k.start), v.start, v.end);
    });
}

// True when the column of a table export holds a person's name (name, real_name, coach, nick_name).
bool name_column(std::string_view column) {
    std::string c;
    for (char ch : column)
        if (ch != '_' && ch != '`' && ch != '"' && ch != ' ')
            c += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    static constexpr std::string_view NAMES[] = {
        "name",   "fullname",   "realname",     "truename",   "contact",          "contactname", "coach",
        "holder", "holdername", "nickname",     "nick",       "firstname",        "lastname",    "englishname",
        "nameen", "namecn",     "customername", "membername", "emergencycontact", "payee",       "receiver"};
    return std::ranges::find(NAMES, c) != std::end(NAMES);
}

// The rows of an SQL dump (INSERT INTO t (`name`,`card_no`,…) VALUES ('…','…'),(…);): each value under
// the column that names it, a name under a name column whole with its doubled quotes (O''Neill), an
// identifier under an identifier's column as the keyed values are, any value under an identity card's.
void sql_rows(const CharText& t, std::vector<Span>& out) {
    static LazyRegex INSERT;
    const std::string_view s = t.text;
    if (s.find("INSERT") == std::string_view::npos && s.find("insert") == std::string_view::npos) return;
    const Regex& insert = rules::re(INSERT, R"re((?i)insert\s+into\s+[`"\w.]+\s*\(([^()\n]{1,2000})\)\s*values\s*)re");
    insert.for_each_captures(s, [&](const Captures& c) {
        const Match cols = *c.get(1);
        std::vector<std::string_view> columns;
        for (std::size_t at = cols.start; at <= cols.end;) {
            std::size_t comma = s.find(',', at);
            if (comma == std::string_view::npos || comma > cols.end) comma = cols.end;
            std::string_view col = s.substr(at, comma - at);
            while (!col.empty() && (col.front() == ' ' || col.front() == '`' || col.front() == '"'))
                col.remove_prefix(1);
            while (!col.empty() && (col.back() == ' ' || col.back() == '`' || col.back() == '"')) col.remove_suffix(1);
            columns.push_back(col);
            at = comma + 1;
        }
        // A name column names people only in a table about people (a product's name is no one's).
        const bool people = std::ranges::any_of(columns, [](std::string_view col) {
            for (std::string_view w : {"mobile", "phone", "tel", "gender", "sex", "id_card", "idcard", "email", "birth",
                                       "wechat", "passport"})
                if (col.find(w) != std::string_view::npos) return true;
            return false;
        });
        // The tuples, one value after another, up to the statement's end.
        std::size_t i = c.whole().end;
        while (i < s.size() && s[i] == '(') {
            ++i;
            for (std::size_t col = 0; i < s.size() && s[i] != ')'; ++col) {
                while (i < s.size() && s[i] == ' ') ++i;
                std::size_t a = i, b = i;
                if (i < s.size() && s[i] == '\'') {
                    a = ++i;
                    while (i < s.size() && s[i] != '\n' && !(s[i] == '\'' && (i + 1 >= s.size() || s[i + 1] != '\'')))
                        i += s[i] == '\'' ? 2 : 1;
                    if (i >= s.size() || s[i] != '\'') return;
                    b = i++;
                } else {
                    while (i < s.size() && s[i] != ',' && s[i] != ')' && s[i] != '\n') ++i;
                    b = i;
                }
                const std::string_view v = s.substr(a, b - a);
                // NULL is no value; a short number is a row's key (member_id 10231), the table's own.
                const bool none = v == "NULL" || v == "null" ||
                                  (v.size() < 6 && v.find_first_not_of("0123456789") == std::string_view::npos);
                if (col < columns.size() && b > a && !none) {
                    const std::string_view column = columns[col];
                    const bool digit = v.find_first_of("0123456789") != std::string_view::npos;
                    if (people && name_column(column) && !digit && b - a <= 60)
                        rules::push(out, t.ch(a), t.ch(b), Kind::Person);
                    else if (column.find("id_card") != std::string_view::npos ||
                             column.find("idcard") != std::string_view::npos || column == "id_no")
                        rules::push(out, t.ch(a), t.ch(b), Kind::IdNumber);
                    else if (id_key().find_at(column).has_value()) keyed_value(t, out, column, a, b);
                }
                while (i < s.size() && s[i] == ' ') ++i;
                if (i < s.size() && s[i] == ',') ++i;
            }
            if (i >= s.size()) return;
            ++i;  // the tuple's ')'
            while (i < s.size() && (s[i] == ',' || s[i] == ' ' || s[i] == '\n' || s[i] == '\r')) ++i;
        }
    });
}

}  // namespace

void labelled_values(const CharText& t, std::vector<Span>& out) {
    static LazyRegex COMPILED[std::size(ROWS)], ENGLISH;
    const std::string_view s = t.text;
    for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        const LabelRow& row = ROWS[i];
        const Regex& r = rules::re_with(COMPILED[i], [&] {
            return "(?:" + spread_wide(row.labels) + R"re()[ \t]*(?:为|是)?[ \t]*([:：])?[ \t]*)re";
        });
        r.for_each_captures(s, [&](const Captures& c) {
            const bool colon = c.get(1).has_value();
            take_values(t, out, c.whole().end, row.kind, row.chinese_part, row.numbered || !colon);
        });
    }
    const Regex& english =
        rules::re_with(ENGLISH, [] { return std::string(ENGLISH_LABELS) + R"re([ \t]*([:：])?[ \t]*)re"; });
    english.for_each_captures(s, [&](const Captures& c) {
        const bool colon = c.get(1).has_value();
        const std::string_view label = s.substr(c.whole().start, c.whole().end - c.whole().start);
        const bool wechat = label.starts_with("We");
        // A user's name may be letters alone; a membership's number holds a digit (Membership: Gold is a tier).
        const bool named = wechat || label.find("ser") != label.npos || label.find("ogin") != label.npos;
        std::size_t at = c.whole().end;
        // A programme's and a tier's names in title case before the number (Lantern Circle Gold LC 5520).
        if (colon && !named) {
            for (int words = 0; words < 4 && at + 1 < s.size(); ++words) {
                if (!(s[at] >= 'A' && s[at] <= 'Z') || !(s[at + 1] >= 'a' && s[at + 1] <= 'z')) break;
                std::size_t k = at;
                while (k < s.size() && ((s[k] >= 'a' && s[k] <= 'z') || (s[k] >= 'A' && s[k] <= 'Z'))) ++k;
                if (k >= s.size() || s[k] != ' ') break;
                at = k + 1;
            }
        }
        // Without a colon the value must hold a digit.
        take_values(t, out, at, wechat ? Kind::WeChat : named ? Kind::Account : Kind::OtherId, false, !colon || !named);
    });
    english_registrations(t, out);
    keyed_values(t, out);
    bracketed_wechat_ids(t, out);
    record_ids(t, out);
    sql_rows(t, out);
}

}  // namespace quorl::ids
