// A pass of the rule hub: identifiers with a fixed shape of their own — e-mail addresses, unified
// social credit codes, passport numbers, licence plates, IPv4 addresses, WeChat ids and QQ numbers.
// Each pattern is followed by at most a few tests on the match and the chars next to it.
#include <algorithm>
#include <array>
#include <vector>

#include "addresses_lists.h"
#include "numbers.h"
#include "detect/context.h"
#include "passes.h"

namespace quorl::rules {

namespace simple {

constinit Pattern EMAIL{R"re([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})re"};
constinit Pattern CREDIT{R"re([0-9A-HJ-NPQRTUWXY]{2}[0-9]{6}[0-9A-HJ-NPQRTUWXY]{10})re"};
constinit Pattern PASSPORT{R"re((?:[EeGg][0-9]{8}|[Ee][A-HJ-NP-Za-hj-np-z][0-9]{7}|[DSPdsp][0-9]{7}))re"};
constinit Pattern PLATE{
    R"re([京津沪渝冀豫云辽黑湘皖鲁新苏浙赣鄂桂甘晋蒙陕吉闽贵粤青藏川宁琼] ?[A-Za-zＡ-Ｚ][·•\s]?(?:[A-Z0-9]{4} ?[挂学警]|[A-Z0-9]{5} ?挂|[A-Z0-9]{5,6}|[A-Z0-9] [A-Z0-9]{4,5}|[A-Z0-9０-９]{0,4}[×*＊xX]{1,5}[A-Z0-9]{0,3}))re"};
constinit Pattern OLD_PLATE{R"re(老协\s?\d{3,6})re"};
constinit Pattern IP{R"re((?:\d{1,3}\.){3}\d{1,3})re"};
constinit Pattern IP6{R"re([0-9A-Fa-f]{0,4}(?::[0-9A-Fa-f]{0,4}){2,7})re"};
// After the label of a WeChat id or a QQ number, a few words may ask to be reached there (微信发我
// luxd_1979, vx搜 abc123, QQ联系 12345678, 扣扣找我：…): group 1 holds them, group 2 the value.
constinit Pattern WX{
    R"re((?:微信号?|微信账号|WeChat|Wechat|WECHAT|wechat|[vV][xX]|[wW][xX]|weixin|[vV]信|威信)\s*(?:号|ID|id)?\s*(发我|发给我|联系我|联系|私聊我|私聊|私信我|私信|找我|搜索|搜一下|搜|加我|添加|加好友|同号|上找我|上联系我)?\s*[：:是为]?\s*([A-Za-z][A-Za-z0-9_\-]{5,19}))re"};
constinit Pattern QQ{
    R"re((?:[qQ]{2}|扣扣)\s*群?\s*号?\s*(?:码)?\s*(发我|发给我|联系我|联系|私聊我|私聊|私信我|私信|找我|搜索|搜一下|搜|加我|添加|加好友|同号|上找我|上联系我)?\s*[：:是为]?\s*([1-9][0-9]{4,10}))re"};

}  // namespace simple

namespace {

using chars::is_ascii_alnum;
using chars::is_ascii_digit;

// The credit-code alphabet: a char's code is its position here.
constexpr std::string_view CREDIT_ALPHABET = "0123456789ABCDEFGHJKLMNPQRTUWXY";
constexpr std::array<std::string_view, 4> CREDIT_WORDS = {"信用代码", "社会信用", "税号", "纳税人识别号"};

// The char range of a byte range.
struct Range {
    std::size_t start, end;
};

Range char_range(const CharText& t, const Match& m) { return Range{t.ch(m.start), t.ch(m.end)}; }

// The neighbour tests: a neighbour outside the text never rejects.
bool before_is(const CharText& t, Range r, bool (*test)(char32_t)) { return r.start > 0 && test(t.chars[r.start - 1]); }
bool after_is(const CharText& t, Range r, bool (*test)(char32_t)) { return r.end < t.size() && test(t.chars[r.end]); }

void push(Spans& out, Range r, Kind kind) { out.push_back(Span{r.start, r.end, kind, Source::Rule}); }

void emails(const CharText& t, Spans& out) {
    simple::EMAIL().for_each(t.text, [&](const Match& m) { push(out, char_range(t, m), Kind::Email); });
}

void credit_codes(const CharText& t, Spans& out) {
    simple::CREDIT().for_each(t.text, [&](const Match& m) {
        Range r = char_range(t, m);
        if (before_is(t, r, is_ascii_alnum) || after_is(t, r, is_ascii_alnum)) return;
        std::string_view s = t.text.substr(m.start, m.end - m.start);
        if (!credit_code_ok(s)) return;
        if (s.find_first_not_of("0123456789") == std::string_view::npos) {
            // An all-digit code that is also a well-formed identity number needs a label to be a
            // credit code; all-digit codes only come from the registration authorities 1, 5 and 9.
            if (id_checksum_ok(s) && !context_has(t.chars, r.start, CREDIT_WORDS)) return;
            if (s[0] != '1' && s[0] != '5' && s[0] != '9') return;
        }
        push(out, r, Kind::CreditCode);
    });
}

void passports(const CharText& t, Spans& out) {
    simple::PASSPORT().for_each(t.text, [&](const Match& m) {
        Range r = char_range(t, m);
        if (before_is(t, r, is_ascii_alnum) || after_is(t, r, is_ascii_digit)) return;
        push(out, r, Kind::Passport);
    });
}

void plates(const CharText& t, Spans& out) {
    simple::PLATE().for_each(t.text, [&](const Match& m) {
        Range r = char_range(t, m);
        // The chars after the province abbreviation, not counting the spacing ones.
        std::size_t count = 0;
        for (std::size_t i = r.start + 1; i < r.end; ++i) {
            char32_t c = t.chars[i];
            if (c != U' ' && c != U'·' && c != U'•') ++count;
        }
        if (count < 5 || after_is(t, r, is_ascii_alnum)) return;
        push(out, r, Kind::LicensePlate);
    });
    simple::OLD_PLATE().for_each(t.text, [&](const Match& m) {
        Range r = char_range(t, m);
        if (after_is(t, r, is_ascii_digit)) return;
        push(out, r, Kind::LicensePlate);
    });
    // The plates of electric bikes and other local plates: a city's name, a letter and five or six digits
    // (杭州A55072, 苏州 D·12345); after a plate label, a place of two or three chars of any name.
    static LazyRegex city_slot, labelled_slot;
    const Regex& city = re_with(city_slot, [] {
        return "(?:" + std::string(addresses::CITIES) + "|北京|上海|天津|重庆)[ ]?[A-Z][·•]?[0-9]{5,6}";
    });
    const Regex& labelled = re(
        labelled_slot,
        R"re((?:车牌号码|车牌号|车牌|号牌号码|号牌|牌照号码|牌照号|牌照)[ \t　]*[：:]?[ \t　]*(\p{Han}{2,3}[ ]?[A-Z][·•]?[0-9]{5,6}|[A-Z]{1,2} ?[0-9]{1,4}))re");
    const std::size_t first = out.size();
    auto push_local = [&](Range r) {
        if (after_is(t, r, is_ascii_alnum)) return;
        // A city's plate after a label is found by both patterns: once is enough.
        if (std::any_of(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                        [&](const Span& s) { return s.start == r.start && s.end == r.end; }))
            return;
        push(out, r, Kind::LicensePlate);
    };
    city.for_each(t.text, [&](const Match& m) { push_local(char_range(t, m)); });
    // After the label a plate of Hong Kong or Macau too: one or two letters and up to four digits (RZ 8816).
    labelled.for_each_captures(t.text, [&](const Captures& caps) {
        auto value = caps.get(1);
        Range r = char_range(t, *value);
        if (chars::in_set(t.chars[r.start], U"是为")) ++r.start;
        push_local(r);
    });
}

// Each dot-separated part is 0–255 in ASCII digits (leading zeros allowed).
bool octets_ok(std::string_view s) {
    std::size_t from = 0;
    while (true) {
        std::size_t dot = s.find('.', from);
        std::string_view part = s.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        if (dot == std::string_view::npos) return true;
        from = dot + 1;
    }
}

// An IPv6 address: eight groups of hex digits, or fewer with one "::" standing for the rest
// (2408:8207:2461:c3d0:9d1e:4a07:8f2b:51c6, fe80::1c2b:3aff:fe4d). A clock (09:14:02) or a MAC address
// (00:1A:2B:3C:4D:5E) has neither the eight groups nor the "::"; a short compressed form must hold a group
// of three or four hex digits, so that no ratio or score (1::2) passes for one.
bool ipv6_ok(std::string_view v) {
    const std::size_t gap = v.find("::");
    if (gap != std::string_view::npos && v.find("::", gap + 1) != std::string_view::npos) return false;
    int groups = 0;
    bool long_group = false;
    std::size_t from = 0;
    while (from <= v.size()) {
        std::size_t colon = v.find(':', from);
        if (colon == std::string_view::npos) colon = v.size();
        const std::size_t n = colon - from;
        if (n > 4) return false;
        if (n > 0) ++groups;
        if (n >= 3) long_group = true;
        from = colon + 1;
    }
    return gap == std::string_view::npos ? groups == 8 : groups >= 3 && groups <= 7 && long_group;
}

void ips(const CharText& t, Spans& out) {
    simple::IP().for_each(t.text, [&](const Match& m) {
        Range r = char_range(t, m);
        if (before_is(t, r, is_ascii_alnum) || after_is(t, r, is_ascii_alnum)) return;
        if (!octets_ok(t.text.substr(m.start, m.end - m.start))) return;
        push(out, r, Kind::Ip);
    });
    if (t.text.find(':') == std::string_view::npos) return;
    simple::IP6().for_each(t.text, [&](const Match& m) {
        Range r = char_range(t, m);
        auto joined = [](char32_t c) { return is_ascii_alnum(c) || c == U':' || c == U'.'; };
        if (before_is(t, r, joined) || after_is(t, r, joined)) return;
        if (!ipv6_ok(t.text.substr(m.start, m.end - m.start))) return;
        push(out, r, Kind::Ip);
    });
}

// A web address written without its scheme, a site's name and a path after it
// (linkedin.com/in/lin-xiaoyu, weibo.com/u/5512093, github.com/zhao-lin): the path names its owner, so
// the address is taken whole; the site's name alone is left to the domain pass.
void bare_urls(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(
        slot,
        R"re((?:[A-Za-z0-9][A-Za-z0-9\-]*\.)+(?:com|cn|net|org|io|me|co|cc|hk|tw|mo|sg|my|uk|de|fr|jp|kr|au|ca|us|in|info|biz|edu|gov|app|dev|ai|tv|xyz|top|vip|site)/[A-Za-z0-9._~%/?=&#@\-]*[A-Za-z0-9_/=#\-])re");
    r.for_each(t.text, [&](const Match& m) {
        Range range = char_range(t, m);
        // Part of a longer address (https://…, mail@host/…) or of a file's path (./a.com/x): another pass's.
        if (before_is(t, range, [](char32_t c) { return is_ascii_alnum(c) || chars::in_set(c, U"/.@:-_"); })) return;
        if (after_is(t, range, [](char32_t c) { return is_ascii_alnum(c); })) return;
        push(out, range, Kind::Url);
    });
}

// A landline written the international way, its area code in brackets after the country's code
// (+86 (21) 6088 1520, +44 (0)20 7946 0321, +852 (2) 388 1234), or the country's code of a place without
// area codes in brackets itself ((852) 2745 8830, (65) 6221 0457).
void international_landlines(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(
        slot,
        R"re(\+\d{1,3}[ ]?[（(]0?\d{0,4}[）)][ ]?\d{1,4}(?:[ \-]?\d{2,4}){1,3}|[（(]\+?(?:852|853|65)[）)][ ]?\d{4}[ \-]?\d{4})re");
    r.for_each(t.text, [&](const Match& m) {
        Range range = char_range(t, m);
        if (before_is(t, range, is_ascii_alnum) || after_is(t, range, is_ascii_alnum)) return;
        const std::string_view v = t.text.substr(m.start, m.end - m.start);
        const auto digits = std::ranges::count_if(v, [](char c) { return c >= '0' && c <= '9'; });
        if (digits < 9 || digits > 15) return;
        push(out, range, Kind::Landline);
    });
}

void wechat_ids(const CharText& t, Spans& out) {
    // An id the service made itself (wxid_ and its letters and digits) is one wherever it stands, and
    // whole: the label pattern below would read its "wx" as a label and keep only the rest.
    static LazyRegex own_slot;
    const Regex& own = re(own_slot, R"re(wxid_[A-Za-z0-9_\-]{4,24})re");
    std::vector<Range> own_ids;
    own.for_each(t.text, [&](const Match& m) {
        Range r = char_range(t, m);
        if (before_is(t, r, is_ascii_alnum) || after_is(t, r, is_ascii_alnum)) return;
        push(out, r, Kind::WeChat);
        own_ids.push_back(r);
    });
    simple::WX().for_each_captures(t.text, [&](const Captures& caps) {
        auto id = caps.get(2);
        if (!id) return;
        const Range r = char_range(t, *id);
        if (std::ranges::any_of(own_ids, [&](Range o) { return r.start < o.end && o.start < r.end; })) return;
        // After words of reaching (微信发我 …) the id must look like one: a plain word there is the
        // sentence going on (微信联系我 Thanks).
        const std::string_view v = t.text.substr(id->start, id->end - id->start);
        if (caps.get(1) && caps.get(1)->end > caps.get(1)->start &&
            v.find_first_of("0123456789_-") == std::string_view::npos)
            return;
        push(out, char_range(t, *id), Kind::WeChat);
    });
}

// An account of a service after its label (宽带账号：dg0769a2281937, 用户名 zhang_wei88): the value runs to
// its end, and holds a letter (an account of digits alone is a bank's, found by the digit runs).
void service_accounts(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(
        slot,
        R"re((?:宽带账号|宽带帐号|上网账号|登录账号|登录名|用户名|会员账号|游戏账号|网盘账号|账号|帐号)\s*(?:为|是)?\s*[:：]?\s*([A-Za-z0-9][A-Za-z0-9_.@\-]*[A-Za-z0-9]))re");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto value = caps.get(1);
        if (!value) return;
        const std::string_view v = t.text.substr(value->start, value->end - value->start);
        if (v.size() < 4 || std::ranges::none_of(v, [](char c) { return chars::is_ascii_alpha(c); })) return;
        // Letters alone with another word after them are a name written out (账号：Chen Jing), the name
        // passes' to take whole.
        const Range r = char_range(t, *value);
        if (v.find_first_of("0123456789_.@-") == std::string_view::npos && r.end + 1 < t.size() &&
            t.chars[r.end] == U' ' && is_ascii_alnum(t.chars[r.end + 1]))
            return;
        push(out, r, Kind::Account);
    });
}

// The handle of a messenger or a social network after its label (LINE：lin_yating, Telegram: @kw_chan,
// IG：ann.li_88, Skype: live:.cid.3f2a): the value runs to its end. A handle without a digit, an underscore or a dot
// may be a word of the sentence, and counts only after a colon.
void handles(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(
        slot,
        R"re((?:LINE|Line|LINE ID|Line ID|Telegram|TG|Instagram|IG|Twitter|Skype|Signal|WhatsApp|Snapchat|Threads|抖音号|快手号|小红书号|微博)[ \t]*([:：])?[ \t]*@?((?:live:\.?)?[A-Za-z][A-Za-z0-9_.]{2,30}[A-Za-z0-9]))re");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto value = caps.get(2);
        if (!value) return;
        const std::string_view v = t.text.substr(value->start, value->end - value->start);
        if (v.find_first_of("0123456789_.") == std::string_view::npos && !caps.get(1)) return;
        Range range = char_range(t, *value);
        // The label is a word of its own (no "deadline:"), the value ends where the handle does.
        if (before_is(t, char_range(t, caps.whole()), chars::is_ascii_alpha)) return;
        if (after_is(t, range, [](char32_t c) { return c == U'@' || c == U'-'; })) return;
        push(out, range, Kind::OtherId);
    });
}

// A phone number after a messenger that is reached by one (WhatsApp 6024 7135, Signal: 0912 338 104): digits
// in groups, eight to fifteen of them.
void messenger_numbers(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(
        slot,
        R"re((?:WhatsApp|Whatsapp|WHATSAPP|Signal|Viber|Telegram)[ \t]*[:：]?[ \t]*(\+?[0-9][0-9 \-]{6,18}[0-9]))re");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        const Match number = *caps.get(1);
        const Range range = char_range(t, number);
        if (before_is(t, char_range(t, caps.whole()), chars::is_ascii_alpha)) return;
        if (after_is(t, range, [](char32_t c) { return is_ascii_alnum(c) || chars::in_set(c, U".,:/"); })) return;
        const std::string_view v = t.text.substr(number.start, number.end - number.start);
        const auto digits = std::ranges::count_if(v, [](char c) { return c >= '0' && c <= '9'; });
        if (digits < 8 || digits > 15) return;
        push(out, range, Kind::Phone);
    });
}

// The waybill of a courier that prints its letters before the digits (SF 1428 6630 9125, JDVA01234567890):
// the letters and twelve to fifteen digits, whole with the blanks of their groups or not at all.
void waybills(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(slot, R"re((?:SF|JDV[A-Z]|JD|YT|JT|ZTO|EMS)[ ]?[0-9]{3,5}(?:[ ]?[0-9]{3,5}){2,4})re");
    r.for_each(t.text, [&](const Match& m) {
        const std::string_view v = t.text.substr(m.start, m.end - m.start);
        const auto digits = std::ranges::count_if(v, [](char c) { return c >= '0' && c <= '9'; });
        Range range = char_range(t, m);
        if (digits < 12 || digits > 15 || before_is(t, range, is_ascii_alnum) || after_is(t, range, is_ascii_alnum))
            return;
        push(out, range, Kind::OtherId);
    });
}

// Numbers whose shape alone tells a region's phone: a Taiwan landline with its two-digit area code
// (03-8331427, 02-27208889), which no mainland number writes that way, and, in a text about Hong Kong or
// Macau, a local number of eight digits in two fours (6388 2051) as those places print them.
void regional_phones(const CharText& t, Spans& out) {
    static LazyRegex tw_slot, hk_slot;
    auto joined = [](char32_t c) { return is_ascii_alnum(c) || c == U'-' || c == U'.' || c == U'/'; };
    const Regex& tw = re(tw_slot, R"re(0[2-9]-[0-9]{7,8})re");
    tw.for_each(t.text, [&](const Match& m) {
        Range r = char_range(t, m);
        if (before_is(t, r, joined) || after_is(t, r, joined)) return;
        push(out, r, Kind::Landline);
    });
    const std::string_view s = t.text;
    const bool regional = std::ranges::any_of(
        std::initializer_list<std::string_view>{"香港", "澳門", "澳门", "HKID", "Hong Kong", "Macau", "+852", "+853",
                                                "新加坡", "Singapore", "+65"},
        [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
    if (!regional) return;
    const Regex& hk = re(hk_slot, R"re([2-9][0-9]{3} [0-9]{4})re");
    hk.for_each(s, [&](const Match& m) {
        Range r = char_range(t, m);
        auto stuck = [](char32_t c) { return is_ascii_alnum(c) || chars::in_set(c, U".,:-/%"); };
        if (before_is(t, r, stuck) || after_is(t, r, stuck)) return;
        // A number of a longer spaced run (an account or a card in fours) is no phone.
        if (r.start >= 1 && t.chars[r.start - 1] == U' ' && r.start >= 2 && chars::is_ascii_digit(t.chars[r.start - 2]))
            return;
        if (r.end + 1 < t.size() && t.chars[r.end] == U' ' && chars::is_ascii_digit(t.chars[r.end + 1])) return;
        // After its country's code in brackets ((852) 2745 8830) the number is the landlines' pass's, whole.
        std::size_t b = r.start;
        while (b > 0 && t.chars[b - 1] == U' ') --b;
        if (b > 0 && chars::in_set(t.chars[b - 1], U")）")) {
            std::size_t d = b - 1;
            while (d > 0 && chars::is_ascii_digit(t.chars[d - 1])) --d;
            if (d > 0 && t.chars[d - 1] == U'+') --d;
            if (b - 1 - d >= 2 && b - 1 - d <= 4 && d > 0 && chars::in_set(t.chars[d - 1], U"(（")) return;
        }
        push(out, r, Kind::Phone);
    });
}

void qq_numbers(const CharText& t, Spans& out) {
    simple::QQ().for_each_captures(t.text, [&](const Captures& caps) {
        auto number = caps.get(2);
        if (!number) return;
        Range r = char_range(t, *number);
        if (after_is(t, r, is_ascii_alnum)) return;
        push(out, r, Kind::QQ);
    });
}

}  // namespace

bool credit_code_ok(std::string_view s) {
    if (s.size() != 18) return false;
    static constexpr int WEIGHTS[17] = {1, 3, 9, 27, 19, 26, 16, 17, 20, 29, 25, 13, 8, 24, 10, 30, 28};
    int codes[18];
    for (std::size_t i = 0; i < 18; ++i) {
        std::size_t code = CREDIT_ALPHABET.find(s[i]);
        if (code == std::string_view::npos) return false;
        codes[i] = static_cast<int>(code);
    }
    int sum = 0;
    for (std::size_t i = 0; i < 17; ++i) sum += codes[i] * WEIGHTS[i];
    int r = sum % 31;
    int expected = r == 0 ? 0 : 31 - r;
    return codes[17] == expected;
}

// The eight passes in their fixed order, then the accounts of services, messenger handles and numbers, waybills
// and regional phones.
void simple_identifiers(const CharText& t, Spans& out) {
    emails(t, out);
    credit_codes(t, out);
    passports(t, out);
    plates(t, out);
    ips(t, out);
    wechat_ids(t, out);
    qq_numbers(t, out);
    service_accounts(t, out);
    handles(t, out);
    messenger_numbers(t, out);
    waybills(t, out);
    regional_phones(t, out);
    bare_urls(t, out);
    international_landlines(t, out);
}

}  // namespace quorl::rules
