// A deterministic generator of realistic Chinese text with (invented) personal data, for benchmarks
// and corpus-wide tests.
//
// The text is a stream of documents — contracts, court judgments, staff lists, meeting minutes, tab-
// and bar-separated tables, customer-service chats, medical records, vehicle papers, official notices,
// office mail, résumés and English letters — with names, telephone, identity, bank-card and passport
// numbers, addresses, organisations, credit codes, case and document numbers, amounts, dates and the
// like between ordinary sentences, about one value per 40 to 80 characters. Every number that carries
// a check digit (identity numbers, bank cards, unified social credit codes, vehicle identification
// numbers) has a valid one. The same seed gives the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorl::bench {

// About `target_bytes` of UTF-8 text (within a few per cent: the text ends at a line or sentence
// end); the same seed always gives the same text.
std::string generate_corpus(std::size_t target_bytes = 1 << 20, std::uint32_t seed = 20261214);

struct CorpusStats {
    std::size_t values = 0;  // sensitive values written into the text
    std::size_t chars = 0;   // length of the text in characters (code points)
};

// The same text written into `out`, with counts that tell how dense the values are.
CorpusStats generate_corpus(std::string& out, std::size_t target_bytes, std::uint32_t seed);

// About `target_bytes` of plain prose from the same generator: news items, work reports and policy
// excerpts only (no tables, lists or spaced-out lines), with the values such text carries.
std::string generate_prose(std::size_t target_bytes = 1 << 20, std::uint32_t seed = 20261214);

// The first `chars` characters (code points) of a corpus: a document or a paste of a given length.
// The cut may fall inside a value.
std::string generate_corpus_chars(std::size_t chars, std::uint32_t seed = 20261214);

// Texts that make backtracking searches slow: a unit repeated to a length, and the units that matter.
struct AdversarialRun {
    const char* name;
    const char* unit;  // repeated; "csv" stands for a CSV export (csv_export) instead
};
// Runs of digits, letters, dotted labels, "1-", "1 ", full-width digits, "张1", CSV lines, pasted-back
// placeholders and digits with a unit word.
const std::vector<AdversarialRun>& adversarial_runs();
// `unit` repeated until the text is at least `bytes` long; a "csv" unit gives csv_export(bytes).
std::string adversarial_text(const AdversarialRun& run, std::size_t bytes);
// A CSV export of about `bytes`: per line an id, a date, a mobile number, a bank card and an amount.
std::string csv_export(std::size_t bytes, std::uint32_t seed = 20261214);

// About `bytes` of rows of digit fields with random digits, as a spreadsheet export of transactions
// gives them: "2024-01-05,13812345678,6222020200112233445,110101199003071234,1234.56" (a date, a
// mobile number, a bank card, an identity number, an amount).
std::string digit_rows(std::size_t bytes, std::uint32_t seed = 20261214);

// About `bytes` of shipping-address rows, as a shop's order export gives them: "订单100001，收货人：王芳，
// 电话：13812345678，收货地址：广东省深圳市南山区科技园南路18号…" (most addresses with their province).
std::string address_rows(std::size_t bytes, std::uint32_t seed = 20261214);

// About `bytes` of person names separated by spaces, twenty to a line.
std::string spaced_names(std::size_t bytes, std::uint32_t seed = 20261214);

// `rows` rows of a roster, cells parted by tabs: a name, a mobile number, an identity number, an
// address and an employer.
std::string roster_rows(std::size_t rows, std::uint32_t seed = 20261214);

}  // namespace quorl::bench
