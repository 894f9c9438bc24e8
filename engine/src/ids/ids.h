// Labelled identifiers, VINs, property certificates, ages, ethnic groups and health information: the
// first detector of step 19 of the rule hub (ids::detect, declared in detect/detectors.h).
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"

namespace quorl::ids {

// True for a 17-char vehicle identification number: digits and capitals without I, O and Q, a valid
// ISO 3779 check digit in the 9th place, at least one letter and at least five digits.
bool vin_ok(std::string_view candidate);

// True for a Hong Kong identity card number (A123456(3), AB987654(1)): one or two capitals, six digits
// and a check digit that agrees with them; brackets and blanks around the check digit are ignored.
bool hk_card_ok(std::string_view candidate);

// Accounts, user names, members' and frequent flyers' cards, household and customer numbers and messenger
// ids after their label, each read to the end of its value, every item of a list after one label
// (labelled_values.cpp).
void labelled_values(const CharText& t, std::vector<Span>& out);

// Malaysian identity cards (900214-14-5523) in a Malaysian paper or after a word naming the card, and
// Malaysian companies' registry numbers (201801029471 (1290584-K)) (malaysia.cpp).
void malaysian_numbers(const CharText& t, std::vector<Span>& out);

// The structured name's parts and an address's street and postal code in the fields of a contact card
// (N:Nguyen;Thi Lan;;;, ADR:;;12 Hang Bac;Ha Noi;;100000;Vietnam) (vcards.cpp).
void vcard_fields(const CharText& t, std::vector<Span>& out);

// The sender's group card and number on the header lines of a messenger group's exported history
// (2026-03-08 21:14:05 班长-吕思远(1284470913)) (chat_exports.cpp).
void chat_export_headers(const CharText& t, std::vector<Span>& out);

// Logins, accounts and people's names in the settings of an environment file (DB_USERNAME=wu_admin,
// TEST_PATIENT_NAME=钱某某) (env_files.cpp).
void env_settings(const CharText& t, std::vector<Span>& out);

// The later items of a list after an identifier found by its label, each of the first one's shape and
// kind (电子客票号：781-2203316457 / 781-2203316458), from the spans `out` holds already (id_lists.cpp).
void items_listed_after_ids(const CharText& t, std::vector<Span>& out);

// Long numbers in the stems of files' names (p_35010219990512.jpg), the stem whole (file_names.cpp).
void numbers_in_file_names(const CharText& t, std::vector<Span>& out);

// A court's case number written in pinyin ((2018) Min 0206 Min Chu 3321), and a date with a year of two or
// three digits (民国95年3月17日, 95年3月17日) (romanised.cpp).
void romanised_case_numbers(const CharText& t, std::vector<Span>& out);
void short_year_dates(const CharText& t, std::vector<Span>& out);

// Passport numbers in the column of a blank-aligned table headed Passport or 护照 (passport_columns.cpp).
void passport_columns(const CharText& t, std::vector<Span>& out);

// References after their English labels (Trip ID, Booking Ref., Claim No., Serial No., L/C No.) and the
// numbers of shipping containers with the seal beside each (references.cpp).
void english_references(const CharText& t, std::vector<Span>& out);
void container_numbers(const CharText& t, std::vector<Span>& out);

namespace labeled {
// One kind of identifier written after its label: the labels joined with '|', the value pattern
// (alternatives allowed) and the kind pushed.
struct Row {
    std::string_view labels;
    std::string_view value;
    Kind kind;
};
extern const std::array<Row, 17> TABLE;
// Identity cards of Hong Kong, Macau and Taiwan after their labels, read like the rows of TABLE.
extern const Row REGIONAL_ID;
}  // namespace labeled

namespace ethnicity {
// The 56 ethnic groups of China, joined with '|'.
extern const std::string_view GROUPS;
}  // namespace ethnicity

namespace health {
// Endings that close a disease phrase ("糖尿病", "肺炎", "乙肝携带者"), joined with '|'; longer
// endings come before the one-char ones they contain.
extern const std::string_view ENDINGS;
}  // namespace health

}  // namespace quorl::ids
