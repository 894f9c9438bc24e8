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

using chars::trim;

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
    if (!re) return std::unexpected(std::string(COMPILE_ERROR_PREFIX) + last_line(re.error().message()));
    if (re->find_at("", 0)) return std::unexpected(std::string(EMPTY_MATCH_MESSAGE));
    const auto hits_before = Regex::limit_hits();
    auto first = re->find_at(BREADTH_SAMPLE, 0);
    if (Regex::limit_hits() != hits_before) return std::unexpected(std::string(TOO_COSTLY_MESSAGE));
    if (auto m = first) {
        CharText sample(BREADTH_SAMPLE);
        if (sample.ch(m->end) - sample.ch(m->start) > BREADTH_LIMIT) return std::unexpected(std::string(TOO_BROAD_MESSAGE));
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
        if (re)
            out.rules.push_back({std::move(*re), kind});
        else
            out.rejected.push_back({i, std::move(re.error())});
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
        matcher_->for_each(text.text, [&](const AhoCorasick::Hit& h) { found.emplace_back(text.ch(h.start), text.ch(h.end)); });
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
