// The user's own patterns and whitelist, and the one settings migration of the disabled kinds.
#include <algorithm>
#include <string>

#include "quorl/engine.h"

namespace quorl {
namespace {

constexpr std::string_view COMPILE_ERROR_PREFIX = "写法有误：";
constexpr std::string_view EMPTY_MATCH_MESSAGE = "这条规则能匹配空内容，请写得具体一些";
constexpr std::string_view TOO_BROAD_MESSAGE = "这条规则太宽泛，会把大段普通文字也替换掉";
// A pattern whose search gives up at the match limit would silently miss hits in long texts.
constexpr std::string_view TOO_COSTLY_MESSAGE = "这条规则的写法让匹配计算量过大，请写得简单一些";
// The breadth test: a pattern whose first match in this ordinary sentence is longer than 14 chars
// would mask whole stretches of ordinary text.
constexpr std::string_view BREADTH_SAMPLE = "这是一段普通的中文句子，包含 abc 和 123。";
constexpr std::size_t BREADTH_LIMIT = 14;
constexpr std::size_t TEST_RESULT_LIMIT = 50;

using utf8::trim;

// What the user reads when a pattern does not compile: what is wrong and how to write it, by the
// parser's (or PCRE2's) own message, matched by a piece of it. The parser's messages are the
// adapter's own texts; the pieces of PCRE2's are those of its error table. The first row whose piece
// the message holds is taken; a message none of them holds gets the general advice.
struct CompileHint {
    std::string_view piece;
    std::string_view advice;
};
constexpr CompileHint COMPILE_HINTS[] = {
    {"unclosed group", "左括号「(」没有配对的右括号「)」，请补上或删掉；要匹配括号本身请写成 \\("},
    {"missing closing parenthesis", "左括号「(」没有配对的右括号「)」，请补上或删掉；要匹配括号本身请写成 \\("},
    {"unopened group", "右括号「)」前面没有配对的左括号「(」；要匹配括号本身请写成 \\)"},
    {"unmatched closing parenthesis", "右括号「)」前面没有配对的左括号「(」；要匹配括号本身请写成 \\)"},
    {"unclosed character class", "方括号「[」没有配对的「]」；要匹配方括号本身请写成 \\["},
    {"missing terminating ] for character class", "方括号「[」没有配对的「]」；要匹配方括号本身请写成 \\["},
    {"invalid character class range", "方括号里的范围要从小写到大，比如 [0-9]、[a-z]"},
    {"range out of order", "方括号里的范围要从小写到大，比如 [0-9]、[a-z]"},
    {"invalid range boundary", "方括号里范围的两头都要是单个字符，比如 [a-f]"},
    {"character class operator missing", "方括号里的 && 或 -- 两边都要写上字符"},
    {"character class too complex", "方括号里的集合运算太多，请把它拆成几条简单的规则"},
    {"repetition count is too large", "花括号里的次数太大，请写小一些，比如 {2,20}"},
    {"number too big in {} quantifier", "花括号里的次数太大，请写小一些，比如 {2,20}"},
    {"unclosed counted repetition", "次数的花括号没写完，应写成 {6} 或 {2,6} 这样"},
    {"repetition quantifier expects a valid decimal",
     "花括号里应是次数，比如 {6} 或 {2,6}；要匹配花括号本身请写成 \\{"},
    {"invalid repetition count range", "花括号里的次数要从小写到大，比如 {2,6}"},
    {"repetition operator missing expression",
     "「*」「+」「?」或 {n} 前面缺少要重复的内容；要匹配这些符号本身请在前面加反斜杠，比如 \\+"},
    {"quantifier does not follow a repeatable item",
     "「*」「+」「?」或 {n} 前面缺少要重复的内容；要匹配这些符号本身请在前面加反斜杠，比如 \\+"},
    {"nested repetition", "「*」「+」「?」不能连着写两次，请删掉多余的"},
    {"look-around",
     "不支持前后查找 (?=…)、(?<=…) 这类写法：把前后的文字直接写进规则，再用括号圈出要替换的部分，比如 合同号[:：](\\S+)"},
    {"backreferences are not supported", "不支持 \\1 这样的反向引用，请直接写出要匹配的内容"},
    {"Unicode property not found", "\\p{…} 里的名称不认识，汉字请写 \\p{Han}"},
    {"unknown property", "\\p{…} 里的名称不认识，汉字请写 \\p{Han}"},
    {"unclosed Unicode class literal", "\\p{…} 的花括号没写完，汉字请写 \\p{Han}"},
    {"hexadecimal", "\\x{…} 里应是有效的十六进制字符编码，比如 \\x{4E00}"},
    {"capture group name", "命名分组应写成 (?P<名称>…)，名称只用字母、数字和下划线"},
    {"invalid capture group character", "命名分组应写成 (?P<名称>…)，名称只用字母、数字和下划线"},
    {"flag", "(?…) 里的选项不认识，可以用的有 i（不分大小写）、m、s、x"},
    {"Unicode-disabled mode", "(?…) 里的选项不认识，可以用的有 i（不分大小写）、m、s、x"},
    {"unrecognized escape sequence",
     "反斜杠后面的写法不认识。常用的有 \\d（数字）、\\s（空白）、\\w（字母或数字）；要匹配符号本身请在它前面加反斜杠"},
    {"incomplete escape sequence", "末尾的反斜杠「\\」后面少了字符；要匹配反斜杠本身请写成 \\\\"},
    {"exceeds size limit", "这条规则展开后太大（次数写得太多），请写得简单一些"},
    {"too large", "这条规则展开后太大（次数写得太多），请写得简单一些"},
    {"too deeply nested", "括号套得太深，请写得简单一些"},
};
constexpr std::string_view GENERAL_COMPILE_ADVICE =
    "请检查括号是否成对；要匹配 . * + ? ( ) [ ] { } | \\ 这些符号本身，请在前面加反斜杠";

std::string compile_advice(std::string_view library_message) {
    for (const CompileHint& hint : COMPILE_HINTS)
        if (library_message.find(hint.piece) != std::string_view::npos) return std::string(hint.advice);
    return std::string(GENERAL_COMPILE_ADVICE);
}

// The last line of a multi-line error text (a final line feed does not start an empty line; a CR
// before a line feed is dropped), trimmed.
std::string last_line(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (auto p = text.rfind('\n'); p != std::string_view::npos) text = text.substr(p + 1);
    return std::string(trim(text));
}

}  // namespace

std::expected<Regex, std::string> check_pattern(std::string_view pattern) {
    auto re = Regex::compile_user(pattern);
    if (!re)
        return std::unexpected(std::string(COMPILE_ERROR_PREFIX) + compile_advice(last_line(re.error().message())));
    if (re->find_at("", 0)) return std::unexpected(std::string(EMPTY_MATCH_MESSAGE));
    const auto hits_before = Regex::limit_hits();
    auto first = re->find_at(BREADTH_SAMPLE, 0);
    if (Regex::limit_hits() != hits_before) return std::unexpected(std::string(TOO_COSTLY_MESSAGE));
    if (auto m = first) {
        CharText sample(BREADTH_SAMPLE);
        if (sample.ch(m->end) - sample.ch(m->start) > BREADTH_LIMIT)
            return std::unexpected(std::string(TOO_BROAD_MESSAGE));
    }
    return std::move(*re);
}

std::expected<std::vector<std::string>, std::string> test_pattern(std::string_view pattern, std::string_view sample) {
    auto re = check_pattern(pattern);
    if (!re) return std::unexpected(re.error());
    std::vector<std::string> out;
    const auto hits_before = Regex::limit_hits();
    re->for_each_captures(sample, [&](const Captures& caps) {
        Match m = caps.get(1).value_or(caps.whole());
        out.emplace_back(sample.substr(m.start, m.end - m.start));
        return out.size() < TEST_RESULT_LIMIT;
    });
    // Trying the pattern on the user's sample shows whether it would give up on real texts.
    if (Regex::limit_hits() != hits_before) return std::unexpected(std::string(TOO_COSTLY_MESSAGE));
    return out;
}

CompiledRules compile_custom_rules(const std::vector<std::pair<std::string, Kind>>& rules) {
    CompiledRules out;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto& [pattern, kind] = rules[i];
        if (trim(pattern).empty()) continue;
        auto re = check_pattern(pattern);
        if (re) out.rules.push_back({std::move(*re), kind});
        else out.rejected.push_back({i, std::move(re.error())});
    }
    return out;
}

std::vector<RuleRejection> Engine::set_custom_rules(const std::vector<std::pair<std::string, Kind>>& rules) {
    CompiledRules compiled = compile_custom_rules(rules);
    custom_rules = std::move(compiled.rules);
    return std::move(compiled.rejected);
}

Result<void> Whitelist::set(const std::vector<std::string>& lines) {
    std::vector<std::string> words;
    for (const auto& line : lines) {
        auto w = trim(line);
        if (!w.empty()) words.emplace_back(w);
    }
    std::optional<AhoCorasick> matcher;
    if (!words.empty()) {
        auto ac = AhoCorasick::build(words);
        if (!ac) return std::unexpected(std::move(ac.error()));
        matcher = std::move(*ac);
    }
    words_ = std::move(words);
    matcher_ = std::move(matcher);
    return {};
}

std::vector<std::pair<std::size_t, std::size_t>> Whitelist::occurrences(const CharText& text) const {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    if (matcher_) {
        matcher_->for_each(text.text,
                           [&](const AhoCorasick::Hit& h) { found.emplace_back(text.ch(h.start), text.ch(h.end)); });
    }
    return found;
}

bool migrate_disabled(std::vector<Kind>& disabled, std::vector<Kind>& known) {
    if (std::ranges::find(known, Kind::Region) != known.end()) return false;
    known.push_back(Kind::Region);
    if (std::ranges::find(disabled, Kind::Region) == disabled.end()) disabled.push_back(Kind::Region);
    return true;
}

}  // namespace quorl
