// The benchmark corpus: a stream of invented Chinese paperwork (contracts, judgments, staff lists,
// minutes, tables, chats, medical records, vehicle papers, notices, office mail, résumés, policies,
// reports, news items) with some English letters. The word lists and sentences are in corpus_tables.h;
// this file has the randomness, the value generators and one small function per kind of document.
//
// Determinism: all randomness comes from one splitmix64 stream and integer arithmetic, so a seed gives
// the same bytes with every compiler and library (the standard distributions are not portable).
//
// Every number with a check digit is valid: identity numbers (GB 11643), bank cards (Luhn), unified
// social credit codes (GB 32100, with a valid GB 11714 organisation code inside) and vehicle
// identification numbers (ISO 3779). Numbers that could be mistaken for those are kept apart by shape:
// corporate accounts never start with 62 and are never 18 digits long, and no other value is 17 or 18
// capital letters and digits long.
#include "corpus.h"

#include <array>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "corpus_tables.h"
#include "quorl/utf8.h"

namespace quorl::bench {
namespace {

using namespace tables;

// ---------------------------------------------------------------------------------------------------
// Randomness

class Rng {
public:
    // The generator's whole state is this one 64-bit counter. Two Rng objects built from the same
    // seed produce identical streams, and that is what makes a corpus reproducible from its seed.
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    // Each call moves the counter forward by a fixed odd step and then scrambles the new counter
    // value with two xor-shift-multiply rounds. Only this integer arithmetic is involved, so the
    // output is the same on every platform.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform enough in [0, n) for a corpus (the modulo bias is below 2^-40).
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    // Inclusive range.
    int range(int lo, int hi) { return lo + static_cast<int>(below(static_cast<std::uint64_t>(hi - lo + 1))); }
    // p is a whole percentage. percent(0) is never true and percent(100) is always true.
    // percent(35) holds when the draw below 100 is 0 through 34.
    bool percent(int p) { return static_cast<int>(below(100)) < p; }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        // One draw of below(N), where N is the array length fixed at compile time, so every
        // element is reachable.
        return items[below(N)];
    }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        // items must not be empty. below(0) returns 0, and there would be no element 0 to return.
        return items[below(items.size())];
    }

private:
    // Advanced only by next(); nothing else reads or writes it.
    std::uint64_t state_;
};

// ---------------------------------------------------------------------------------------------------
// Small text helpers

// Concatenation with the pieces evaluated left to right (a braced list guarantees the order; the
// operands of + do not), so that random draws inside happen in the same order with every compiler.
std::string cat(std::initializer_list<std::string> parts) {
    // Grows one string in list order. With cat({a(), b()}), a's random draws always come before
    // b's.
    std::string out;
    for (const auto& part : parts) out += part;
    return out;
}

// Takes a long, so differences of day numbers and negative values print without a cast.
std::string num(long n) { return std::to_string(n); }

std::string pad(std::uint64_t n, int width) {
    std::string s = std::to_string(n);
    // Pads with zeros on the left only, and a longer number is kept whole: pad(7, 2) gives "07",
    // pad(123, 2) gives "123".
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

std::string with_commas(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before every digit that has a multiple of three digits after it. For
        // 1234567 (size 7) that is i = 1 and i = 4, giving "1,234,567". Numbers under 1000 get no
        // comma.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Only ASCII a–z is touched, which is enough for pinyin syllables. Any other first byte, including
// a UTF-8 lead byte, is left as it is.
std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// ASCII-only lowering. Bytes of multibyte characters never fall in 'A'..'Z', so UTF-8 text passes
// through unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// s must be at least four bytes long. The judgment calls this only on an ungrouped card number, so
// the result is four digits.
std::string last_four(const std::string& s) { return s.substr(s.size() - 4); }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Capital numerals indexed by digit value, used for amounts in words.
constexpr std::array<std::string_view, 10> UPPER_DIGITS = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
// Ordinary numerals indexed by digit value. Index 0 is the circle form used when a year is read
// digit by digit.
constexpr std::array<std::string_view, 10> LOWER_DIGITS = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

// A group of four digits (1..9999) in capital numerals; zeros inside are read as one 零.
std::string upper_group(std::uint64_t g) {
    // Units for the thousands, hundreds, tens and ones positions. The ones place has no unit.
    constexpr std::array<std::string_view, 4> units = {"仟", "佰", "拾", ""};
    std::string out;
    // Set when a zero has been skipped after some output. A single 零 is emitted only when a later
    // nonzero digit follows.
    bool zero = false;
    for (int pos = 0, div = 1000; pos < 4; ++pos, div /= 10) {
        auto d = (g / static_cast<std::uint64_t>(div)) % 10;
        if (d == 0) {
            // Leading zeros leave out empty and so set nothing, and trailing zeros are dropped
            // because nothing spends the flag. For example, 1005 gives 壹仟零伍, 1050 gives 壹仟零伍拾, and
            // 1000 gives 壹仟.
            zero = !out.empty();
            continue;
        }
        if (zero) out += "零";
        zero = false;
        out += UPPER_DIGITS[d];
        out += units[pos];
    }
    return out;
}

// An amount in capital numerals as written on cheques and contracts: 壹万贰仟叁佰肆拾伍元陆角整.
std::string upper_amount(std::uint64_t yuan, unsigned cents = 0) {
    constexpr std::array<std::string_view, 3> sections = {"", "万", "亿"};
    std::string out;
    // Zero yuan still needs a numeral before 元. Every group is then skipped, so 0 becomes 零元整.
    if (yuan == 0) out = "零";
    // Ones, ten-thousands and hundred-millions groups. The top group is not reduced mod 10000, so
    // values of 10^12 and above put a five-digit group before 亿.
    std::array<std::uint64_t, 3> groups = {yuan % 10000, yuan / 10000 % 10000, yuan / 100000000};
    bool gap = false;
    for (int i = 2; i >= 0; --i) {
        auto g = groups[static_cast<std::size_t>(i)];
        if (g == 0) {
            // A skipped zero group after earlier output forces a 零 before the next nonzero group.
            gap = !out.empty();
            continue;
        }
        // A zero is also read out when a lower group has fewer than four digits. For 100050000 the
        // groups are 1, 5 and 0, giving 壹亿 + 零伍万 + 元整.
        if (!out.empty() && (gap || g < 1000)) out += "零";
        gap = false;
        out += upper_group(g);
        out += sections[static_cast<std::size_t>(i)];
    }
    out += "元";
    // cents is split into 角 and 分. For 50 that is 伍角整; for 5 it is 零伍分; for 56 it is 伍角陆分.
    unsigned jiao = cents / 10, fen = cents % 10;
    if (jiao == 0 && fen == 0) return out + "整";
    if (jiao) out += std::string(UPPER_DIGITS[jiao]) + "角";
    // 零 marks a missing 角 only when a 分 follows. A round 角 closes with 整 instead.
    if (fen) out += std::string(jiao ? "" : "零") + std::string(UPPER_DIGITS[fen]) + "分";
    else out += "整";
    return out;
}

// 1..99 in ordinary numerals: 五, 十二, 二十, 三十一.
std::string lower_number(int n) {
    // Valid for 0 through 99. 0 gives 〇, and 10 through 19 drop the leading 一, so 12 becomes 十二.
    if (n < 10) return std::string(LOWER_DIGITS[static_cast<std::size_t>(n)]);
    std::string out = n >= 20 ? std::string(LOWER_DIGITS[static_cast<std::size_t>(n / 10)]) : "";
    out += "十";
    if (n % 10) out += LOWER_DIGITS[static_cast<std::size_t>(n % 10)];
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Dates

struct Date {
    // A default Date is 2024-01-01. Callers always set all three fields explicitly.
    int y = 2024, m = 1, d = 1;
};

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in(int y, int m) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 through 12. Only February depends on the year.
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 and back (the proleptic Gregorian calendar, integer arithmetic only).
long day_number(const Date& t) {
    // Years are counted from March, so January and February belong to the previous year and the
    // leap day falls at the end of a computed year.
    int y = t.m <= 2 ? t.y - 1 : t.y;
    // Floor division into 400-year eras of 146097 days each. The y - 399 makes negative years
    // round down rather than toward zero.
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    // Day within the March-based year. (153·mp + 2)/5 gives the cumulative days of the months of
    // 31,30,31,30,31,… starting from March.
    long doy = (153 * (t.m + (t.m > 2 ? -3 : 9)) + 2) / 5 + t.d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count of 1970-01-01 in this era scheme, so that date maps to 0. Tracing
    // it: y=1969, era=4, yoe=369, doy=306, doe=135080, and 584388 + 135080 − 719468 = 0.
    return era * 146097 + doe - 719468;
}

Date from_day_number(long z) {
    z += 719468;
    // The inverse mapping, with the same era floor division for days before 0000-03-01.
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    // Year of era, 0 through 399, with corrections for the leap day every 4, 100 and 400 years.
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Converts the March-based month index back to calendar months: 0 through 9 become March
    // through December, 10 and 11 become January and February.
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year in the March-based count, so 1 is
    // added back.
    int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return {y, m, d};
}

// Goes through day numbers, so month ends, year ends and leap days are handled. n may be negative.
Date add_days(const Date& t, int n) { return from_day_number(day_number(t) + n); }

// Unpadded Chinese form, for example 2023年6月12日.
std::string cn(const Date& t) {
    return std::to_string(t.y) + "年" + std::to_string(t.m) + "月" + std::to_string(t.d) + "日";
}
// ISO form with two-digit month and day.
std::string iso(const Date& t) { return std::to_string(t.y) + "-" + pad(t.m, 2) + "-" + pad(t.d, 2); }
// Eight digits with no separators. It is used inside identity, medical-record and order numbers.
std::string compact(const Date& t) { return std::to_string(t.y) + pad(t.m, 2) + pad(t.d, 2); }
// 二〇二三年六月十二日, the form that ends a judgment.
std::string cn_upper(const Date& t) {
    std::string out;
    // Each decimal digit of the year is mapped separately, so 2023 becomes 二〇二三. Month and day use
    // the tens form.
    for (char c : std::to_string(t.y)) out += LOWER_DIGITS[static_cast<std::size_t>(c - '0')];
    return out + "年" + lower_number(t.m) + "月" + lower_number(t.d) + "日";
}
std::string en_date(const Date& t) {
    constexpr const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
    // The month name is indexed by m - 1, so m must be 1 through 12.
    return std::string(months[t.m - 1]) + " " + std::to_string(t.d) + ", " + std::to_string(t.y);
}

// ---------------------------------------------------------------------------------------------------
// Check digits

// GB 11643: weighted sum of the first 17 digits mod 11 picks the 18th character.
char id_check(std::string_view body17) {
    // Position weights for digits 1 through 17. body17 must hold at least 17 ASCII digits; the
    // region passed to id_number supplies the first six.
    constexpr int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += (body17[static_cast<std::size_t>(i)] - '0') * weights[i];
    // The remainder 0–10 selects from the table, with 'X' for remainder 2.
    return "10X98765432"[sum % 11];
}

// Luhn: the digit that makes the doubled-alternate sum a multiple of ten.
char luhn_check(std::string_view body) {
    int sum = 0;
    // Walking from the right, the first body digit is the one next to the future check digit, so
    // it is doubled.
    bool doubled = true;  // the rightmost body digit is doubled once the check digit is appended
    for (auto it = body.rbegin(); it != body.rend(); ++it, doubled = !doubled) {
        int d = *it - '0';
        // Doubling a digit above 4 and subtracting 9 equals adding the two digits of the product:
        // 7 becomes 14, which becomes 5.
        if (doubled) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    // Example: body 7992739871 sums to 67 after doubling, so the check digit is (10 − 7) % 10 = 3.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The character set of credit codes (no I, O, S, V, Z).
constexpr std::string_view CREDIT_CHARS = "0123456789ABCDEFGHJKLMNPQRTUWXY";

// GB 11714 organisation code: eight characters and a check character.
char org_code_check(std::string_view body8) {
    // The body is digits or capital letters, valued 0–9 and 10–35.
    constexpr int weights[] = {3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        char c = body8[static_cast<std::size_t>(i)];
        sum += (c <= '9' ? c - '0' : c - 'A' + 10) * weights[i];
    }
    int r = 11 - sum % 11;
    // r runs from 1 to 11. Remainder 1 gives 10, written as 'X'; remainder 0 gives 11, written as
    // '0'.
    return r == 10 ? 'X' : r == 11 ? '0' : static_cast<char>('0' + r);
}

// GB 32100: weighted sum of the first 17 characters' values mod 31.
char credit_check(std::string_view body17) {
    // Powers of 3 mod 31, one per position.
    constexpr int weights[] = {1, 3, 9, 27, 19, 26, 16, 17, 20, 29, 25, 13, 8, 24, 10, 30, 28};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += static_cast<int>(CREDIT_CHARS.find(body17[static_cast<std::size_t>(i)])) * weights[i];
    // Every body character must be in CREDIT_CHARS, or find() would return npos. credit_code
    // builds the body from the kind, the region digits and CREDIT_CHARS only.
    return CREDIT_CHARS[static_cast<std::size_t>((31 - sum % 31) % 31)];
}

// The characters allowed in a vehicle identification number (no I, O, Q).
constexpr std::string_view VIN_CHARS = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";

// ISO 3779: transliterated values weighted by position, mod 11, in the ninth place.
char vin_check(std::string_view vin17) {
    // The ninth position has weight 0, so whatever holds the check place while the sum is taken
    // has no effect.
    constexpr int weights[] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    constexpr std::string_view letters = "ABCDEFGHJKLMNPRSTUVWXYZ";
    // Values aligned one to one with letters; the skipped I, O and Q have no entry.
    constexpr int values[] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 7, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        char c = vin17[static_cast<std::size_t>(i)];
        int v = c <= '9' ? c - '0' : values[letters.find(c)];
        sum += v * weights[i];
    }
    // A remainder of 10 is written as 'X'.
    return "0123456789X"[sum % 11];
}

// ---------------------------------------------------------------------------------------------------
// The writer and the values it writes

// A piece of sensitive data as it appears in the text. Writing one counts as one hit of the corpus.
struct Val {
    // Just the text. Being a Val rather than a std::string is what marks the text as counted when
    // it reaches Part.
    std::string s;
};

// A piece of a written line: plain text, or a value (counted as a hit).
struct Part {
    // Every constructor is implicit, so a braced list can mix literals, strings, string_views and
    // Vals.
    Part(const char* t) : text(t) {}
    Part(std::string_view t) : text(t) {}
    Part(std::string t) : text(std::move(t)) {}
    // Only this constructor sets value. A value wrapped in std::string, for example c.name.s, is
    // written as plain text and not counted.
    Part(Val v) : text(std::move(v.s)), value(true) {}
    std::string text;
    bool value = false;
};

// Built only by Gen::person, which fills every field.
struct Person {
    Val name;
    std::string sur_py, given_py;
    bool male = true;
    Date birth;
    // Points into the static PLACES table, so a copied Person shares the same place.
    const Place* home = nullptr;
    Val id;
    Val mobile;

    // The surname alone, kept apart from name for title(). Not a Val, so it is never counted by
    // itself.
    std::string surname;

    // English order, surname first, for example "Zhang Wei". The pinyin pieces come from the name
    // tables.
    Val english() const { return {capitalised(sur_py) + " " + capitalised(given_py)}; }
    // 张先生 / 李女士: how a clerk or a colleague addresses the person.
    Val title() const { return {surname + (male ? "先生" : "女士")}; }
};

// Built by Gen::company. rep has the company's own place as home, and account never starts with
// 62.
struct Company {
    Val name;
    Val short_name;  // the trade name with 公司: how the parties refer to it later
    std::string domain;
    Val credit;
    const Place* place = nullptr;
    Val address;
    Val phone;
    Person rep;
    Val bank;
    Val account;
};

// One document's setting: when and where it was written.
struct Setting {
    // The date falls in 2019 through 2025. Each document draws one Setting first and derives the
    // rest of its dates from it.
    Date date;
    const Place* place = nullptr;
};

class Gen {
public:
    // The caller's string is written in place and must outlive the Gen. Xor with a fixed constant
    // is one-to-one, so different seeds give different streams.
    Gen(std::uint32_t seed, std::string& out) : rng(0x5157'4F52'4C00'0000ull ^ seed), out_(out) {}

    // Public so that document writers can draw layout choices directly from the same stream.
    Rng rng;

    // Writing: plain text and values, from braced lists so that the random draws inside happen left
    // to right with every compiler (the order of a call's arguments is unspecified).
    void put(std::initializer_list<Part> parts) {
        for (const auto& part : parts) {
            out_ += part.text;
            // Records the byte offset just past the value's text. generate_corpus compares these
            // offsets with the final cut to count hits.
            if (part.value) value_ends_.push_back(out_.size());
        }
    }
    // With no parts it writes an empty line.
    void line(std::initializer_list<Part> parts = {}) {
        put(parts);
        out_ += '\n';
    }
    // `count` different plain sentences drawn from a list, in random order, as one paragraph.
    template <std::size_t N>
    void filler(const char* const (&pool)[N], int count = 1) {
        // The sentences are appended back to back with nothing between them and no line break. The
        // caller ends the paragraph.
        for (auto i : distinct<N>(count)) out_ += pool[i];
    }
    // The same as numbered lines "1. …", "2. …" from `first` on; returns the next number.
    template <std::size_t N>
    int numbered(const char* const (&pool)[N], int count, int first = 1) {
        // Each sentence becomes its own line, and its number is plain text, not a value.
        for (auto i : distinct<N>(count)) line({std::to_string(first++), ". ", pool[i]});
        return first;
    }
    // `count` (at most N) different indices below N, in random order (a partial Fisher–Yates shuffle).
    template <std::size_t N>
    std::vector<std::size_t> distinct(int count) {
        std::array<std::size_t, N> order;
        for (std::size_t i = 0; i < N; ++i) order[i] = i;
        // count is clamped to [0, N]. A negative count yields no indices, and one above N yields
        // all of them.
        auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), N);
        // Swaps a random later element into place i. Only the first n places are shuffled, so this
        // costs n draws instead of N.
        for (std::size_t i = 0; i < n; ++i) std::swap(order[i], order[i + rng.below(N - i)]);
        return {order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    // Where each written value ends (byte offsets), in writing order.
    const std::vector<std::size_t>& value_ends() const { return value_ends_; }

    // ---- setting
    const Place* place() { return &rng.pick(PLACES); }
    Setting setting() {
        Setting s;
        // The day is drawn after the month so that it never exceeds that month's length, including
        // 29 February in leap years.
        s.date = {rng.range(2019, 2025), rng.range(1, 12), 1};
        s.date.d = rng.range(1, days_in(s.date.y, s.date.m));
        s.place = &rng.pick(PLACES);
        return s;
    }
    // A day up to `max_days_back` days before `t`.
    Date date_near(const Date& t, int max_days_back) { return add_days(t, -rng.range(0, max_days_back)); }

    // ---- people
    Person person(int year, int min_age = 22, int max_age = 62, const Place* home = nullptr) {
        Person p;
        // Half the time the surname comes from the first COMMON_SURNAMES entries only, which makes
        // those surnames more frequent.
        const auto& sur = rng.percent(50) ? SURNAMES[rng.below(COMMON_SURNAMES)] : rng.pick(SURNAMES);
        p.name.s = sur.han;
        p.surname = sur.han;
        p.sur_py = sur.pinyin;
        // 72% of names have two given characters, the rest one. The pinyin is built alongside.
        int given = rng.percent(72) ? 2 : 1;
        for (int i = 0; i < given; ++i) {
            const auto& g = rng.pick(GIVEN);
            p.name.s += g.han;
            p.given_py += g.pinyin;
        }
        p.male = rng.percent(52);
        // The age range is inclusive, counted from year. Birth day is drawn like setting() so it
        // is a valid date.
        p.birth = {year - rng.range(min_age, max_age), rng.range(1, 12), 1};
        p.birth.d = rng.range(1, days_in(p.birth.y, p.birth.m));
        p.home = home ? home : &rng.pick(PLACES);
        // The birthplace code matches the home region 60% of the time, otherwise it comes from
        // BIRTH_REGIONS. The birth date and sex go into the number.
        p.id = id_number(rng.percent(60) ? p.home->region : rng.pick(BIRTH_REGIONS), p.birth, p.male);
        p.mobile = mobile();
        return p;
    }
    // Builds and throws away a whole Person, so every draw person() makes is consumed and later
    // output stays aligned with the stream.
    Val name_only() { return person(2024).name; }
    Val id_number(std::string_view region, const Date& birth, bool male) {
        std::string s(region);
        s += compact(birth);
        s += pad(rng.below(100), 2);
        // Sequence digit: an even value 0, 2, 4, 6 or 8, plus 1 for men, so men get odd digits and
        // women even ones.
        s += static_cast<char>('0' + 2 * rng.below(5) + (male ? 1 : 0));
        // The check is taken over the 17 characters built so far, so region must be exactly six
        // characters.
        s += id_check(s);
        return {s};
    }
    // Only the difference of years, ignoring whether the birthday has passed.
    Val age(const Person& p, int year) { return {std::to_string(year - p.birth.y) + "岁"}; }
    static const char* gender(const Person& p) { return p.male ? "男" : "女"; }
    Val ethnicity() { return {rng.percent(85) ? "汉族" : rng.pick(MINORITIES)}; }

    // ---- telephones
    Val mobile() {
        // Three separate draws, always made in this order, before the form is chosen.
        std::string pre = rng.pick(MOBILE_PREFIXES), mid = pad(rng.below(10000), 4), tail = pad(rng.below(10000), 4);
        // The forms out of 20: 14 plain eleven digits, 2 dashed, 2 spaced, 1 with "+86 " and 1
        // fully dashed with +86.
        int form = static_cast<int>(rng.below(20));
        if (form < 14) return {pre + mid + tail};
        if (form < 16) return {pre + "-" + mid + "-" + tail};
        if (form < 18) return {pre + " " + mid + " " + tail};
        if (form < 19) return {"+86 " + pre + mid + tail};
        return {"+86-" + pre + "-" + mid + "-" + tail};
    }
    Val landline(const Place& p) {
        std::string area = p.area;
        // Only four-character area codes can get a seven-digit number. Three-character codes
        // always get eight digits.
        bool seven = area.size() == 4 && rng.percent(25);  // smaller cities still have seven-digit numbers
        // The first local digit is 2 through 8, then 6 or 7 padded digits, for 7 or 8 digits in
        // all.
        std::string number = cat({num(rng.range(2, 8)), pad(rng.below(seven ? 1000000 : 10000000), seven ? 6 : 7)});
        int form = static_cast<int>(rng.below(10));
        std::string s = form < 6   ? area + "-" + number
                        : form < 8 ? "（" + area + "）" + number
                                   : "(" + area + ")" + number;
        // 12% of numbers get an extension of 800 through 8999.
        if (rng.percent(12)) s += "转" + std::to_string(rng.range(800, 8999));
        return {s};
    }

    // ---- cards and accounts
    Val bank_card(const Bank& bank, bool grouped_allowed = true) {
        std::string s = bank.bin;
        // 60% of cards are 19 digits and the rest 16. The bin is padded with random digits up to
        // one short of that.
        std::size_t len = rng.percent(60) ? 19 : 16;
        while (s.size() < len - 1) s += static_cast<char>('0' + rng.below(10));
        s += luhn_check(s);
        // Grouping in fours happens only after the check digit is added, so the digits stay
        // Luhn-valid.
        if (grouped_allowed && rng.percent(25)) {
            std::string g;
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (i && i % 4 == 0) g += ' ';
                g += s[i];
            }
            return {g};
        }
        return {s};
    }
    // A company's settlement account: 19 or 20 digits, never starting with 62.
    Val corporate_account() {
        constexpr const char* heads[] = {"0200", "1100", "4000", "3100", "4420", "7551", "1001", "3502"};
        // Each head is four digits and none begins with 62. 19 or 20 digits in total keeps these
        // apart from 18-digit credit codes and from cards.
        std::string s = rng.pick(heads);
        std::size_t len = rng.percent(50) ? 19 : 20;
        while (s.size() < len) s += static_cast<char>('0' + rng.below(10));
        return {s};
    }
    Val bank_branch(const Bank& bank, const Place& p) {
        std::string city = p.city;
        // Removes the trailing 市 by its byte length, so city must end in 市.
        city.resize(city.size() - std::string_view("市").size());
        std::string district = p.district;
        // The district loses either 新区 or 区 from its end, keeping the name before the suffix.
        std::string_view suffix = district.ends_with("新区") ? "新区" : "区";
        district.resize(district.size() - suffix.size());
        // 40% city-level branch (分行), otherwise a district sub-branch (支行).
        if (rng.percent(40)) return {std::string(bank.name) + city + "分行"};
        return {std::string(bank.name) + city + district + "支行"};
    }

    // ---- addresses
    Val address(const Place& p, bool with_province = true) {
        std::string s;
        if (with_province) s += p.province;
        s += p.city;
        s += p.district;
        // 6 in 10 residential estate, 3 in 10 office tower, 1 in 10 village address.
        int form = static_cast<int>(rng.below(10));
        if (form < 6) {
            s += rng.pick(ROADS);
            s += num(rng.range(1, 999)) + "号";
            s += rng.pick(ESTATES);
            if (rng.percent(70))
                s += cat({num(rng.range(1, 32)), rng.percent(50) ? "栋" : "号楼", num(rng.range(1, 6)), "单元"});
            // Room number: floor 1 through 33 followed by a two-digit unit, for example 1203. 室 is
            // added 80% of the time.
            s += cat({num(rng.range(1, 33)), pad(rng.range(1, 8), 2), rng.percent(80) ? "室" : ""});
        } else if (form < 9) {
            s += rng.pick(ROADS);
            s += cat({num(rng.range(1, 600)), "号", rng.pick(TRADE_NAMES).han, rng.pick(TOWERS)});
            // Tower block letter A through D, then floor and room.
            s += cat({std::string(1, static_cast<char>('A' + rng.below(4))), "座", num(rng.range(2, 38)),
                      pad(rng.range(1, 20), 2), "室"});
        } else {
            // Village form: street, village number in Chinese numerals, then group and house
            // number.
            s += cat({rng.pick(STREETS), lower_number(rng.range(1, 12)), "村", num(rng.range(1, 9)), "组",
                      num(rng.range(1, 80)), "号"});
        }
        return {s};
    }
    Val postcode(const Place& p) { return {p.postcode}; }

    // ---- organisations
    Val credit_code(const Place& p, std::string_view kind = "91") {
        std::string org;
        // 70% of the nine-character organisation codes start with MA plus six credit characters,
        // the rest have eight digits. Both get a GB 11714 check.
        if (rng.percent(70)) {  // codes issued since 2015: MA + six characters
            org = "MA";
            while (org.size() < 8) org += CREDIT_CHARS[rng.below(CREDIT_CHARS.size())];
        } else {
            while (org.size() < 8) org += static_cast<char>('0' + rng.below(10));
        }
        org += org_code_check(org);
        // kind (two characters) + region (six) + organisation code (nine) = 17, then the check
        // makes 18.
        std::string s = std::string(kind) + p.region + org;
        s += credit_check(s);
        return {s};
    }
    Company company(int year, const Place* where = nullptr) {
        Company c;
        // With no place given, the company's place is drawn here and also used for its address,
        // phone, representative and bank.
        c.place = where ? where : &rng.pick(PLACES);
        const auto& trade = rng.pick(TRADE_NAMES);
        std::string industry = rng.pick(INDUSTRIES);
        std::string city = c.place->city;
        // 30% of names drop 市 from the city.
        if (rng.percent(30)) city.resize(city.size() - std::string_view("市").size());
        c.name.s = city + trade.han + industry + rng.pick(LEGAL_FORMS);
        // Plain string of the trade name with 公司. The judgment uses it when the defendant speaks
        // for itself.
        c.short_name.s = std::string(trade.han) + "公司";
        c.domain = std::string(trade.pinyin) + (rng.percent(50) ? ".com" : ".com.cn");
        // Drawn in field order: credit code, address, phone, representative, bank, account.
        c.credit = credit_code(*c.place);
        c.address = address(*c.place);
        c.phone = landline(*c.place);
        c.rep = person(year, 30, 60, c.place);
        const auto& bank = rng.pick(BANKS);
        c.bank = bank_branch(bank, *c.place);
        c.account = corporate_account();
        return c;
    }
    Val court(const Place& p) { return {std::string(p.city) + p.district + "人民法院"}; }
    Val law_firm(const Place& p) {
        // Uses the province when it is non-empty, otherwise the city.
        std::string prefix = p.province[0] ? p.province : p.city;
        return {prefix + rng.pick(LAW_FIRM_NAMES) + "律师事务所"};
    }
    // 粤（2020）深圳市不动产权第0123456号
    Val property_certificate(const Place& p, int year) {
        // Takes the first character of the plate by the UTF-8 length of a one-character plate
        // prefix.
        std::string province_char(p.plate, std::string_view("京").size());
        return {province_char + "（" + std::to_string(year) + "）" + p.city + "不动产权第" +
                pad(rng.below(10000000), 7) + "号"};
    }
    Val hospital(const Place& p) { return {std::string(p.city) + rng.pick(HOSPITAL_SUFFIXES)}; }
    Val university() { return {rng.pick(UNIVERSITIES)}; }

    // ---- numbers of documents and things
    // （2023）京0105民初1234号; an appeal ("民终") goes to the intermediate court's code.
    Val case_number(const Place& p, int year, std::string_view type) {
        std::string s = "（" + std::to_string(year) + "）";
        // Appeals use the intermediate court's code, everything else the basic court's.
        s += type == "民终" ? p.mid_code : p.court;
        s += type;
        s += std::to_string(rng.range(1, 29999)) + "号";
        return {s};
    }
    Val doc_number(int year) {
        return {cat({rng.pick(DOC_ISSUERS), "〔", num(year), "〕", num(rng.range(1, 260)), "号"})};
    }
    Val contract_number(int year) {
        constexpr const char* heads[] = {"HT", "ZL", "JK", "CG", "LD", "XS"};
        return {cat({rng.pick(heads), "-", num(year), "-", pad(rng.below(10000), 4), "-", pad(rng.below(1000), 3)})};
    }
    Val plate(const Place& p) {
        std::string s = p.plate;
        // 15% of plates have a middle dot after the prefix.
        if (rng.percent(15)) s += "·";
        // New-energy plates: D 70% of the time, else F, then five digits.
        if (rng.percent(20)) {  // new-energy plates: D or F and five digits
            s += rng.percent(70) ? "D" : "F";
            s += pad(rng.below(100000), 5);
            return {s};
        }
        constexpr std::string_view letters = "ABCDEFGHJKLMNPQRSTUVWXYZ";
        for (int i = 0; i < 5; ++i)
            s += (i < 2 && rng.percent(25)) ? letters[rng.below(letters.size())]
                                            : static_cast<char>('0' + rng.below(10));
        return {s};
    }
    Val vin(int model_year) {
        // 30 year codes from 2010 on, so model_year must be 2010 or later. 2024 maps to index 14,
        // which is R.
        constexpr std::string_view years = "ABCDEFGHJKLMNPRSTVWXY123456789";  // 2010 = A
        std::string s = rng.pick(WMIS);
        for (int i = 0; i < 5; ++i) s += VIN_CHARS[rng.below(VIN_CHARS.size())];
        // Any placeholder works because vin_check gives this place weight 0. It is overwritten
        // below.
        s += '0';  // the check digit's place
        s += years[static_cast<std::size_t>((model_year - 2010) % 30)];
        s += VIN_CHARS[rng.below(VIN_CHARS.size())];
        s += pad(rng.below(1000000), 6);
        // The check is computed over the finished 17 characters and written into the ninth place.
        s[8] = vin_check(s);
        return {s};
    }
    Val engine_number() {
        constexpr const char* heads[] = {"CSS", "L4B", "HR16", "G4FG", "DJS", "B48", "CUF", "EA211"};
        return {cat({rng.pick(heads), pad(rng.below(1000000), 6)})};
    }
    Val passport() {
        // 60% are E with eight digits, the rest E, a letter and seven digits, nine characters
        // either way.
        if (rng.percent(60)) return {"E" + pad(rng.below(100000000), 8)};
        constexpr std::string_view letters = "ABCDEFGHJKLMNPQRSTUVWXYZ";
        return {cat({"E", std::string(1, letters[rng.below(letters.size())]), pad(rng.below(10000000), 7)})};
    }
    Val hk_permit() { return {"C" + pad(rng.below(100000000), 8)}; }
    Val lawyer_licence(const Place& p, int year) {
        // province, 1, city, year licensed, 1, sex, serial: seventeen digits
        return {cat({std::string(p.region, 2), "1", pad(rng.range(1, 20), 2), num(year - rng.range(2, 20)), "1",
                     num(rng.range(0, 1)), pad(rng.below(1000000), 6)})};
    }
    // Visit number: MZ, the visit date, then five digits.
    Val medical_number(const Date& t) { return {"MZ" + compact(t) + pad(rng.below(100000), 5)}; }
    Val inpatient_number() { return {"ZY" + pad(rng.below(10000000000ull), 10)}; }
    // Insurance policy number: PDAA, year, then 14 digits.
    Val policy_number(int year) { return {"PDAA" + std::to_string(year) + pad(rng.below(100000000000000ull), 14)}; }
    Val invoice_number() { return {pad(rng.below(100000000), 8)}; }
    // Order number: DD, the setting date, then six digits.
    Val order_number(const Date& t) { return {"DD" + compact(t) + pad(rng.below(1000000), 6)}; }
    Val employee_number() {
        // A letter A through D followed by five digits.
        return {cat({std::string(1, static_cast<char>('A' + rng.below(4))), pad(rng.below(100000), 5)})};
    }

    // ---- online identities
    Val email(const Person& p, const std::string& domain = "") {
        std::string local;
        // Five local-part forms built from the person's pinyin; forms 2 and 4 add the birth year
        // or a number.
        switch (rng.below(5)) {
            case 0: local = p.sur_py + p.given_py; break;
            case 1: local = p.given_py + "." + p.sur_py; break;
            case 2: local = p.sur_py + p.given_py + std::to_string(p.birth.y); break;
            case 3: local = p.sur_py.substr(0, 1) + p.given_py + pad(rng.below(100), 2); break;
            default: local = p.given_py + "_" + p.sur_py + std::to_string(rng.range(1, 999)); break;
        }
        // An empty domain means a public mail domain is drawn; otherwise the given domain, such as
        // a company's, is used as it is.
        return {local + "@" + (domain.empty() ? std::string(rng.pick(MAIL_DOMAINS)) : domain)};
    }
    Val qq() {
        int len = rng.range(6, 10);
        // Length 6 through 10, with no leading zero. Ten-digit numbers start with 1 through 3.
        std::string s = std::to_string(len == 10 ? rng.range(1, 3) : rng.range(1, 9));
        while (static_cast<int>(s.size()) < len) s += static_cast<char>('0' + rng.below(10));
        return {s};
    }
    Val wechat(const Person& p) {
        // 30% are generated wxid_ ids of 14 lowercase letters and digits, the rest pinyin with a
        // number.
        if (rng.percent(30)) {
            constexpr std::string_view chars = "abcdefghijklmnopqrstuvwxyz0123456789";
            std::string s = "wxid_";
            for (int i = 0; i < 14; ++i) s += chars[rng.below(chars.size())];
            return {s};
        }
        return {cat({p.sur_py, rng.percent(50) ? "_" : "", p.given_py, num(rng.range(1, 9999))})};
    }
    Val ip() {
        // 40% 192.168.x.y, then 30% of the remainder 10.x.y.z, and the rest from a list of public
        // first octets.
        if (rng.percent(40)) return {cat({"192.168.", num(rng.range(0, 20)), ".", num(rng.range(2, 254))})};
        if (rng.percent(30))
            return {cat({"10.", num(rng.range(0, 255)), ".", num(rng.range(0, 255)), ".", num(rng.range(2, 254))})};
        constexpr int firsts[] = {36,  58,  59,  60,  61,  101, 106, 110, 111, 112, 113, 114,
                                  115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 180,
                                  182, 183, 202, 210, 211, 218, 219, 220, 221, 222, 223};
        return {cat({num(rng.pick(firsts)), ".", num(rng.range(0, 255)), ".", num(rng.range(0, 255)), ".",
                     num(rng.range(1, 254))})};
    }
    Val url(const std::string& domain) {
        constexpr const char* paths[] = {
            "", "/login", "/portal/index.html", "/files/report.pdf", "/hr/notice?id=", "/order/detail/"};
        std::string s = cat({rng.percent(80) ? "https://www." : "http://", domain, rng.pick(paths)});
        // Query and path endings get a number. The empty path ends on the domain's last letter and
        // gets nothing.
        if (s.back() == '=' || s.back() == '/') s += std::to_string(rng.range(100, 99999));
        return {s};
    }

    // ---- money
    std::uint64_t amount(std::uint64_t lo, std::uint64_t hi, std::uint64_t step) {
        // A multiple of step from lo, both ends included. amount(1500, 25000, 100) has 236
        // possible values; hi - lo should be a multiple of step for hi to be reachable.
        return (lo + rng.below((hi - lo) / step + 1) * step);
    }
    // The figure forms: ¥12,345.00, 人民币12,345元, 12,345.00元, RMB 12,345.00.
    Val money(std::uint64_t yuan, unsigned cents = 0) {
        // The cents part is always formatted, but forms 2 and 4 may leave it out.
        std::string c = "." + pad(cents, 2);
        switch (rng.below(6)) {
            case 0: return {"¥" + with_commas(yuan) + c};
            case 1: return {"￥" + with_commas(yuan) + c};
            // Decimals only when cents is nonzero. Form 4 prints the bare number with no commas.
            case 2: return {"人民币" + with_commas(yuan) + (cents ? c : "") + "元"};
            case 3: return {with_commas(yuan) + c + "元"};
            case 4: return {std::to_string(yuan) + "元"};
            default: return {"RMB " + with_commas(yuan) + c};
        }
    }
    Val money_upper(std::uint64_t yuan, unsigned cents = 0) {
        // Half the time the prefix 人民币 is added before the words.
        return {(rng.percent(50) ? "人民币" : "") + upper_amount(yuan, cents)};
    }
    // No prefix, for a label that already says 人民币.
    Val money_upper_bare(std::uint64_t yuan) { return {upper_amount(yuan)}; }
    // Large round sums: 3000万元, 1.5亿元, 50万元.
    Val money_large() {
        // 25% are 1.1 through 20.9 亿元, the rest are 1 through 99 or 10 through 990 in steps of
        // ten, in 万元.
        if (rng.percent(25)) return {cat({num(rng.range(1, 20)), ".", num(rng.range(1, 9)), "亿元"})};
        int wan = rng.range(1, 99);
        return {num(rng.percent(50) ? wan * 10 : wan) + "万元"};
    }

    // ---- dates
    Val date(const Date& t) {
        // Out of 8: two ISO, one slashed, one dotted, and four in Chinese form.
        switch (rng.below(8)) {
            case 0:
            case 1: return {iso(t)};
            case 2: return {std::to_string(t.y) + "/" + std::to_string(t.m) + "/" + std::to_string(t.d)};
            case 3: return {std::to_string(t.y) + "." + pad(t.m, 2) + "." + pad(t.d, 2)};
            default: return {cn(t)};
        }
    }
    Val cn_date(const Date& t) { return {cn(t)}; }

    // ---- health
    Val diagnosis() { return {rng.pick(DIAGNOSES)}; }

private:
    // The caller's buffer that every writer appends to.
    std::string& out_;
    // One entry per written Val, in increasing order because out_ only grows.
    std::vector<std::size_t> value_ends_;
};

// ---------------------------------------------------------------------------------------------------
// Building blocks shared by several documents

void party_person(Gen& g, std::string_view role, const Person& p) {
    // Two layouts, either four labelled lines or one sentence. Both give name, identity number,
    // phone and a new address drawn from the home place.
    if (g.rng.percent(50)) {
        g.line({role, "：", p.name});
        g.line({"身份证号码：", p.id});
        g.line({"联系电话：", p.mobile});
        g.line({"住址：", g.address(*p.home)});
    } else {
        g.line({role, "：", p.name, "，", Gen::gender(p), "，", g.cn_date(p.birth), "出生，", g.ethnicity(),
                "，身份证号：", p.id, "，住", g.address(*p.home), "，电话：", p.mobile, "。"});
    }
}

void party_company(Gen& g, std::string_view role, const Company& c) {
    // Company block; these values are written as Vals and each counts as a hit again wherever it
    // is repeated.
    g.line({role, "：", c.name});
    g.line({"统一社会信用代码：", c.credit});
    g.line({"法定代表人：", c.rep.name});
    g.line({"住所地：", c.address});
    g.line({"联系电话：", c.phone});
}

void bank_details(Gen& g, const Company& c) {
    g.line({"开户银行：", c.bank});
    g.line({"账号：", c.account});
    // The taxpayer number is the credit code, so the same code appears twice in a block.
    g.line({"纳税人识别号：", c.credit});
}

Date years_later(const Date& t, int years) {
    Date e = {t.y + years, t.m, 1};
    // Same month, day clamped to the new month's length: 2024-02-29 plus one year gives
    // 2025-02-28.
    e.d = std::min(t.d, days_in(e.y, e.m));
    return e;
}

// ---------------------------------------------------------------------------------------------------
// Documents

void lease_contract(Gen& g) {
    // Every document starts with setting(), so its date and place are the first draws of that
    // document.
    auto s = g.setting();
    int y = s.date.y;
    Person landlord = g.person(y, 30, 70, s.place);
    g.line({"房屋租赁合同"});
    g.line({"合同编号：", g.contract_number(y)});
    g.line();
    party_person(g, "出租方（甲方）", landlord);
    std::string tenant;
    // The tenant is a company 35% of the time, else a person. Only the name is kept for the
    // signature line.
    if (g.rng.percent(35)) {
        Company c = g.company(y, s.place);
        party_company(g, "承租方（乙方）", c);
        tenant = c.name.s;
    } else {
        Person p = g.person(y, 22, 45);
        party_person(g, "承租方（乙方）", p);
        tenant = p.name.s;
    }
    g.line(
        {"根据《中华人民共和国民法典》及有关法律法规的规定，甲乙双方在平等、自愿、协商一致的基础上，就房屋租赁事宜达成如下协议："});
    g.line({"第一条 房屋基本情况"});
    g.line({"甲方将位于", g.address(*s.place, false), "的房屋出租给乙方使用，建筑面积",
            std::to_string(g.rng.range(35, 180)), ".", std::to_string(g.rng.range(0, 9)), "平方米，不动产权证书号：",
            g.property_certificate(*s.place, y - g.rng.range(1, 15)), "。"});
    // The lease starts 3 to 30 days after signing and lasts 1 to 3 whole years.
    Date start = add_days(s.date, g.rng.range(3, 30));
    int years = g.rng.range(1, 3);
    g.line({"第二条 租赁期限"});
    g.line({"租赁期自", g.cn_date(start), "起至", g.cn_date(years_later(start, years)), "止，共计",
            std::to_string(years * 12), "个月。"});
    auto rent = g.amount(1500, 25000, 100);
    g.line({"第三条 租金及支付方式"});
    // The deposit is two months' rent, written both in figures and in words, each counted as a
    // hit.
    g.line({"月租金为", g.money(rent), "（大写：", g.money_upper(rent), "），押金为", g.money(rent * 2), "（大写：",
            g.money_upper(rent * 2), "）。乙方应于每月", std::to_string(g.rng.range(1, 15)),
            "日前将租金支付至甲方指定账户："});
    const auto& bank = g.rng.pick(BANKS);
    g.line({"开户行：", g.bank_branch(bank, *s.place)});
    g.line({"户名：", landlord.name});
    // The card is drawn from the same bank as the branch line above.
    g.line({"账号：", g.bank_card(bank)});
    g.line({"第四条 其他约定"});
    // Lease clauses first, then general clauses continue the numbering from where they stopped.
    int next = g.numbered(LEASE_CLAUSES, g.rng.range(2, 4));
    g.numbered(CONTRACT_CLAUSES, g.rng.range(6, 10), next);
    // The tenant name is wrapped as a new Val, so it counts even though the party block already
    // counted it.
    g.line({"甲方（签字）：", landlord.name, "　　　　乙方（签字/盖章）：", Val{tenant}});
    g.line({"签订日期：", g.date(s.date)});
}

void loan_contract(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Person lender = g.person(y, 30, 65), borrower = g.person(y, 25, 55);
    g.line({"借款合同"});
    party_person(g, "出借人（甲方）", lender);
    party_person(g, "借款人（乙方）", borrower);
    bool guarantor = g.rng.percent(50);
    // The guarantor is built whether or not one is printed, so the draws are made either way.
    Person guard = g.person(y, 25, 60);
    if (guarantor) party_person(g, "保证人（丙方）", guard);
    auto sum = g.amount(10000, 2000000, 1000);
    // Funds move 0 to 10 days after signing, and the loan runs 1 to 3 years from then.
    Date start = add_days(s.date, g.rng.range(0, 10));
    g.line({"经各方协商一致，就借款事宜订立本合同，以资共同遵守。"});
    g.line(
        {"第一条 借款金额：乙方向甲方借款人民币（大写）", g.money_upper_bare(sum), "（小写：", g.money(sum), "）。"});
    g.line({"第二条 借款期限：自", g.cn_date(start), "起至", g.cn_date(years_later(start, g.rng.range(1, 3))), "止。"});
    g.line({"第三条 借款利率：年利率为", std::to_string(g.rng.range(3, 12)), "%，按月付息，到期还本。"});
    const auto& bank = g.rng.pick(BANKS);
    g.line({"第四条 甲方应于", g.cn_date(start), "前将借款转入乙方指定账户（户名：", borrower.name, "，开户行：",
            g.bank_branch(bank, *borrower.home), "，卡号：", g.bank_card(bank), "）。"});
    const auto& bank2 = g.rng.pick(BANKS);
    g.line({"第五条 乙方应按期将本息转入甲方账户（", g.bank_card(bank2), "，", Val{bank2.name}, "）。"});
    g.line({"第六条 其他约定"});
    g.numbered(CONTRACT_CLAUSES, g.rng.range(7, 12));
    if (guarantor)
        g.line({"第六条 丙方", guard.name, "对乙方的上述债务承担连带保证责任，保证期间为主债务履行期届满之日起两年。"});
    // Signatures use put, so the guarantor can join the same line before it ends.
    g.put({"甲方：", lender.name, "　　乙方：", borrower.name});
    if (guarantor) g.put({"　　丙方：", guard.name});
    g.line();
    g.line({g.date(s.date)});
}

void labour_contract(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Company c = g.company(y, s.place);
    // Worker aged 21 to 50. The emergency contact is a separate person who is not the worker's
    // relative by surname.
    Person w = g.person(y, 21, 50);
    Person contact = g.person(y, 21, 70);
    g.line({"劳动合同书"});
    g.line({"用人单位（甲方）：", c.name});
    g.line({"统一社会信用代码：", c.credit});
    g.line({"法定代表人：", c.rep.name, "　　联系电话：", c.phone});
    g.line({"地址：", c.address});
    g.line({"劳动者（乙方）：", w.name, "　　性别：", Gen::gender(w), "　　民族：", g.ethnicity()});
    g.line({"出生日期：", g.date(w.birth), "　　身份证号码：", w.id});
    g.line({"户籍地址：", g.address(*w.home)});
    g.line({"现居住地址：", g.address(*s.place)});
    g.line({"联系电话：", w.mobile, "　　电子邮箱：", g.email(w)});
    g.line({"紧急联系人：", contact.name, "（关系：", g.rng.percent(50) ? "配偶" : "父母", "）　　电话：",
            contact.mobile});
    Date start = add_days(s.date, g.rng.range(0, 20));
    g.line({"第一条 合同期限：固定期限，自", g.cn_date(start), "起至", g.cn_date(years_later(start, 3)),
            "止，其中试用期", std::to_string(g.rng.range(1, 6)), "个月。"});
    g.line({"第二条 工作内容：乙方同意根据甲方工作需要，在", g.rng.pick(DEPARTMENTS), "担任",
            Val{g.rng.pick(POSITIONS)}, "岗位，工作地点为", Val{s.place->city}, "。"});
    auto wage = g.amount(4000, 45000, 500);
    const auto& bank = g.rng.pick(BANKS);
    // The probation wage is 80% of the wage in integer yuan, for example 12500 becomes 10000.
    g.line({"第三条 劳动报酬：乙方月工资为税前", g.money(wage), "，试用期工资为", g.money(wage * 8 / 10),
            "。甲方于每月", std::to_string(g.rng.range(5, 20)), "日以货币形式支付，发放至乙方名下", Val{bank.name},
            "账户（卡号：", g.bank_card(bank), "）。"});
    // The social security number shown is the identity number.
    g.line({"第四条 社会保险：甲方依法为乙方缴纳社会保险和住房公积金，乙方社会保障号码：", w.id, "。"});
    g.line({"第五条 其他"});
    g.numbered(CONTRACT_CLAUSES, g.rng.range(8, 12));
    g.line({"甲方（盖章）：", c.name, "　　乙方（签字）：", w.name});
    g.line({"签订日期：", g.date(s.date)});
}

void purchase_contract(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    // The buyer is local to the setting. The seller's place is drawn freely.
    Company buyer = g.company(y, s.place), seller = g.company(y);
    g.line({"采购合同"});
    g.line({"合同编号：", g.contract_number(y)});
    party_company(g, "买方（甲方）", buyer);
    bank_details(g, buyer);
    party_company(g, "卖方（乙方）", seller);
    bank_details(g, seller);
    g.line({"一、货物明细"});
    constexpr const char* goods[] = {"办公电脑", "激光打印机", "服务器",     "办公桌椅",
                                     "投影仪",   "空调",       "网络交换机", "监控摄像头"};
    std::uint64_t total = 0;
    int n = g.rng.range(2, 5);
    for (int i = 1; i <= n; ++i) {
        auto qty = static_cast<std::uint64_t>(g.rng.range(1, 60));
        auto price = g.amount(300, 40000, 10);
        // The total accumulates unrounded line totals. qty times price stays far below overflow
        // with these bounds.
        total += qty * price;
        g.line({std::to_string(i), ". ", g.rng.pick(goods), " ", std::to_string(qty), "台，单价", g.money(price),
                "，小计", g.money(qty * price), "；"});
    }
    // The total is written in figures and in words.
    g.line({"合同总价款：", g.money(total), "（大写：", g.money_upper(total), "），含13%增值税。"});
    Person receiver = g.person(y, 22, 55, s.place);
    g.line({"二、交货地点：", buyer.address, "；收货联系人：", receiver.name, "，电话：", receiver.mobile, "。"});
    g.line({"三、交货时间：乙方应于", g.cn_date(add_days(s.date, g.rng.range(7, 60))), "前完成交货及安装调试。"});
    g.line({"四、付款方式：合同签订后", std::to_string(g.rng.range(3, 15)),
            "个工作日内甲方支付合同总价的30%作为预付款，验收合格后支付余款。"});
    g.line({"五、其他约定"});
    int next = g.numbered(SUPPLY_CLAUSES, g.rng.range(2, 3));
    g.numbered(CONTRACT_CLAUSES, g.rng.range(6, 10), next);
    g.line({"甲方代表：", buyer.rep.name, "　　乙方代表：", seller.rep.name});
    g.line({"日期：", g.date(s.date)});
}

void judgment(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    const Place& p = *s.place;
    std::string cause = g.rng.pick(CASE_CAUSES);
    Person plaintiff = g.person(y, 25, 70);
    // Lawyer, judge and clerk live in the court's place, so their identity numbers tend to carry
    // its region.
    Person lawyer = g.person(y, 28, 55, &p), judge = g.person(y, 30, 55, &p), clerk = g.person(y, 23, 35, &p);
    bool company_defendant = g.rng.percent(50);
    // A company and a person are both built, and the chosen one is referenced as defendant. Both
    // references stay valid for the whole function.
    Company dc = g.company(y);
    Person dp = g.person(y, 25, 65);
    const Val& defendant = company_defendant ? dc.name : dp.name;
    const Val& defendant_short = company_defendant ? dc.short_name : dp.name;
    // Filed up to 200 days before the judgment date. The case number uses the filing year.
    Date filed = g.date_near(s.date, 200);

    g.line({g.court(p)});
    g.line({"民 事 判 决 书"});
    g.line({g.case_number(p, filed.y, "民初")});
    g.line({"原告：", plaintiff.name, "，", Gen::gender(plaintiff), "，", g.cn_date(plaintiff.birth), "出生，",
            g.ethnicity(), "，住", g.address(*plaintiff.home), "，公民身份号码", plaintiff.id, "。"});
    g.line({"委托诉讼代理人：", lawyer.name, "，", g.law_firm(p), "律师，执业证号", g.lawyer_licence(p, y), "。"});
    if (company_defendant) {
        g.line({"被告：", dc.name, "，住所地", dc.address, "，统一社会信用代码", dc.credit, "。"});
        constexpr const char* heads[] = {"董事长", "总经理", "执行董事", "执行董事兼总经理"};
        g.line({"法定代表人：", dc.rep.name, "，", Val{g.rng.pick(heads)}, "。"});
        Person agent = g.person(y, 25, 50);
        g.line({"委托诉讼代理人：", agent.name, "，该公司员工。"});
    } else {
        g.line({"被告：", dp.name, "，", Gen::gender(dp), "，", g.cn_date(dp.birth), "出生，", g.ethnicity(), "，住",
                g.address(*dp.home), "，公民身份号码", dp.id, "。"});
    }
    g.line({"原告", plaintiff.name, "与被告", defendant, cause, "一案，本院于", g.cn_date(filed),
            "立案后，依法适用简易程序，公开开庭进行了审理。原告", plaintiff.name, "及其委托诉讼代理人", lawyer.name,
            "到庭参加诉讼。本案现已审理终结。"});
    auto claim = g.amount(5000, 3000000, 100);
    // The agreement date lies up to 700 days before filing.
    g.line({plaintiff.name, "向本院提出诉讼请求：1.判令被告支付", g.money(claim),
            "及逾期利息；2.本案诉讼费由被告承担。事实与理由：", g.cn_date(g.date_near(filed, 700)),
            "，原告与被告签订协议，约定由原告向被告支付款项，原告已通过其名下尾号为",
            Val{last_four(g.bank_card(g.rng.pick(BANKS), false).s)}, "的银行账户履行了付款义务，被告至今未按约履行。"});
    g.line({defendant_short, "辩称：",
            g.rng.percent(50) ? "原告所述金额与事实不符，请求法院依法驳回原告的诉讼请求。"
                              : "对欠款事实无异议，但因经营困难暂时无力偿还，希望分期履行。"});
    g.line({"原告为证明其主张，向本院提交了如下证据："});
    g.numbered(EVIDENCE, g.rng.range(3, 5));
    g.line({"被告对上述证据的真实性无异议，但对证明目的有异议，认为",
            g.rng.percent(50) ? "相关款项已部分清偿。" : "原告主张的金额计算有误。"});
    g.put({"本院经审理认定事实如下：双方当事人围绕诉讼请求依法提交了证据，本院组织当事人进行了证据交换和质证。"});
    g.filler(JUDGMENT_REASONING, g.rng.range(3, 4));
    g.line();
    // 30% of judgments add a note on another case in an enforcement court somewhere else.
    if (g.rng.percent(30)) {
        const Place& other = *g.place();
        g.line({"另查明，被告因其他纠纷已被", g.court(other), "在",
                g.case_number(other, filed.y - g.rng.range(0, 2), "执"), "案件中列为被执行人。"});
    }
    g.put({"本院认为，"});
    g.filler(JUDGMENT_REASONING, g.rng.range(5, 8));
    g.line();
    g.line({"依照《中华人民共和国民法典》第五百七十七条、《中华人民共和国民事诉讼法》第六十七条之规定，判决如下："});
    g.line({"一、被告", defendant, "于本判决生效之日起十日内向原告", plaintiff.name, "支付",
            g.money(claim * g.rng.range(6, 10) / 10), "；"});
    g.line({"二、驳回原告", plaintiff.name, "的其他诉讼请求。"});
    // A fee of 1% plus 50 yuan, halved for simple procedure. A claim of 200000 gives 2050, and
    // half is 1025.
    auto fee = claim / 100 + 50;
    g.line({"案件受理费", g.money(fee), "，减半收取计", g.money(fee / 2), "，由被告负担。"});
    g.line({"如不服本判决，可以在判决书送达之日起十五日内，向本院递交上诉状，并按对方当事人的人数提出副本，上诉于",
            Val{p.mid_court}, "。"});
    g.line({"审判员　", judge.name});
    // The judgment date is written in Chinese numerals and counted.
    g.line({Val{cn_upper(s.date)}});
    g.line({"书记员　", clerk.name});
}

void staff_table(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Company c = g.company(y, s.place);
    int rows = g.rng.range(5, 15);
    // 40% short four-column form, otherwise the full eleven-column roster.
    bool short_form = g.rng.percent(40);
    g.line({c.name, "员工花名册（", std::to_string(y), "年", std::to_string(s.date.m), "月）"});
    if (short_form) {
        g.line({"姓名\t电话\t身份证号\t工资"});
        for (int i = 0; i < rows; ++i) {
            Person p = g.person(y);
            g.line({p.name, "\t", p.mobile, "\t", p.id, "\t", Val{std::to_string(g.amount(3500, 40000, 100))}});
        }
    } else {
        g.line({"序号\t姓名\t性别\t民族\t出生日期\t身份证号\t手机号\t部门\t职务\t入职日期\t月工资"});
        for (int i = 1; i <= rows; ++i) {
            Person p = g.person(y);
            // hired at twenty or later, within the last eight years
            int since_twenty = static_cast<int>(day_number(s.date) - day_number(years_later(p.birth, 20)));
            // Hired within the last min(3000, since_twenty) days, so never before age twenty.
            Date hired = g.date_near(s.date, std::min(3000, since_twenty));
            g.line({std::to_string(i),
                    "\t",
                    p.name,
                    "\t",
                    Gen::gender(p),
                    "\t",
                    g.ethnicity(),
                    "\t",
                    Val{iso(p.birth)},
                    "\t",
                    p.id,
                    "\t",
                    p.mobile,
                    "\t",
                    g.rng.pick(DEPARTMENTS),
                    "\t",
                    Val{g.rng.pick(POSITIONS)},
                    "\t",
                    Val{iso(hired)},
                    "\t",
                    Val{with_commas(g.amount(3500, 40000, 100)) + ".00"}});
        }
    }
    g.put({"说明："});
    g.filler(TABLE_NOTES, g.rng.range(2, 4));
    g.line();
    g.line({"制表人：", g.name_only(), "　　审核：", g.name_only(), "　　制表日期：", g.date(s.date)});
}

void bar_table(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    int rows = g.rng.range(4, 12);
    // Three layouts, equally likely: a markdown payroll, a pipe-separated client list, and a
    // markdown list with identity numbers.
    switch (g.rng.below(3)) {
        case 0: {
            g.line({std::to_string(y), "年", std::to_string(s.date.m), "月工资发放明细"});
            g.line({"| 序号 | 姓名 | 银行卡号 | 开户行 | 实发金额 |"});
            g.line({"| --- | --- | --- | --- | --- |"});
            for (int i = 1; i <= rows; ++i) {
                Person p = g.person(y);
                const auto& bank = g.rng.pick(BANKS);
                g.line({"| ", std::to_string(i), " | ", p.name, " | ", g.bank_card(bank, false), " | ",
                        g.bank_branch(bank, *s.place), " | ",
                        Val{cat({with_commas(g.amount(3000, 30000, 1)), ".", pad(g.rng.below(100), 2)})}, " |"});
            }
            break;
        }
        case 1: {
            g.line({"客户信息登记表"});
            g.line({"客户编号|客户姓名|联系电话|电子邮箱|收货地址"});
            for (int i = 1; i <= rows; ++i) {
                Person p = g.person(y);
                // Client number: KH followed by year·10000 + row, padded to eight digits, for
                // example KH20240003.
                g.line({"KH", pad(static_cast<std::uint64_t>(y) * 10000 + static_cast<std::uint64_t>(i), 8), "|",
                        p.name, "|", p.mobile, "|", g.email(p), "|", g.address(*p.home)});
            }
            break;
        }
        default: {
            g.line({"| 姓名 | 电话 | 身份证号 | 工资 |"});
            g.line({"|------|------|----------|------|"});
            for (int i = 0; i < rows; ++i) {
                Person p = g.person(y);
                g.line({"| ", p.name, " | ", p.mobile, " | ", p.id, " | ", g.money(g.amount(3000, 30000, 100)), " |"});
            }
        }
    }
    g.put({"注："});
    g.filler(TABLE_NOTES, g.rng.range(2, 4));
    g.line();
}

void minutes(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Company c = g.company(y, s.place);
    std::vector<Person> people;
    int n = g.rng.range(4, 10);
    // At least four attendees, so people[0] to people[3] below always exist.
    for (int i = 0; i < n; ++i) people.push_back(g.person(y, 24, 58, s.place));
    constexpr const char* topics[] = {"季度经营分析会", "项目推进协调会", "安全生产专题会", "年度预算审议会",
                                      "新产品上市筹备会"};
    g.line({"会议纪要"});
    g.line({"会议主题：", std::to_string(y), "年", g.rng.pick(topics)});
    g.line({"会议时间：", g.cn_date(s.date), " ", std::to_string(g.rng.range(9, 16)), ":",
            g.rng.percent(50) ? "00" : "30"});
    g.line(
        {"会议地点：", c.name, std::to_string(g.rng.range(2, 28)), "楼第", lower_number(g.rng.range(1, 3)), "会议室"});
    g.line({"主持人：", people[0].name});
    g.line({"记录人：", people[1].name});
    g.put({"参会人员："});
    // The separator goes before every name except the first.
    for (std::size_t i = 0; i < people.size(); ++i) g.put({i ? "、" : "", people[i].name});
    g.line();
    if (g.rng.percent(40)) g.line({"缺席人员：", g.name_only(), "（出差）"});
    g.line({"一、会议内容"});
    g.line({"1. ", people[0].name, Val{g.rng.pick(POSITIONS)}, "通报了近期工作情况。", g.rng.pick(MEETING_POINTS)});
    g.line({"2. ", people[2].name, "汇报：本季度完成销售额", g.money_large(), "，同比增长",
            std::to_string(g.rng.range(1, 30)), ".", std::to_string(g.rng.range(0, 9)), "%。",
            g.rng.pick(MEETING_POINTS)});
    g.put({"3. "});
    g.filler(MEETING_POINTS, g.rng.range(2, 3));
    g.line();
    g.put({"4. "});
    g.filler(MEETING_POINTS, g.rng.range(2, 4));
    g.line();
    g.line({"二、会议决议"});
    g.line({"1. 由", people[3].name, "负责跟进", Val{std::string(g.rng.pick(TRADE_NAMES).han) + "项目"},
            "，客户方联系人", g.person(y).title(), "，电话", g.mobile(), "，邮箱", g.email(people[3], c.domain), "。"});
    g.put({"2. "});
    g.filler(MEETING_POINTS, g.rng.range(2, 3));
    g.line();
    g.line({"三、下次会议时间：", g.cn_date(add_days(s.date, 7)), "。"});
}

void service_chat(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Person u = g.person(y, 18, 70);
    constexpr const char* agents[] = {"客服小美", "客服阿杰", "在线客服-静静", "售后专员小王", "客服001"};
    std::string agent = g.rng.pick(agents);
    int hh = g.rng.range(8, 21), mm = g.rng.range(0, 50), ss = 0;
    // Each call moves time forward 8 to 70 seconds and carries whole minutes. The hour never
    // changes and minutes print mod 60, so 21:50 plus 80 seconds becomes 21:51:20.
    auto stamp = [&] {
        ss += g.rng.range(8, 70);
        mm += ss / 60;
        ss %= 60;
        return " " + pad(static_cast<std::uint64_t>(hh), 2) + ":" + pad(static_cast<std::uint64_t>(mm % 60), 2) + ":" +
               pad(static_cast<std::uint64_t>(ss), 2);
    };
    // The user appears by title or by a six-digit number, chosen once for the whole chat.
    std::string user = "用户" + (g.rng.percent(50) ? u.title().s : std::to_string(g.rng.range(100000, 999999)));
    g.line({"【在线客服聊天记录】", g.date(s.date)});
    g.line({agent, stamp()});
    // AGENT_LINES is indexed at 0, 3 and 6, so it must hold at least seven sentences.
    g.line({AGENT_LINES[0]});
    g.line({user, stamp()});
    g.filler(CUSTOMER_LINES);
    g.line({"订单号是", g.order_number(s.date)});
    g.line({agent, stamp()});
    g.line({AGENT_LINES[3], "麻烦提供一下收件人姓名、手机号和身份证后四位。"});
    g.line({user, stamp()});
    // The last four characters of the 18-character identity number, counted as a value.
    g.line({u.name, "，", u.mobile, "，身份证", Val{u.id.s.substr(14)}});
    g.line({agent, stamp()});
    g.filler(AGENT_LINES);
    g.line({"系统显示收货地址为", g.address(*u.home), "，请问需要修改吗？"});
    g.line({user, stamp()});
    g.line({"改成", g.address(*s.place), "，收件人写我", g.rng.percent(50) ? "爱人" : "同事", g.name_only(), "，电话",
            g.mobile(), "。"});
    if (g.rng.percent(50)) {
        // 50% of chats include a refund card.
        g.line({"另外退款退到我这张卡上：", g.bank_card(g.rng.pick(BANKS))});
    }
    g.line({agent, stamp()});
    g.line({"好的已备注。您也可以添加我们的售后微信", g.wechat(g.person(y)), "或QQ", g.qq(), "，方便后续沟通。"});
    if (g.rng.percent(40)) g.line({"另外系统显示您的账号近期在IP地址", g.ip(), "登录过，如非本人操作请及时修改密码。"});
    g.line({user, stamp()});
    g.filler(CUSTOMER_LINES);
    g.line();
    g.line({agent, stamp()});
    g.filler(AGENT_LINES, 2);
    g.line();
    g.line({user, stamp()});
    g.filler(CUSTOMER_LINES);
    g.line();
    g.line({agent, stamp()});
    g.line({AGENT_LINES[6]});
}

void english_letter(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Person cn_contact = g.person(y, 25, 55);
    std::string first = g.rng.pick(EN_FIRST), last = g.rng.pick(EN_LAST);
    std::string sender_first = g.rng.pick(EN_FIRST), sender_last = g.rng.pick(EN_LAST);
    const auto& company = g.rng.pick(EN_COMPANIES);
    // Hong Kong numbers: a first digit of 5–9 for mobiles or 2–3 for fixed lines, then three and
    // four digits.
    auto hk_phone = [&](bool mobile) {
        return Val{cat({"+852 ", num(mobile ? g.rng.range(5, 9) : g.rng.range(2, 3)), pad(g.rng.below(1000), 3), " ",
                        pad(g.rng.below(10000), 4)})};
    };
    g.line({"Subject: Re: Agreement No. ", g.contract_number(y)});
    // English date, for example "June 12, 2023".
    g.line({"Date: ", Val{en_date(s.date)}});
    g.line();
    g.line({"Dear ", g.rng.percent(50) ? "Mr. " : "Ms. ", Val{first + " " + last}, ","});
    g.line();
    g.filler(EN_OPENING, g.rng.range(1, 2));
    g.put({"Our contact in ", Val{s.place->city_en}, " is ", cn_contact.english(), " (Tel: ", g.mobile(),
           ", Email: ", g.email(cn_contact), "). "});
    g.filler(EN_CLOSING);
    g.line();
    g.put({"Please send the original documents to ", g.rng.percent(50) ? "Mr. " : "Ms. ", g.person(y).english(),
           " at Flat ", std::to_string(g.rng.range(1, 40)), std::string(1, static_cast<char>('A' + g.rng.below(8))),
           ", "});
    g.line({Val{cat({num(g.rng.range(1, 300)), " ", g.rng.pick(EN_STREETS), ", ", g.rng.pick(EN_CITIES)})}, "."});
    if (g.rng.percent(50)) {
        bool permit = g.rng.percent(30);
        // 30% of visa requests ask for a travel permit, the rest for a passport.
        g.line({"For the visa application we still need a copy of the ",
                permit ? "Hong Kong and Macao travel permit" : "passport", " of ", cn_contact.english(), " (No. ",
                permit ? g.hk_permit() : g.passport(), ", date of birth ", Val{iso(cn_contact.birth)}, ")."});
    } else {
        const auto& bank = g.rng.pick(BANKS);
        // Account name in capital pinyin, surname first.
        g.line({"Payment details: Account name: ", Val{upper(cn_contact.sur_py + " " + cn_contact.given_py)},
                ", Account No.: ", g.bank_card(bank, false), ", Bank: ", Val{bank.name}, ". Amount: USD ",
                Val{with_commas(g.amount(1000, 500000, 50)) + ".00"}, "."});
    }
    g.line();
    g.line({"Best regards,"});
    g.line({Val{sender_first + " " + sender_last}});
    g.line({Val{company.name}});
    g.line({"Tel: ", hk_phone(false), " | Mobile: ", hk_phone(true)});
    // Sender mail: first initial, a dot and surname in lower case at the company domain.
    g.line({"Email: ", Val{lower(sender_first.substr(0, 1) + "." + sender_last) + "@" + company.domain}});
}

void medical_record(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Person p = g.person(y, 18, 85, s.place);
    Person doctor = g.person(y, 28, 60, s.place);
    constexpr const char* clinics[] = {"心内科", "内分泌科", "消化内科", "骨科", "呼吸内科", "神经内科", "全科"};
    // 30% inpatient admission records, the rest outpatient visits, each with its own record
    // number.
    bool inpatient = g.rng.percent(30);
    g.line({g.hospital(*s.place)});
    g.line({inpatient ? "入院记录" : "门诊病历"});
    g.line({"姓名：", p.name, "　性别：", Gen::gender(p), "　年龄：", g.age(p, y), "　民族：", g.ethnicity()});
    if (inpatient) g.line({"住院号：", g.inpatient_number(), "　入院日期：", g.date(s.date)});
    else g.line({"病历号：", g.medical_number(s.date), "　就诊日期：", g.date(s.date)});
    g.line({"科室：", g.rng.pick(clinics), "　身份证号：", p.id, "　联系电话：", p.mobile});
    // The insurance card number repeats the identity number and is counted again as a separate
    // hit.
    if (g.rng.percent(50)) g.line({"现住址：", g.address(*p.home), "　医保卡号：", Val{p.id.s}});
    g.line({"主诉：反复头晕乏力", std::to_string(g.rng.range(1, 11)), "个月。"});
    g.put({"现病史："});
    g.filler(MEDICAL_HISTORY, g.rng.range(2, 4));
    g.line();
    g.line({"既往史：有", g.diagnosis(), "病史", std::to_string(g.rng.range(1, 20)),
            "年。否认结核等传染病史，否认手术外伤史，否认药物及食物过敏史。"});
    g.put({"体格检查："});
    g.filler(MEDICAL_EXAM, g.rng.range(2, 4));
    g.line();
    g.line({"诊断：1.", g.diagnosis(), "　2.", g.diagnosis()});
    g.put({"处理："});
    g.filler(MEDICAL_PLAN, g.rng.range(2, 4));
    g.line();
    g.line({"医师：", doctor.name, "　　", g.date(s.date)});
}

void vehicle_record(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    // The seller's home is drawn freely and fixes the plate's province. The buyer is local.
    Person seller = g.person(y, 25, 65), buyer = g.person(y, 22, 60, s.place);
    // The model year is 0 to 8 years before the contract, always from 2011 on, which is within the
    // VIN year codes.
    int model_year = y - g.rng.range(0, 8);
    auto price = g.amount(20000, 600000, 1000);
    g.line({"二手车买卖合同"});
    party_person(g, "卖方", seller);
    party_person(g, "买方", buyer);
    g.line({"一、车辆基本信息"});
    g.line({"号牌号码：", g.plate(*seller.home), "　　品牌型号：", Val{g.rng.pick(CAR_MODELS)}});
    g.line({"车辆识别代号（VIN）：", g.vin(model_year)});
    g.line({"发动机号码：", g.engine_number(), "　　初次登记日期：",
            g.date({model_year, g.rng.range(1, 12), g.rng.range(1, 28)})});
    g.line(
        {"交强险保单号：", g.policy_number(y), "，有效期至", g.cn_date(add_days(s.date, g.rng.range(30, 300))), "。"});
    g.line({"二、成交价格：", g.money(price), "（大写：", g.money_upper(price), "），买方于",
            g.cn_date(add_days(s.date, 3)), "前一次性付清。"});
    g.line({"三、其他约定"});
    g.numbered(CONTRACT_CLAUSES, g.rng.range(6, 10));
    g.line({"卖方签字：", seller.name, "　　买方签字：", buyer.name, "　　", g.date(s.date)});
}

void government_notice(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    const Place& p = *s.place;
    // The provincial government is used 30% of the time when the province is non-empty.
    std::string government = std::string(p.province[0] && g.rng.percent(30) ? p.province : p.city) + "人民政府";
    Person contact = g.person(y, 25, 55, &p);
    constexpr const char* subjects[] = {"进一步优化营商环境若干措施", "促进中小企业高质量发展实施方案",
                                        "加强安全生产工作的意见", "推进数字政府建设工作方案",
                                        "做好高校毕业生就业创业工作的通知"};
    // Two separate picks, so the title and the body may name different documents.
    g.line({Val{government}, "关于印发《", g.rng.pick(subjects), "》的通知"});
    g.line({g.doc_number(y)});
    g.line({"各区人民政府，各委、办、局："});
    g.put({"　　现将《", g.rng.pick(subjects), "》印发给你们，请认真贯彻执行。"});
    g.filler(NOTICE_BODY, g.rng.range(3, 5));
    g.line();
    g.put({"　　"});
    g.filler(NOTICE_BODY, g.rng.range(2, 4));
    g.line();
    // The email uses the fixed domain gov.cn.
    g.line({"　　联系人：", contact.name, "，电话：", g.landline(p), "，邮箱：", g.email(contact, "gov.cn"), "。"});
    g.line({"　　通讯地址：", g.address(p), "，邮编：", g.postcode(p), "。"});
    g.line({Val{government}});
    g.line({g.cn_date(s.date)});
    g.line({"（此件公开发布）"});
}

void office_mail(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Company c = g.company(y, s.place);
    Person staff = g.person(y, 23, 55, s.place), hr = g.person(y, 23, 50, s.place);
    // HR's email is drawn twice, so the two mentions may differ in form.
    g.line({"发件人：", hr.name, " <", g.email(hr, c.domain), ">"});
    g.line({"收件人：全体员工"});
    g.line({"主题：", g.rng.percent(50) ? "关于人事调整及系统账号的通知" : "关于报销流程调整的通知"});
    g.line();
    g.line({"各位同事："});
    g.put({"　　"});
    g.filler(OFFICE_OPENING, g.rng.range(2, 3));
    g.line({"自", g.cn_date(add_days(s.date, 10)), "起，", Val{g.rng.pick(DEPARTMENTS)}, staff.name, "（工号：",
            g.employee_number(), "）调任", Val{g.rng.pick(POSITIONS)}, "，原工作由", g.name_only(), "接替。"});
    g.put({"　　"});
    g.filler(OFFICE_RULES, g.rng.range(2, 4));
    // The login account is the staff member's joined pinyin.
    g.line({"新员工OA账号已开通，登录地址", g.url(c.domain), "，账号为", Val{staff.sur_py + staff.given_py},
            "，初始密码请向IT部", g.name_only(), "（分机", std::to_string(g.rng.range(8000, 8999)),
            "）索取。VPN服务器地址", g.ip(), "。"});
    g.put({"　　报销请联系出纳", hr.name, "，邮箱", g.email(hr, c.domain), "，电话", g.landline(*s.place), "。上月",
           g.name_only(), "提交的报销单（发票号码", g.invoice_number(), "）因发票抬头错误已退回，请重新开具。"});
    // 50% of mails add a parking note with a local plate.
    if (g.rng.percent(50))
        g.put({"地下车位已重新分配，", g.name_only(), "的车辆（", g.plate(*s.place), "）请改停B2层。"});
    g.filler(OFFICE_CLOSING);
    g.line();
    g.line({c.name, Val{g.rng.pick(DEPARTMENTS)}});
    g.line({g.date(s.date)});
}

void resume(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Person p = g.person(y, 22, 45);
    g.line({"个人简历"});
    g.line({"姓名：", p.name, "　　性别：", Gen::gender(p), "　　出生年月：",
            Val{std::to_string(p.birth.y) + "年" + std::to_string(p.birth.m) + "月"}});
    g.line({"民族：", g.ethnicity(), "　　政治面貌：", g.rng.percent(40) ? "中共党员" : "群众", "　　学历：",
            g.rng.pick(EDUCATIONS)});
    g.line({"手机：", p.mobile, "　　邮箱：", g.email(p)});
    if (g.rng.percent(50)) g.line({"微信：", g.wechat(p), "　　QQ：", g.qq()});
    g.line({"现居住地：", g.address(*s.place)});
    g.line({"毕业院校：", g.university(), "（", std::to_string(p.birth.y + 18), "-", std::to_string(p.birth.y + 22),
            "）"});
    g.line({"工作经历："});
    // Jobs one after another, in months since year 0, the last one up to now.
    int now = y * 12 + s.date.m - 1;
    // The first job starts in July of the year the person turned 22.
    int from = (p.birth.y + 22) * 12 + 6;
    // One to three jobs. The loop stops early if the start has reached now.
    for (int jobs = g.rng.range(1, 3); jobs > 0 && from < now; --jobs) {
        // The last job runs to now; earlier ones last 10 to 60 months, but no later than now.
        int to = jobs == 1 ? now : std::min(now, from + g.rng.range(10, 60));
        Company c = g.company(y);
        std::string until =
            to == now ? std::string("至今") : cat({num(to / 12), ".", pad(static_cast<std::uint64_t>(to % 12 + 1), 2)});
        g.line({num(from / 12), ".", pad(static_cast<std::uint64_t>(from % 12 + 1), 2), "-", until, "　", c.name, "　",
                Val{g.rng.pick(POSITIONS)}});
        g.filler(RESUME_DUTIES);
        g.line();
        // Gaps of 1 to 3 months between jobs.
        from = to + g.rng.range(1, 3);
    }
    g.put({"自我评价："});
    g.filler(SELF_EVALUATION, g.rng.range(2, 4));
    g.line();
    g.line({"期望薪资：", Val{std::to_string(g.rng.range(8, 30)) + "K"}, "　　期望城市：", Val{s.place->city}});
}

void policy_excerpt(Gen& g) {
    auto s = g.setting();
    Company c = g.company(s.date.y, s.place);
    constexpr const char* titles[] = {"员工手册", "考勤与休假管理制度", "保密管理规定", "费用报销管理办法"};
    g.line({c.name, g.rng.pick(titles), "（节选）"});
    int article = g.rng.range(1, 20);
    // 8 to 14 different articles in random order, numbered on from a random start of 1 through 20.
    // The highest number is 33, within lower_number's range.
    for (auto i : g.distinct<std::size(POLICY_ARTICLES)>(g.rng.range(8, 14)))
        g.line({"第", lower_number(article++), "条　", POLICY_ARTICLES[i]});
    g.line({"发布日期：", g.date(s.date)});
}

void work_report(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Company c = g.company(y, s.place);
    std::string department = g.rng.pick(DEPARTMENTS);
    // The report covers the year before the document date.
    g.line({c.name, department, std::to_string(y - 1), "年度工作总结"});
    g.put({"　　"});
    g.filler(REPORT_OPENING, g.rng.range(2, 3));
    g.line();
    g.line({"　　一、主要工作完成情况"});
    g.put({"　　全年实现营业收入", g.money_large(), "，完成年度目标的", std::to_string(g.rng.range(85, 130)), "%。"});
    g.filler(REPORT_ACHIEVEMENTS, g.rng.range(2, 4));
    g.line();
    if (g.rng.percent(40)) {
        // 40% of reports mention an appeal case filed the year before.
        g.line({"　　全年共处理诉讼案件", std::to_string(g.rng.range(2, 30)), "件，其中",
                g.case_number(*s.place, y - 1, "民终"), "案件已于", g.cn_date(g.date_near(s.date, 200)),
                "二审胜诉结案，为公司挽回损失", g.money_large(), "。"});
    }
    g.line({"　　二、存在的问题"});
    g.put({"　　"});
    g.filler(REPORT_PROBLEMS, g.rng.range(2, 3));
    g.line();
    g.line({"　　三、下一步工作计划"});
    g.put({"　　"});
    g.filler(REPORT_PLANS, g.rng.range(2, 3));
    g.line();
    g.line({"　　报告人：", g.name_only(), "（", Val{department}, "负责人）"});
    g.line({"　　", g.date(s.date)});
}

void news_item(Gen& g) {
    auto s = g.setting();
    int y = s.date.y;
    Company c = g.company(y, s.place);
    // Drawn once so every mention of the university uses the same name.
    Val uni = g.university();
    g.line({c.name, "与", uni, "签署战略合作协议"});
    g.put({"　　本报讯（记者 ",
           g.name_only(),
           " 通讯员 ",
           g.name_only(),
           "）",
           g.cn_date(s.date),
           "，",
           c.name,
           "与",
           uni,
           "在",
           Val{s.place->city},
           "举行战略合作签约仪式。",
           c.name,
           "董事长",
           c.rep.name,
           "、",
           uni,
           "副校长",
           g.name_only(),
           "出席并致辞。"});
    g.filler(NEWS_TEXT, g.rng.range(3, 5));
    g.line();
    g.put({"　　根据协议，双方将共同投入", g.money_large(), "设立专项基金，首期合作期限为",
           std::to_string(g.rng.range(3, 5)), "年。"});
    g.filler(NEWS_TEXT, g.rng.range(3, 5));
    g.line();
    g.line({"　　（责任编辑：", g.name_only(), "）"});
}

// ---------------------------------------------------------------------------------------------------
// The mix of documents

struct DocKind {
    // Each entry is one document writer; it draws its own setting and writes one document ending
    // in a line break.
    void (*write)(Gen&);
    // Relative frequency. The weights add up to 116.
    int weight;
};

constexpr DocKind DOC_KINDS[] = {
    {lease_contract, 6}, {loan_contract, 5},  {labour_contract, 5},   {purchase_contract, 4}, {judgment, 14},
    {staff_table, 2},    {bar_table, 3},      {minutes, 7},           {service_chat, 8},      {english_letter, 6},
    {medical_record, 5}, {vehicle_record, 4}, {government_notice, 8}, {office_mail, 7},       {resume, 4},
    {work_report, 12},   {news_item, 6},      {policy_excerpt, 10},
};

// The n-th document: the first ones go once through every kind in table order (so that even a short
// corpus shows them all), the rest are drawn by weight.
void write_document(Gen& g, std::size_t n) {
    // The first 18 documents are each kind once, in table order.
    if (n < std::size(DOC_KINDS)) return DOC_KINDS[n].write(g);
    int total = 0;
    for (const auto& k : DOC_KINDS) total += k.weight;
    // Example: r = 20 passes lease (6), loan (5), labour (5) and purchase (4) with 0 left, and 0 <
    // 14 picks judgment.
    int r = static_cast<int>(g.rng.below(static_cast<std::uint64_t>(total)));
    for (const auto& k : DOC_KINDS) {
        if (r < k.weight) return k.write(g);
        r -= k.weight;
    }
}

// Where to cut a text generated past the target so that no value is cut in two: after a line within 5%
// of the target, or else after the last sentence or clause mark before it (no value contains a line
// break or a full-width 。，；、).
std::size_t cut_point(const std::string& text, std::size_t target) {
    if (text.size() <= target) return text.size();
    // Slack is 5% of the target, for example 500 bytes for a target of 10000.
    std::size_t slack = target / 20;
    std::size_t nl = text.rfind('\n', target + slack);
    // The last newline before target + slack is taken if it ends at least target - slack. A
    // newline at 10300 cuts at 10301; a newline at 9400 falls through.
    if (nl != std::string::npos && nl + 1 + slack >= target) return nl + 1;
    // Fallback: the later of the line start and the end of the last 。，；、 at or before the target.
    std::size_t best = nl == std::string::npos ? 0 : nl + 1;
    for (std::string_view mark : {"。", "，", "；", "、"}) {
        std::size_t at = text.rfind(mark, target);
        if (at != std::string::npos) best = std::max(best, at + mark.size());
    }
    return best;
}

}  // namespace

CorpusStats generate_corpus(std::string& out, std::size_t target_bytes, std::uint32_t seed) {
    // The buffer is cleared, so stats describe only this call's output.
    out.clear();
    out.reserve(target_bytes + 4096);
    Gen g(seed, out);
    // Documents are written until the target is reached. Each is followed by an empty line, so
    // documents are separated by a blank line.
    for (std::size_t n = 0; out.size() < target_bytes; ++n) {
        write_document(g, n);
        out += '\n';
    }
    // The cut may land slightly past target_bytes when a line end lies within the slack.
    out.resize(cut_point(out, target_bytes));
    CorpusStats stats;
    for (auto end : g.value_ends())
        if (end <= out.size()) ++stats.values;
    stats.chars = quorl::utf8::char_count(out);
    return stats;
}

// Same output as the two-argument form for the same arguments; the stats are dropped.
std::string generate_corpus(std::size_t target_bytes, std::uint32_t seed) {
    std::string out;
    generate_corpus(out, target_bytes, seed);
    return out;
}

std::string generate_prose(std::size_t target_bytes, std::uint32_t seed) {
    std::string out;
    out.reserve(target_bytes + 4096);
    Gen g(seed, out);
    // Prose only: news, reports and policies in strict rotation, no weights.
    constexpr void (*kinds[])(Gen&) = {news_item, work_report, policy_excerpt};
    for (std::size_t n = 0; out.size() < target_bytes; ++n) {
        kinds[n % std::size(kinds)](g);
        out += '\n';
    }
    out.resize(cut_point(out, target_bytes));
    return out;
}

std::string generate_corpus_chars(std::size_t chars, std::uint32_t seed) {
    std::string out;
    // Starts at three bytes per character plus 64 and doubles until the corpus has enough
    // characters. Each try regenerates from the same seed.
    for (std::size_t bytes = chars * 3 + 64;; bytes *= 2) {
        if (generate_corpus(out, bytes, seed).chars >= chars) break;
    }
    std::size_t seen = 0, i = 0;
    for (; i < out.size(); ++i) {
        // Counts character starts. Breaking at the start of character number chars + 1 keeps
        // exactly chars characters, so no multibyte character is split.
        if (!quorl::utf8::is_continuation(out[i]) && seen++ == chars) break;
    }
    out.resize(i);
    return out;
}

const std::vector<AdversarialRun>& adversarial_runs() {
    // Name and repeated unit for each run. The csv unit is a marker handled by adversarial_text.
    static const std::vector<AdversarialRun> runs = {
        {"digits", "1"},          {"letters", "a"},      {"dotted labels", "a."},
        {"digit dash", "1-"},     {"digit blank", "1 "}, {"full-width digits", "１"},
        {"surname digit", "张1"}, {"csv lines", "csv"},  {"placeholders", "[人名1]"},
        {"unit words", "1号"},
    };
    return runs;
}

std::string adversarial_text(const AdversarialRun& run, std::size_t bytes) {
    // The csv unit switches to generated rows with the default seed instead of repeating the unit.
    if (std::string_view(run.unit) == "csv") return csv_export(bytes);
    const std::string_view unit = run.unit;
    std::string s;
    s.reserve(bytes + unit.size());
    while (s.size() < bytes) s += unit;
    return s;
}

namespace {

// `n` random decimal digits.
std::string random_digits(std::mt19937& rng, std::size_t n) {
    std::string d;
    // Uses raw mt19937 output with %, no standard distribution, so the sequence is fixed by the
    // standard.
    for (std::size_t i = 0; i < n; ++i) d.push_back(static_cast<char>('0' + rng() % 10));
    return d;
}

}  // namespace

std::string csv_export(std::size_t bytes, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto digits = [&](std::size_t n) { return random_digits(rng, n); };
    // Header line first. Rows are added while the size is under bytes, so at least one row follows
    // when bytes is over the header size.
    std::string out = "id,date,mobile,card,amount\n";
    for (unsigned id = 10000; out.size() < bytes; ++id) {
        char date[16];
        // Day 1 through 28 keeps every date valid without a month table.
        std::snprintf(date, sizeof date, "2024-%02u-%02u", static_cast<unsigned>(1 + rng() % 12),
                      static_cast<unsigned>(1 + rng() % 28));
        // A 138 mobile, a 6222 card of 19 digits with no computed check digit, and an amount with
        // two decimal digits.
        out += std::to_string(id) + ',' + date + ",138" + digits(8) + ",6222" + digits(15) + ',' +
               std::to_string(rng() % 100000) + '.' + digits(2) + '\n';
    }
    return out;
}

std::string digit_rows(std::size_t bytes, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto digits = [&](std::size_t n) { return random_digits(rng, n); };
    auto two = [&](unsigned from, unsigned count) {
        char t[8];
        std::snprintf(t, sizeof t, "%02u", from + static_cast<unsigned>(rng() % count));
        return std::string(t);
    };
    std::string out;
    out.reserve(bytes + 80);
    while (out.size() < bytes) {
        out += "2024-" + two(1, 12) + '-' + two(1, 28);
        // Eleven-digit mobile: 1, then 3 through 9, then nine digits.
        out += ",1" + std::to_string(3 + rng() % 7) + digits(9);
        out += ",6222" + digits(15);
        // Eighteen digits shaped like an identity number: six digits, a birth date from 1950 to
        // 2009, then four digits, with no check digit computed.
        out += ',' + digits(6) + std::to_string(1950 + rng() % 60) + two(1, 12) + two(1, 28) + digits(4);
        out += ',' + std::to_string(rng() % 100000) + '.' + digits(2) + '\n';
    }
    return out;
}

std::string address_rows(std::size_t bytes, std::uint32_t seed) {
    std::string out;
    out.reserve(bytes + 200);
    Gen g(seed, out);
    for (unsigned order = 100001; out.size() < bytes; ++order) {
        const Person p = g.person(2024);
        // The address is drawn for a new place, not the person's home. The province is included
        // 80% of the time.
        const std::string address = g.address(*g.place(), g.rng.percent(80)).s;
        out += "订单" + std::to_string(order) + "，收货人：" + p.name.s + "，电话：" + p.mobile.s + "，收货地址：" +
               address + '\n';
    }
    return out;
}

std::string spaced_names(std::size_t bytes, std::uint32_t seed) {
    std::string out;
    out.reserve(bytes + 40);
    Gen g(seed, out);
    for (unsigned k = 1; out.size() < bytes; ++k) {
        out += g.person(2024).name.s;
        // Names are separated by a space, with a newline after every twentieth.
        out += k % 20 == 0 ? '\n' : ' ';
    }
    return out;
}

// Counts rows, not bytes: each row is name, mobile, identity number, address and company,
// tab-separated.
std::string roster_rows(std::size_t rows, std::uint32_t seed) {
    std::string out;
    Gen g(seed, out);
    for (std::size_t r = 0; r < rows; ++r) {
        const Person p = g.person(2024);
        // The company is placed at the person's home, and its draws follow the address.
        out += p.name.s + '\t' + p.mobile.s + '\t' + p.id.s + '\t' + g.address(*p.home).s + '\t' +
               g.company(2024, p.home).name.s + '\n';
    }
    return out;
}

}  // namespace quorl::bench
