// Names in Latin letters taken whole: the passes of the English-language detector that find a name by
// the cue before it (a form label, an e-mail header, a Chinese label, a column header, a signature
// dash) and read the name itself word by word, so that every part of it is taken (Ahmad Faizal bin
// Rashid, Nguyen Thi Lan, Maria de la Cruz, TSERING Dorje), and the pass that extends the names the
// other passes found over the words that still belong to them (Ms. Lim Siew → Ms. Lim Siew Ling).
//
// A name is a run of name words on one line, set apart by spaces: capitalised words (Müller, O'Brien,
// Anna-Lena, San-feng), family names in capitals (ZHANG, TSERING), initials (J.), and lower-case
// particles between them (van der, de la, bin, binti, a/l). The run ends before anything else, before
// a word that ends a name (a month, a job title, a form word) and before a word followed by a colon
// (the next label); a word that makes the words before it a company's, a street's or a place's name
// (Ltd, Hotel, Road, Tower) drops the run altogether.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"

namespace quorl::en {

// Lower-case words inside names: Dutch, German, French, Spanish, Italian and Portuguese particles,
// Arabic and Malay patronymic words (bin, binti, ibn) and Vietnamese middle names are capitalised
// and need none. a/l, a/p, s/o and d/o are read as one word.
extern const std::span<const std::string_view> NAME_PARTICLES;
// Capitalised words that end a name where they stand: months, weekdays, job titles, departments, form
// words, languages, greetings, acronyms of offices. Compared in capitalised form (JANUARY → January).
extern const std::span<const std::string_view> NAME_ENDING_WORDS;
// Words that make the name-like words before them a company's, an institution's, a street's or a
// place's name, and country names: the words before them are no person.
extern const std::span<const std::string_view> NOT_A_PERSON_WORDS;
// Column headers of tables that list people by their names in Latin letters, lower case.
extern const std::span<const std::string_view> NAME_COLUMN_HEADERS;
// Column headers that tell a table lists people (beside a column headed just "Name"), lower case.
extern const std::span<const std::string_view> PERSON_TABLE_HEADERS;

// Given names beyond the English list that name no English word (Cathy, Klaus, Søren, Minh, Jiwoo).
extern const std::span<const std::string_view> MORE_GIVEN_NAMES;
// Several hundred common given names of many origins beyond those two lists (Clara, Leila, Declan,
// Aurélie, Oksana, Kavya, Chinedu, Minji), none an English word, a place or a brand.
extern const std::span<const std::string_view> BROAD_GIVEN_NAMES;
// Given names that are English words too (May, Grace, Will, Rose): names only where a person stands.
extern const std::span<const std::string_view> WORD_GIVEN_NAMES;
// Family names of Korea and Japan in Latin letters (Park, Kim, Sato, Tanaka).
extern const std::span<const std::string_view> KOREAN_JAPANESE_SURNAMES;

// Family names of Hong Kong and Macau in their romanisations (Chan, Szeto, Leong), capitalised.
extern const std::span<const std::string_view> CANTONESE_SURNAMES;
// Places of Hong Kong and Macau that read like such a name (Lai Chi Kok), each word capitalised.
extern const std::span<const std::string_view> CANTONESE_PLACE_NAMES;

// True when the word, any letter case, is a given name of the English list or of MORE_GIVEN_NAMES, or,
// when `person_context` says a person stands there, of WORD_GIVEN_NAMES.
bool given_name(std::string_view word, bool person_context);

// Names after an English or Chinese cue (Passenger:, Signed:, Nama:, 英文名：, 乘客：, 住客：).
void names_after_cues(const CharText& t, std::vector<Span>& out);
// A name with its family name in capitals in brackets right after a Chinese name (林嘉禾（Kaho LAM）).
void names_in_brackets(const CharText& t, std::vector<Span>& out);
// A signature: a name alone on its line after a long dash (— Ferdinand Oyelowo).
void signatures(const CharText& t, std::vector<Span>& out);
// A name of two or three words alone on the line after a closing without its comma (Mit freundlichen
// Grüßen⏎Wenke Ohlhaver, Regards⏎ONG Siew Ling); signatures() runs it.
void names_after_closings(const CharText& t, std::vector<Span>& out);
// A Singapore or Malaysian Chinese name with its family name first in capitals and two or three given
// syllables after it (KOH Wee Liang, LEE Chong Wei Jun); signatures() runs it.
void capital_family_names_first(const CharText& t, std::vector<Span>& out);
// A known given name and a surname inside an English sentence (with your colleague Sophie Turner last week).
void names_in_sentences(const CharText& t, std::vector<Span>& out);
// The cells of a column headed Name, Passenger, Guest, English name, 英文名 … in tab, bar and comma tables.
void names_in_columns(const CharText& t, std::vector<Span>& out);
// A family name in capitals, a comma and the given names, as passports and folios write them
// (ÖZTÜRK, Ayşe Nur), and a family name and given names of a registration list (1. Hoffmann, Klaus).
void surname_comma_given(const CharText& t, std::vector<Span>& out);
// A Korean or Japanese name in Latin letters standing alone, family name first or last (Park Jiwoo, Yuki Sato).
void korean_japanese_names(const CharText& t, std::vector<Span>& out);
// A given name alone before a phone number on a contact line (Will 13900001111; May：13900002222), the
// given names that are English words included.
void names_before_phones(const CharText& t, std::vector<Span>& out);
// A name that fills a cell of a table or a list by itself, its first word a given name that is no English
// word (101  Léa Martin  France; ② Priya Raman Iyer; 2024301  Anil Kumar  软件工程).
void names_in_cells(const CharText& t, std::vector<Span>& out);
// A Malay or Indian name with a patronymic word (binti, bin, bt., a/l, d/o) standing anywhere.
void patronymic_names(const CharText& t, std::vector<Span>& out);
// A Hong Kong or Macau name standing alone: the family name in capitals and the given name's two
// syllables, capitalised, in capitals or joined by a hyphen (MAK Ka Yan, LEONG WENG SI, CHAN Tai-man).
void cantonese_names(const CharText& t, std::vector<Span>& out);
// A Vietnamese name standing alone: a family name, a middle name and the given names (Tran Van Minh).
void vietnamese_names(const CharText& t, std::vector<Span>& out);
// True when a word of the name at bytes [start, end) of s is a word that ends a name or a word of a
// company's, an institution's, a street's, a place's or a country's name (United Kingdom, Accounts
// Payable), or the capitalised word right after it is one of the latter (Marina Bay Sands Hotel).
bool names_no_person(std::string_view s, std::size_t start, std::size_t end);
// True when a word at bytes [start, end) of s is a word that ends a name: a month, a job title, a
// department, a form word, a greeting (Business Travel, Project Design).
bool has_name_ending_word(std::string_view s, std::size_t start, std::size_t end);
// Every Person span of out[first_person, end) that is followed on its line by more words of the same
// name is appended again over the whole name.
void extend_names(const CharText& t, std::vector<Span>& out, std::size_t first_person);

// The name read word by word from byte i of s, as the passes above read it: its end, its words and its
// words in capitals; no words when none starts there or the words name a company, a street or a place.
struct NameWords {
    std::size_t end = 0;
    int words = 0, capitals = 0;
};
NameWords name_words_at(std::string_view s, std::size_t i);
// True when the word, any letter case, is a family name of the pinyin, Korean, Japanese, Hong Kong or
// Vietnamese lists.
bool known_family_name(std::string_view w);

// True when the word in capitals at bytes [start, end) of s, after a known given name, is a family name
// (Jason WUMA, Rahul MEHTA): a pinyin surname, or four letters or more with a vowel that neither end a
// name nor name a company or a place (no acronym: Tom IT, Amy HTML, Ivy MANAGER) (latin_names_more.cpp).
bool capital_surname(std::string_view s, std::size_t start, std::size_t end);

// The end of a name at byte `end` of s with the second part of a given name joined by a hyphen (HAN
// JI-WOO, Chan Tai-man), one to eight letters; `end` when no such part follows (latin_names_more.cpp).
std::size_t past_hyphened_part(std::string_view s, std::size_t end);

// The passes of latin_names_more.cpp.
// A name after a cue written without its colon (Consignee Fatima Al-Rashid, Attn Tina Rao).
void names_after_bare_cues(const CharText& t, std::vector<Span>& out);
// The names listed after a found name, set apart by commas, "and", "&" or "+" (Dr. Jürgen Brennauer,
// Sabine Kettler; Oliver Grant + Emily Grant).
void names_listed_after_names(const CharText& t, std::vector<Span>& out, std::size_t first_person);
// A given name and a family name written into Chinese text without a blank (跟May Chan确认, Tina Rao说).
void names_in_chinese_text(const CharText& t, std::vector<Span>& out);

// The passes of latin_names_places.cpp.
// A name of two to four words before a Latin name found in a list, set apart by a comma, "and" or "&"
// (Nguyen Thi Lan and Ahmad Faizal bin Rashid), led by a given name or holding a known family name.
void names_listed_before_names(const CharText& t, std::vector<Span>& out, std::size_t first_person);
// A Latin name of one to three words a blank or two before a Chinese name found on its line (Tina Rao 饶婷).
void names_beside_chinese_names(const CharText& t, std::vector<Span>& out);
// A known given name and a surname opening a line or a sentence, a lower-case word after them (Clara
// Weiss will attend).
void names_opening_sentences(const CharText& t, std::vector<Span>& out);
// The speaker of a chat line in Latin letters, after the line's time stamp and before a colon, or alone
// before the time stamp ([10:02] Tsegaye: …; Tsegaye Bekele 10:05).
void chat_speakers(const CharText& t, std::vector<Span>& out);
// Each one-word item of the From, To and Cc lines of a mail's header that names no department, group or
// place (Cc: Tsegaye; Dolkar).
void mail_header_names(const CharText& t, std::vector<Span>& out);
// The cells under a column headed Name, Passenger, Guest … of a table whose columns are lined up with
// blanks (TSERING Dorje     02.05.1992     EJ5410879).
void names_in_aligned_columns(const CharText& t, std::vector<Span>& out);

// The passes of latin_names_keyed.cpp.
// A name as the value of a name's key in JSON, YAML and key=value lines ("name":"Olusegun Adeyemi",
// name_en: Halidan Wusiman), in a text about people.
void names_under_keys(const CharText& t, std::vector<Span>& out);
// The name a mail address carries before it (Oyelaran Babatunde <tunde@example.dev>), two to four words.
void names_before_addresses(const CharText& t, std::vector<Span>& out);

// Appends a Person span for the name at bytes [bs, be), unless a person span of `out` is the same
// (covered: or covers it already).
void push_latin_name(const CharText& t, std::vector<Span>& out, std::size_t bs, std::size_t be, bool covered);

}  // namespace quorl::en
