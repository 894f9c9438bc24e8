// Excel dates for both workbook formats: which number formats show a date, and the texts and serials
// of date-time cells (a legacy workbook's date cells converted on reading, a current workbook's date
// cells read and written back).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "quorl/xls.h"

namespace quorl::xls {

namespace {

// Days from 1970-01-01 to year-month-day in the proleptic Gregorian calendar, inverted (the civil
// calendar algorithm on 128-bit integers, so no serial overflows).
struct Ymd {
    __int128 year;
    unsigned month, day;
};
Ymd civil_from_days(__int128 z) {
    z += 719468;
    const __int128 era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const __int128 y = static_cast<__int128>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {m <= 2 ? y + 1 : y, m, d};
}

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar (the inverse of civil_from_days).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string year_text(__int128 year) {
    const bool negative = year < 0;
    unsigned __int128 v = negative ? static_cast<unsigned __int128>(-year) : static_cast<unsigned __int128>(year);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v > 0);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

// floor(v) as a 64-bit integer, saturating; not a number gives 0.
std::int64_t saturating_floor(double v) {
    if (std::isnan(v)) return 0;
    const double f = std::floor(v);
    if (f <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(f);
}

}  // namespace

std::string date_text(double serial) {
    const std::int64_t days = saturating_floor(serial);
    double frac = serial - std::floor(serial);
    if (!std::isfinite(frac)) frac = 0;
    const auto seconds = static_cast<std::int64_t>(std::round(frac * 86400.0));  // halves away from zero
    // 1899-12-30 is day -25569 counted from 1970-01-01.
    const Ymd date = civil_from_days(static_cast<__int128>(days) - 25569);
    char buf[32];
    std::snprintf(buf, sizeof buf, "-%02u-%02u", date.month, date.day);
    std::string out = year_text(date.year) + buf;
    if (seconds != 0) {
        std::snprintf(buf, sizeof buf, " %02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>((seconds / 60) % 60));
        out += buf;
    }
    return out;
}

std::string cell_date_text(double serial) {
    if (!std::isfinite(serial)) return date_text(serial);
    const auto seconds = static_cast<std::int64_t>(std::round((serial - std::floor(serial)) * 86400.0));
    char buf[64];
    const auto clock = [&](std::int64_t s) {
        if (s % 60 == 0)
            std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(s / 3600),
                          static_cast<long long>((s / 60) % 60));
        else
            std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                          static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
        return std::string(buf);
    };
    if (serial > 0 && serial < 1 && seconds != 0) return clock(seconds);
    std::string out = date_text(serial);
    if (seconds % 60 != 0) {
        out.resize(out.size() - 6);  // the " HH:MM" of date_text
        out += " " + clock(seconds);
    }
    return out;
}

std::optional<double> date_serial(std::string_view text) {
    // Fixed-width fields of digits separated by exactly the given characters.
    const auto number = [&](std::size_t at, std::size_t width) -> std::optional<unsigned> {
        if (at + width > text.size()) return std::nullopt;
        unsigned v = 0;
        for (std::size_t i = at; i < at + width; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return v;
    };
    // HH:MM or HH:MM:SS from `at` to the end of the text, in seconds.
    const auto clock = [&](std::size_t at) -> std::optional<std::int64_t> {
        const auto h = number(at, 2), m = number(at + 3, 2);
        if (!h || !m || text[at + 2] != ':' || *m > 59) return std::nullopt;
        std::int64_t s = std::int64_t{*h} * 3600 + std::int64_t{*m} * 60;
        if (text.size() == at + 5) return s;
        const auto sec = number(at + 6, 2);
        if (text.size() != at + 8 || text[at + 5] != ':' || !sec || *sec > 59) return std::nullopt;
        return s + *sec;
    };
    if (text.size() == 5 || text.size() == 8) {
        const auto s = clock(0);
        if (!s || *s == 0 || *s >= 86400) return std::nullopt;
        return static_cast<double>(*s) / 86400.0;
    }
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
    const std::int64_t days = days_from_civil(*y, *m, *d) + 25569;
    // A day that does not exist in its month (02-30) would come back as another date.
    if (date_text(static_cast<double>(days)) != text.substr(0, 10)) return std::nullopt;
    if (text.size() == 10) return static_cast<double>(days);
    if (text[10] != ' ') return std::nullopt;
    const auto s = clock(11);
    if (!s || *s > 86400) return std::nullopt;
    return static_cast<double>(days) + static_cast<double>(*s) / 86400.0;
}

bool is_date_format(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
            case '"': {
                const std::size_t close = code.find('"', i + 1);
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '[': {
                const std::size_t close = code.find(']', i + 1);
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '\\':
            case '_':
            case '*': ++i; break;  // the next character is literal text or padding
            case 'd':
            case 'D':
            case 'm':
            case 'M':
            case 'y':
            case 'Y':
            case 'h':
            case 'H':
            case 's':
            case 'S': return true;
            default: break;
        }
    }
    return false;
}

bool is_builtin_date_format(std::uint16_t index) {
    return (index >= 14 && index <= 22) || (index >= 27 && index <= 36) || (index >= 45 && index <= 47) ||
           (index >= 50 && index <= 58);
}

}  // namespace quorl::xls
