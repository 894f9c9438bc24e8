// Money, dates and numbers: the last detector of step 19 of the rule hub (quantities::detect, declared
// in detect/detectors.h). This header exposes its pattern pieces, word lists and compiled patterns so that
// tests can check them one by one.
#pragma once

#include <array>
#include <string_view>

#include "quorl/regex.h"

namespace quorl::quantities {

// Pattern pieces, concatenated into the patterns below.
namespace pieces {
extern const std::string_view NUM;        // an Arabic number, optionally grouped by commas
extern const std::string_view CN_NUM;     // a run of Chinese numerals (plain and financial)
extern const std::string_view CUR;        // currency words, '|'-joined
extern const std::string_view JIAOFEN;    // optional 角 and 分 and a closing 整/正
extern const std::string_view MAGNITUDE;  // an optional 十/百/千/万/亿 multiplier
extern const std::string_view TIME;       // an optional time of day after a date
extern const std::string_view MONTHS;     // English month names and abbreviations
}  // namespace pieces

// Words that, close before a bare period such as "三天", make it a deadline.
extern const std::array<std::string_view, 14> DEADLINE_WORDS;
// Header words of a money column in a tab-separated table.
extern const std::array<std::string_view, 26> MONEY_HEADER_WORDS;

// The compiled patterns, each assembled from the pieces and compiled once on first use.
namespace money {
const Regex& PREFIXED();  // a currency sign or code, then the amount
const Regex& SUFFIXED();  // an amount (or range of amounts), then a currency word
const Regex& CHINESE();   // Chinese numerals, then a currency word
}  // namespace money
namespace dates {
const Regex& YMD();      // 2024年3月5日 with an optional time
const Regex& NUMERIC();  // 2024-03-05, 2024/3/5, 2024.3.5 with an optional time
const Regex& CN_DATE();  // 二〇二四年三月五日
const Regex& MD();       // 3月5日 with an optional time
const Regex& YM_DOT();   // 2024.03
const Regex& EN();       // 5 March 2024, March 5th, 2024
}  // namespace dates
namespace numbers {
const Regex& PERCENT();    // 12.5%, 3个百分点, 25bp
const Regex& CN_RATIO();   // 百分之三十
const Regex& BIG();        // 3000万, 2.5亿元, 120万人次
const Regex& MEASURE();    // 3.5平方米, 200吨
const Regex& COUNT();      // 15个, 120余家
const Regex& PERIOD();     // 30天, 三个月, 5个工作日内
const Regex& EN_PERIOD();  // 30 days, 6 working days
const Regex& GROUPED();    // 1,234,567.89
}  // namespace numbers

}  // namespace quorl::quantities
