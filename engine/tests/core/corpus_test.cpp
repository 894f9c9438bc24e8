// The benchmark corpus: reproducible to the byte, of the asked size, valid UTF-8, about as dense in
// sensitive values as real paperwork, and every number that carries a check character valid.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "quorl/char_text.h"
#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace {

using quorl::Regex;
using quorl::bench::generate_corpus;

const std::string& default_corpus() {
    static const std::string text = generate_corpus();
    return text;
}

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

Regex compile(std::string_view pattern) {
    auto re = Regex::compile(pattern);
    if (!re) throw std::runtime_error(re.error().full());
    return *re;
}

// ---- independent checks of the check characters

int digit(char c) { return c - '0'; }

bool days_ok(int y, int m, int d) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m >= 1 && m <= 12 && d >= 1 && d <= (m == 2 && leap ? 29 : days[m - 1]);
}

// GB 11643 with a real province code and a birth date that exists and is plausible.
bool identity_number_ok(std::string_view s) {
    constexpr int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    constexpr int provinces[] = {11, 12, 13, 14, 15, 21, 22, 23, 31, 32, 33, 34, 35, 36, 37, 41,
                                 42, 43, 44, 45, 46, 50, 51, 52, 53, 54, 61, 62, 63, 64, 65};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += digit(s[i]) * weights[i];
    if (s[17] != "10X98765432"[sum % 11]) return false;
    int province = digit(s[0]) * 10 + digit(s[1]);
    if (std::find(std::begin(provinces), std::end(provinces), province) == std::end(provinces)) return false;
    int y = std::stoi(std::string(s.substr(6, 4))), m = std::stoi(std::string(s.substr(10, 2))),
        d = std::stoi(std::string(s.substr(12, 2)));
    return y >= 1930 && y <= 2007 && days_ok(y, m, d);
}

// Luhn over the whole number: every second digit from the right doubled.
bool luhn_ok(std::string_view digits) {
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        int d = digit(digits[digits.size() - 1 - i]);
        if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

// GB 32100, and the GB 11714 organisation code in places 9 to 17.
bool credit_code_ok(std::string_view s) {
    constexpr std::string_view chars = "0123456789ABCDEFGHJKLMNPQRTUWXY";
    constexpr int weights[] = {1, 3, 9, 27, 19, 26, 16, 17, 20, 29, 25, 13, 8, 24, 10, 30, 28};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += static_cast<int>(chars.find(s[i])) * weights[i];
    if (s[17] != chars[(31 - sum % 31) % 31]) return false;
    constexpr int org_weights[] = {3, 7, 9, 10, 5, 8, 4, 2};
    int org = 0;
    for (int i = 0; i < 8; ++i) {
        char c = s[8 + i];
        org += (c <= '9' ? digit(c) : c - 'A' + 10) * org_weights[i];
    }
    int r = 11 - org % 11;
    return s[16] == (r == 10 ? 'X' : r == 11 ? '0' : static_cast<char>('0' + r));
}

// ISO 3779: transliterated values, position weights, the remainder mod 11 in place 9.
bool vin_ok(std::string_view s) {
    constexpr int weights[] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    auto value = [](char c) {
        if (c <= '9') return digit(c);
        constexpr std::string_view table = "A1B2C3D4E5F6G7H8J1K2L3M4N5P7R9S2T3U4V5W6X7Y8Z9";
        return digit(table[table.find(c) + 1]);
    };
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += value(s[i]) * weights[i];
    return s[8] == "0123456789X"[sum % 11];
}

TEST(CheckHelpers, KnownGoodAndBadValues) {
    // The test's own checks, on numbers whose validity is known independently of the generator.
    EXPECT_TRUE(identity_number_ok("11010519491231002X"));
    EXPECT_FALSE(identity_number_ok("110105194912310021"));
    EXPECT_TRUE(luhn_ok("4111111111111111"));
    EXPECT_FALSE(luhn_ok("4111111111111112"));
    EXPECT_TRUE(credit_code_ok("91350100M000100Y43"));
    EXPECT_FALSE(credit_code_ok("91350100M000100Y44"));
    EXPECT_TRUE(vin_ok("1M8GDM9AXKP042788"));
    EXPECT_FALSE(vin_ok("1M8GDM9A1KP042788"));
}

// ---- the corpus

TEST(Corpus, SameSeedSameBytesOtherSeedOtherBytes) {
    EXPECT_EQ(generate_corpus(100'000, 7), generate_corpus(100'000, 7));
    EXPECT_NE(generate_corpus(100'000, 7), generate_corpus(100'000, 8));
    // The bytes must not depend on the compiler or its library (no standard distributions, no draws in
    // unspecified evaluation order), or benchmark figures from two machines measure different texts.
    // When the generator is changed on purpose, benchmark baselines move too: update the digest then.
    auto digest = fnv1a(generate_corpus(65'536, 1));
    EXPECT_EQ(digest, 0xa9118b0d8fdc9495ull) << "digest now 0x" << std::hex << digest;
}

TEST(Corpus, SizeWithinTenPercentOfTargetAndValidUtf8) {
    for (std::size_t target : {1'000u, 2'000u, 10'000u, 100'000u, 1u << 20}) {
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            auto text = target == (1u << 20) && seed == 1 ? default_corpus() : generate_corpus(target, seed);
            EXPECT_GE(text.size(), target * 9 / 10) << target << " seed " << seed;
            EXPECT_LE(text.size(), target * 11 / 10) << target << " seed " << seed;
            EXPECT_TRUE(quorl::utf8::is_valid(text)) << target << " seed " << seed;
        }
    }
    EXPECT_TRUE(generate_corpus(0, 1).empty());
}

TEST(Corpus, CharacterCountVariantCutsAtThatCount) {
    for (std::size_t chars : {1u, 2'000u, 100'000u}) {
        auto text = quorl::bench::generate_corpus_chars(chars);
        ASSERT_TRUE(quorl::utf8::is_valid(text)) << chars;
        EXPECT_EQ(quorl::CharText(text).size(), chars);
    }
}

TEST(Corpus, OneValueEveryFortyToEightyCharacters) {
    std::string text;
    auto stats = generate_corpus(text, 1 << 20, 20261214);
    EXPECT_EQ(stats.chars, quorl::CharText(text).size());
    ASSERT_GT(stats.values, 0u);
    auto per_value = stats.chars / stats.values;
    EXPECT_GE(per_value, 35u);  // "roughly": a little below 40 is still realistic paperwork
    EXPECT_LE(per_value, 80u);
}

TEST(Corpus, EveryCheckCharacterIsValid) {
    const std::string& text = default_corpus();
    // Maximal runs of capitals and digits; what each one is follows from its length and shape. The
    // generator keeps the shapes apart: identity numbers have 19xx/20xx in places 7-10, credit codes
    // their district digits there; vehicle numbers start with a letter; corporate accounts never start
    // with 62.
    const Regex token = compile("[0-9A-Z]+");
    const Regex identity =
        compile(R"(^[1-6][0-9]{5}(?:19|20)[0-9]{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12][0-9]|3[01])[0-9]{3}[0-9X]$)");
    const Regex credit = compile("^[0-9A-HJ-NP-RTUW-Y]{18}$");
    const Regex vin = compile("^[A-HJ-NPR-Z][A-HJ-NPR-Z0-9]{16}$");
    const Regex card = compile("^62[0-9]{14}(?:[0-9]{3})?$");
    const Regex grouped_card = compile("62[0-9]{2}(?: [0-9]{4}){3}(?: [0-9]{3})?");

    int ids = 0, credits = 0, vins = 0, cards = 0;
    token.for_each(text, [&](const quorl::Match& m) {
        std::string_view t(text.data() + m.start, m.end - m.start);
        if (t.size() == 18 && identity.is_match(t)) {
            ++ids;
            EXPECT_TRUE(identity_number_ok(t)) << "identity number " << t;
        } else if (t.size() == 18) {
            ++credits;
            EXPECT_TRUE(credit.is_match(t) && credit_code_ok(t)) << "credit code " << t;
        } else if (t.size() == 17 && vin.is_match(t)) {
            ++vins;
            EXPECT_TRUE(vin_ok(t)) << "vehicle identification number " << t;
        } else if (card.is_match(t)) {
            ++cards;
            EXPECT_TRUE(luhn_ok(t)) << "bank card " << t;
        }
    });
    grouped_card.for_each(text, [&](const quorl::Match& m) {
        std::string digits;
        for (char c : text.substr(m.start, m.end - m.start))
            if (c != ' ') digits += c;
        ++cards;
        EXPECT_TRUE(luhn_ok(digits)) << "bank card " << digits;
    });
    // The megabyte holds hundreds of most kinds (vehicle papers are rarer); a generator that stopped
    // writing one would pass the checks above vacuously.
    EXPECT_GT(ids, 200);
    EXPECT_GT(credits, 50);
    EXPECT_GT(cards, 80);
    EXPECT_GT(vins, 5);
}

}  // namespace
