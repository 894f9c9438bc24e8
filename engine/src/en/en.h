// The English-language detector's word lists and its pinyin test, shared by en.cpp and its tests.
//
// Every list is compared exactly and case-sensitively. The lists keep the order they were collected
// in; membership tests go through WordSet, which sorts a copy once for binary search.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace quorl::en {

// Words that are never part of a person's name.
extern const std::span<const std::string_view> EN_NAME_STOP_WORDS;
// Common English given names.
extern const std::span<const std::string_view> GIVEN_NAMES;
// Chinese surnames in pinyin, capitalised.
extern const std::span<const std::string_view> PINYIN_SURNAMES;
// Lower-case pinyin syllables (no tone marks) that given names are built from. Some common
// syllables ("wang") are deliberately absent: is_pinyin_given depends on exactly this set.
extern const std::span<const std::string_view> PINYIN_SYLLABLES;
// The other Chinese surnames in pinyin, compound ones included (Ouyang, Situ, Helian), capitalised.
extern const std::span<const std::string_view> MORE_PINYIN_SURNAMES;
// Every syllable of pinyin, lower case, without tone marks (ü written v, and lyu).
extern const std::span<const std::string_view> ALL_PINYIN_SYLLABLES;
// Words that make the name before them a place or a street.
extern const std::span<const std::string_view> PLACE_WORDS;
// Words that may open an organisation name without being part of it.
extern const std::span<const std::string_view> ORG_DETERMINERS;
// Words that may open a court name without being part of it.
extern const std::span<const std::string_view> COURT_DETERMINERS;
// Generic words of court and bank names: a name made only of these names no one in particular.
extern const std::span<const std::string_view> COURT_WORDS;
// Words of running text that may stand in front of a court, firm or bank name.
extern const std::span<const std::string_view> LEAD_WORDS;

// A constant word list prepared for membership tests.
class WordSet {
public:
    explicit WordSet(std::span<const std::string_view> words);
    bool contains(std::string_view word) const;

private:
    std::vector<std::string_view> sorted_;
};

// True when the word, with ASCII capitals lowered, is one pinyin syllable or exactly two.
bool is_pinyin_given(std::string_view word);
// True when the word, any letter case, is one to three syllables of pinyin (Jie, Mingyu, XIAOFENG).
bool is_pinyin_word(std::string_view word);
// True when the word, any letter case, is a Chinese surname in pinyin (Chen, CEN, Ouyang).
bool is_pinyin_surname(std::string_view word);

}  // namespace quorl::en
