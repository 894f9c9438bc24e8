// Names that the shape of a line gives away rather than a label before them: the speakers of a chat log
// ([2024-10-08 09:02] 葛振华：…, 大姑-汤淑芬 19:03), the people a message mentions (@蒯勇), the person at
// the head of a numbered item of minutes (1. 钭立群完成了…), every name of a list after a person
// label (询问人：岳鹏、毋晓光; 到会委员：聂春生（主任）、晁丽、戚建峰), a name beside its Latin name, the
// private buyer of an invoice and the name that signs an opinion.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "detect/detectors.h"
#include "detect/span_helpers.h"
#include "grid_names.h"
#include "passes.h"
#include "persons_lists.h"
#include "persons_shared.h"

namespace quorl::rules {
namespace {

std::string alternation(std::string_view a) { return "(?:" + std::string(a) + ")"; }

bool given_char(char32_t c) { return persons::is_given_char(c); }

// The compound surnames of the label tables and the single surnames that are common words, decoded once.
struct Surnames {
    std::vector<std::u32string> compound;
    std::u32string wordlike;
};

const Surnames& surnames() {
    static const Surnames out = [] {
        Surnames v;
        for (std::string_view list : {persons::SURNAMES, persons::RARE_COMPOUND_SURNAMES})
            for (std::string_view entry : split_bars(list))
                if (const auto cs = utf8::decode(entry); cs.size() == 2) v.compound.emplace_back(cs.begin(), cs.end());
        for (std::string_view entry : split_bars(persons::WORDLIKE_SURNAMES))
            if (const auto cs = utf8::decode(entry); cs.size() == 1) v.wordlike.push_back(cs[0]);
        return v;
    }();
    return out;
}

// The length of the surname of the label tables (no word-like one) that starts `s`, or 0.
std::size_t label_surname_at(std::u32string_view s) {
    if (std::ranges::any_of(surnames().compound, [&](const std::u32string& c) { return s.starts_with(c); })) return 2;
    if (!s.empty() && is_any_surname(s[0]) && !in_set(s[0], surnames().wordlike)) return 1;
    return 0;
}

// The length of any surname of the tables, word-like ones included, that starts `s`, or 0.
std::size_t any_surname_at(std::u32string_view s) {
    for (std::string_view list :
         {persons::SURNAMES, persons::RARE_COMPOUND_SURNAMES, persons::WORDLIKE_COMPOUND_SURNAMES})
        for (std::string_view entry : split_bars(list))
            if (const auto cs = utf8::decode(entry); cs.size() == 2 && s.size() >= 2 && s[0] == cs[0] && s[1] == cs[1])
                return 2;
    return !s.empty() && is_any_surname(s[0]) ? 1 : 0;
}

// Whether `s` (a whole word) is a Chinese name of the label tables: a surname and one or two given
// chars, no common word at its start.
bool whole_name(std::u32string_view s) {
    const std::size_t k = label_surname_at(s);
    if (k == 0 || s.size() < k + 1 || s.size() > k + 2) return false;
    if (!std::all_of(s.begin() + static_cast<std::ptrdiff_t>(k), s.end(), given_char)) return false;
    return !starts_with_name_stop_word(s.data(), s.data() + s.size());
}

// The titles a form of address puts after a surname (周老师, 葛总): the surname is enough to name the
// person in a chat.
constexpr std::u32string_view ADDRESS_TITLES[] = {U"老师", U"总",   U"经理", U"主任", U"师傅", U"医生",
                                                  U"律师", U"先生", U"女士", U"小姐", U"姐",   U"哥"};

bool form_of_address(std::u32string_view s) {
    if (s.empty() || !is_any_surname(s[0]) || in_set(s[0], AMBIGUOUS_SURNAMES)) return false;
    const std::u32string_view title = s.substr(1);
    return std::ranges::find(ADDRESS_TITLES, title) != std::end(ADDRESS_TITLES);
}

// Each first capture of `r` in the text that is a whole name of the surname tables is a person.
void push_whole_names(const CharText& t, const Regex& r, Spans& out) {
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t s = t.ch(g.start), e = t.ch(g.end);
        if (whole_name(std::u32string_view(t.chars.data() + s, e - s))) push_person(t, out, s, e);
    });
}

// The kinsmen a parent's or grandparent's display name puts after the child's name (子墨妈妈, 阿依努尔的爸爸).
constexpr std::u32string_view KIN_AFTER_NAME[] = {U"的妈妈", U"的爸爸", U"的奶奶", U"的爷爷", U"妈妈",
                                                  U"爸爸",   U"奶奶",   U"爷爷",   U"外婆",   U"外公",
                                                  U"姥姥",   U"姥爷",   U"家长",   U"妈",     U"爸"};

// The length of the kinsman word that ends `name`, or 0.
std::size_t kin_suffix(std::u32string_view name) {
    for (std::u32string_view k : KIN_AFTER_NAME)
        if (name.size() > k.size() && name.ends_with(k)) return k.size();
    return 0;
}

// The person a chat's display name names, as a range of the text: the name after a role and a dash
// (大姑-汤淑芬, 项目经理-龚磊), the name in brackets (石头爸爸（宫俊杰）) or before a note in them (张某（9栋）),
// or the display name itself
// (贝思雨, 邵老师); nothing for a nickname.
void push_display_name(const CharText& t, Spans& out, std::size_t s, std::size_t e) {
    const std::u32string_view name(t.chars.data() + s, e - s);
    auto push_if_name = [&](std::size_t a, std::size_t b) {
        const std::u32string_view part(t.chars.data() + a, b - a);
        // A display name of three chars may start with a surname that is also a word (门建国, 展鹏飞).
        const bool wordlike_name = part.size() == 3 && in_set(part[0], surnames().wordlike) &&
                                   std::all_of(part.begin() + 1, part.end(), given_char) &&
                                   !starts_with_name_stop_word(part.data(), part.data() + part.size());
        // A minority or foreign name written in Chinese chars (格桑卓玛, 古丽娜尔).
        const bool transliterated = part.size() >= 3 && reads_as_transliterated_name(part);
        // A parent named by the child (笪某某妈妈, 阿依古丽的爸爸): the child's name.
        if (const std::size_t k = kin_suffix(part); k > 0) {
            const std::u32string_view child = part.substr(0, part.size() - k);
            if (whole_name(child) || (child.size() >= 3 && reads_as_transliterated_name(child))) {
                out.push_back({a, b - k, Kind::Person, Source::Rule});
                return true;
            }
        }
        if (whole_name(part) || form_of_address(part) || wordlike_name || transliterated) {
            out.push_back({a, b, Kind::Person, Source::Rule});
            return true;
        }
        return false;
    };
    const std::size_t open = name.find_first_of(U"（(");
    if (open != std::u32string_view::npos) {
        const std::size_t close = name.find_first_of(U"）)", open);
        if (close != std::u32string_view::npos && close > open + 1 && push_if_name(s + open + 1, s + close)) return;
        // A note in the brackets (张某（9栋）): the name before it.
        if (open >= 2) push_if_name(s, s + open);
        return;
    }
    const std::size_t dash = name.find_last_of(U"-－—_");
    if (dash != std::u32string_view::npos) {
        if (!push_if_name(s + dash + 1, e)) push_if_name(s, s + dash);
        return;
    }
    push_if_name(s, e);
}

// A display name: up to 20 chars without blanks, colons or brackets of a time stamp.
constexpr std::string_view DISPLAY_NAME = "([^\\s：:\\[\\]【】@]{2,20}?)";
// A time stamp: a date and a time, or a time alone.
constexpr std::string_view STAMP = "(?:\\d{4}[-/.年]\\d{1,2}[-/.月]\\d{1,2}日?[ T]+)?\\d{1,2}:\\d{2}(?::\\d{2})?";

void chat_speakers(const CharText& t, Spans& out) {
    static LazyRegex stamped_slot, trailing_slot, alone_slot;
    // [2024-10-08 09:02] 葛振华：…   or   09:02 葛振华：…   or, with the sender's flat or group before
    // the name, [2024-10-08 09:02] 12栋-1501 葛振华：…
    const auto& stamped = re_with(stamped_slot, [] {
        return "(?m)^[ \\t]*[\\[【]?" + std::string(STAMP) + "[\\]】]?[ \\t]*(?:[^\\s：:\\[\\]【】@]{1,12}[ \\t]+)?" +
               std::string(DISPLAY_NAME) + "[：:]";
    });
    // 大姑-汤淑芬 19:03   or   项目经理-龚磊 2024/06/03 08:31 (the message follows on the next lines)
    const auto& trailing = re_with(trailing_slot, [] {
        return "(?m)^[ \\t]*" + std::string(DISPLAY_NAME) + "[ \\t]+" + std::string(STAMP) + "[ \\t]*$";
    });
    // 班主任-邵老师：   alone on its line, the message on the next ones
    const auto& alone =
        re_with(alone_slot, [] { return "(?m)^[ \\t]*" + std::string(DISPLAY_NAME) + "[：:][ \\t]*$"; });
    for (const Regex* r : {&stamped, &trailing, &alone}) {
        r->for_each_captures(t.text, [&](const Captures& caps) {
            auto g = *caps.get(1);
            push_display_name(t, out, t.ch(g.start), t.ch(g.end));
        });
    }
}

// The speakers of a chat log copied without its time stamps (蔺志强：收到, 物业小管家：已登记): lines that
// start with a display name, a colon and the message. A form has lines of that shape too (姓名：…,
// 包装：纸箱), so the lines are read as a chat only where two display names or more that read as names
// speak on two lines each; then every speaker whose display name reads as a name is a person, one who
// speaks once included.
bool speaker_reads_as_name(std::u32string_view name) {
    return whole_name(name) || form_of_address(name) || (name.size() >= 3 && reads_as_transliterated_name(name));
}

void unstamped_chat_speakers(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re_with(slot, [] { return "(?m)^[ \\t]*" + std::string(DISPLAY_NAME) + "[：:][ \\t]*[^\\s]"; });
    std::vector<std::pair<std::size_t, std::size_t>> speakers;
    std::map<std::u32string, int> lines_of;
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t s = t.ch(g.start), e = t.ch(g.end);
        speakers.emplace_back(s, e);
        ++lines_of[std::u32string(t.chars.data() + s, e - s)];
    });
    const auto named_and_repeated = std::ranges::count_if(
        lines_of, [](const auto& entry) { return entry.second >= 2 && speaker_reads_as_name(entry.first); });
    // A speaker named as a child's parent (某某妈妈：) is a chat's speaker by that alone, wherever the line
    // stands; two of them make the lines a chat's.
    auto parent = [&](std::size_t s, std::size_t e) {
        std::u32string_view name(t.chars.data() + s, e - s);
        // A nickname with the parent's part in brackets (Grace（某某妈）).
        if (const std::size_t open = name.find_first_of(U"（(");
            open != std::u32string_view::npos && (name.back() == U'）' || name.back() == U')'))
            name = name.substr(open + 1, name.size() - open - 2);
        const std::size_t k = kin_suffix(name);
        return k > 0 && k < name.size() && whole_name(name.substr(0, name.size() - k));
    };
    const auto parents = std::ranges::count_if(speakers, [&](const auto& se) { return parent(se.first, se.second); });
    const bool chat = named_and_repeated >= 2 || parents >= 2;
    for (auto [s, e] : speakers)
        if (chat || parent(s, e)) push_display_name(t, out, s, e);
}

// The speakers of a chat by a nickname (山城小面：在吗？, [22:31] 不吃香菜的猫：到了): where two speakers or
// more speak on two lines each and take turns, each speaker who speaks twice is a person's handle, whatever
// the handle says, unless it is the writer's own word, a part or a label (我：, 司机：, 客服：, 备注：). A
// form's repeated fields take no turns with words (包装：纸箱 twice, then 备注：…) and say no sentences.
bool chat_part_word(std::u32string_view name) {
    static constexpr std::u32string_view PARTS[] = {
        U"我",   U"我们", U"你",   U"对方", U"系统", U"系统消息", U"客服", U"管理员", U"群主", U"机器人", U"助手",
        U"问",   U"答",   U"买家", U"卖家", U"商家", U"店家",     U"乘客", U"司机",   U"骑手", U"用户",   U"顾客",
        U"医生", U"患者", U"老师", U"家长", U"嘉宾", U"旁白",     U"主持", U"记者",   U"甲",   U"乙",     U"本人"};
    if (std::ranges::find(PARTS, name) != std::end(PARTS)) return true;
    // A part ends like one (坐席, 来电人, 工作人员); a field's label like one (名称, 地址, 下次会议时间).
    if (in_set(name.back(), U"员席人方者家主长师生") ||
        in_set(name.back(), U"称名号址期间码型额数量况注式类别因由话箱点位题史查"))
        return true;
    return is_person_word(name) || is_job_word(name) || is_grid_label_word(name);
}

void nickname_speakers(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re_with(slot, [] {
        // The writer's own turns (我：) count among the turns: a display name of one char here.
        return "(?m)^[ \\t]*(?:[\\[【]?" + std::string(STAMP) + "[\\]】]?[ \\t]*)?([^\\s：:\\[\\]【】@]{1,20}?)" +
               "[：:][ \\t]*([^\\n]*)";
    });
    struct Turn {
        std::size_t s, e, line;
        std::u32string name;
        bool sentence;
    };
    std::vector<Turn> turns;
    std::size_t line = 0, counted = 0;  // the line of char `counted`
    r.for_each_captures(t.text, [&](const Captures& caps) {
        const std::size_t s = t.ch(caps.get(1)->start), e = t.ch(caps.get(1)->end);
        const std::size_t ms = t.ch(caps.get(2)->start), me = t.ch(caps.get(2)->end);
        line += static_cast<std::size_t>(std::count(t.chars.begin() + static_cast<std::ptrdiff_t>(counted),
                                                    t.chars.begin() + static_cast<std::ptrdiff_t>(s), U'\n'));
        counted = s;
        const std::u32string_view said(t.chars.data() + ms, me - ms);
        const bool sentence = said.size() >= 8 || said.find_first_of(U"，。？！?!…~、") != std::u32string_view::npos;
        turns.push_back({s, e, line, std::u32string(t.chars.data() + s, e - s), sentence});
    });
    // A chat is a run of turns with at most one other line between two of them (a blank line, a message
    // that wraps); each run is read on its own.
    for (std::size_t a = 0; a < turns.size();) {
        std::size_t b = a + 1;
        while (b < turns.size() && turns[b].line - turns[b - 1].line <= 2) ++b;
        std::map<std::u32string, int> lines_of;
        std::size_t switches = 0, sentences = 0, returns = 0;
        for (std::size_t k = a; k < b; ++k) {
            ++lines_of[turns[k].name];
            sentences += turns[k].sentence;
            if (k > a && turns[k].name != turns[k - 1].name) ++switches;
            // A speaker speaks again at once or after one other: a form's records go through all their
            // fields before a field comes again (主诉, 现病史 … 诊断, 处理, then 主诉 of the next record).
            if (k >= a + 2 && (turns[k].name == turns[k - 1].name || turns[k].name == turns[k - 2].name)) ++returns;
        }
        const auto speakers = std::ranges::count_if(lines_of, [](const auto& entry) { return entry.second >= 2; });
        const std::size_t n = b - a;
        const bool chat = n >= 4 && speakers >= 2 && switches >= 3 && 2 * sentences >= n && 2 * lines_of.size() <= n &&
                          3 * returns >= 2 * (n - 2);
        for (std::size_t k = a; chat && k < b; ++k) {
            const Turn& turn = turns[k];
            const std::u32string_view name = turn.name;
            if (lines_of[turn.name] < 2 || name.size() < 2 || name.size() > 12 || chat_part_word(name)) continue;
            // A handle holds a Chinese char and no mark of a key or a header ("lead_id", From, Re: …).
            if (!std::ranges::any_of(name, chars::is_cjk) ||
                std::ranges::any_of(name, [](char32_t c) { return in_set(c, U"\"'_<>=/\\{}()（）"); }))
                continue;
            // A display name that holds a name is given by that name (大姑-汤淑芬); the others whole.
            const std::size_t before = out.size();
            push_display_name(t, out, turn.s, turn.e);
            if (out.size() == before && !std::ranges::any_of(name, chars::is_ascii_digit))
                out.push_back({turn.s, turn.e, Kind::Person, Source::Rule});
        }
        a = b;
    }
}

// @蒯勇, @项目经理-龚磊: the display name runs to a blank or a punctuation mark.
void mentions(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(slot, "[@＠]([^\\s@＠，,。：:；;！!？?、]{2,20})");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        push_display_name(t, out, t.ch(g.start), t.ch(g.end));
    });
}

// What follows the person who heads a numbered item of minutes or a list: a verb of what was done or
// said, a conjunction, a kinsman or a punctuation mark (1. 钭立群完成了…, 2. 晁丽提出, 3. 赵梓萱家长).
constexpr std::u32string_view ITEM_FOLLOWERS[] = {
    U"完成", U"负责", U"反馈", U"通报", U"提出", U"汇报", U"表示", U"建议", U"介绍", U"发言", U"说明", U"提议", U"指出",
    U"强调", U"要求", U"牵头", U"组织", U"整理", U"跟进", U"确认", U"联系", U"协调", U"对接", U"补充", U"同意", U"认为",
    U"报告", U"承担", U"参加", U"出席", U"主持", U"回复", U"答复", U"已", U"于", U"与", U"和", U"将", U"对", U"就",
    U"家长", U"妈妈", U"爸爸", U"同学", U"：", U":", U"、", U"，", U",", U"（", U"(",
    // what befell the person or what the person asked for (2. 尚某遗失…, 3. 某某申请…)
    U"遗失", U"丢失", U"拾到", U"捡到", U"申请", U"报名", U"请假", U"缺席", U"迟到", U"因"};

// Whether a count of people starts at `at` (1位, 2人, 3名 +家属): digits and a measure word for persons.
bool people_count_at(std::u32string_view rest, std::size_t at) {
    std::size_t k = at;
    while (k < rest.size() && chars::is_ascii_digit(rest[k])) ++k;
    return k > at && k < rest.size() && in_set(rest[k], U"位人名口");
}

void numbered_items(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(slot,
                       "(?m)^[ \\t\\u{3000}]*(?:\\d{1,2}[.．、)）]|[（(][一二三四五六七八九十\\d]{1,2}[）)]|"
                       "[一二三四五六七八九十]{1,2}、)[ \\t\\u{3000}]*(\\p{Han}{2,4})");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t s = t.ch(g.start);
        const std::u32string_view rest(t.chars.data() + s, t.size() - s);
        std::size_t k = label_surname_at(rest);
        // A surname that is also a common word only before a kinsman (5. 区晓彤家长).
        if (k == 0 && !rest.empty() && in_set(rest[0], surnames().wordlike)) {
            for (std::size_t n = 2; n <= 3 && n < rest.size(); ++n)
                for (std::u32string_view kin : {U"家长", U"妈妈", U"爸爸"})
                    if (rest.substr(n).starts_with(kin) &&
                        std::all_of(rest.begin() + 1, rest.begin() + n, given_char) &&
                        !starts_with_name_stop_word(rest.data(), rest.data() + n)) {
                        push_person(t, out, s, s + n);
                        return;
                    }
            return;
        }
        // A name that is the item's whole text (2. 关毅, 6. 单于卓), or a full name as its first word before
        // a blank and no quantity but a count of people (1. 冉晓彤 +家属, 4. 鹿某 1位; not 1. 空调 9台): any
        // surname, a word-like one included, that is no common word char, with one or two given chars.
        const std::size_t run = static_cast<std::size_t>(
            std::find_if(rest.begin(), rest.end(), [](char32_t c) { return !chars::is_cjk(c); }) - rest.begin());
        const bool whole_item = run == rest.size() || in_set(rest[run], U"\n\r");
        bool first_word = false, counted = false;
        if (!whole_item && in_set(rest[run], U" \t\u3000+＋")) {
            std::size_t next = run;
            while (next < rest.size() && in_set(rest[next], U" \t\u3000+＋")) ++next;
            counted = people_count_at(rest, next);
            first_word = next < rest.size() && rest[next] != U'\n' && (!chars::is_ascii_digit(rest[next]) || counted);
        }
        if (whole_item || first_word) {
            const std::size_t any = any_surname_at(rest);
            if (any > 0 && run >= any + 1 && run <= any + 2 && (whole_item || counted || run == any + 2) &&
                (any == 2 || !in_set(rest[0], AMBIGUOUS_SURNAMES)) &&
                std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(any),
                            rest.begin() + static_cast<std::ptrdiff_t>(run), given_char) &&
                !starts_with_name_stop_word(rest.data(), rest.data() + run)) {
                push_person(t, out, s, s + run);
                return;
            }
        }
        if (k == 0) return;
        // The longest name that a follower comes right after.
        for (std::size_t n = std::min(k + 2, rest.size()); n >= k + 1; --n) {
            const std::u32string_view after = rest.substr(n);
            if (std::ranges::none_of(ITEM_FOLLOWERS, [&](std::u32string_view f) { return after.starts_with(f); }))
                continue;
            if (whole_name(rest.substr(0, n))) push_person(t, out, s, s + n);
            return;
        }
    });
}

// Every name of a list after a person label and a colon, or a TAB or the blanks of a form's alignment
// before names parted by 、 (权利人　　　司马青云、诸葛文慧): names with a separator (a blank, 、, a comma or
// a bracket) or the list's edge on each side. After a label of the name passes the first name is theirs
// (询问人：岳鹏、毋晓光 gives 毋晓光 here); after a word for a group of people all are taken (到会委员：
// 聂春生（主任）、晁丽).
void labelled_name_lists(const CharText& t, Spans& out) {
    static LazyRegex list_slot, name_slot;
    const auto& list_re = re_with(list_slot, [] {
        return "(?:(到会委员|到会人员|参会委员|出席委员|与会委员|出席人员|列席人员|参会人员|参会人|参会|与会人员|"
               "参加人员|出席|列席|缺席人员|缺席|请假人员|请假|委员|组员|成员|签到|"
               // a role or an honour that names a group of people (入党积极分子：, 发展对象：, 先进个人：)
               "\\p{Han}{0,6}?(?:积极分子|对象|同志|骨干|标兵|个人|选手|学员|干部|名单))|" +
               std::string(persons::LABELS) + "|" + std::string(persons::FIELD_LABELS) + "|" +
               std::string(persons::COURT_ROLES) +
               // any word of a part ending in 人 or 员 (送达人, 收件员)
               "|\\p{Han}{2,5}[人员]"
               ")(?:[（(]?(签章|签字|签名)[）)]?)?(?:[ \\t\\u{3000}]*[:：]|(\\t|[ \\u{3000}]{2,}))([^\\n]+)";
    });
    const auto& name_re = re_with(name_slot, [] {
        return "(?:^|[ \\t\\u{3000}、，,）)])(" + alternation(persons::label_surnames()) +
               "\\p{Han}{1,2})(?:[（(]|[ \\t\\u{3000}、，,]|$)";
    });
    list_re.for_each_captures(t.text, [&](const Captures& caps) {
        // After a label's signature word every name is a signer's (申请人签章：司空某  龚某).
        const bool group_word = caps.get(1).has_value() || caps.get(2).has_value();
        auto g = *caps.get(4);
        const std::string_view list = t.text.substr(g.start, g.end - g.start);
        // Without a colon the label may head a table's column (骑手	手机	片区): only a list of names
        // parted by 、 follows it.
        if (caps.get(3) && list.find("、") == std::string_view::npos) return;
        // The names padded with blanks to line up (丁  伟　蔡 嘉欣　司马 云, 汪  洁、卓 思 远): each whole, blanks
        // inside; the surname or the given name alone is no name of the list.
        const std::size_t list_from = t.ch(g.start);
        std::vector<std::pair<std::size_t, std::size_t>> padded;
        for (const grid::Piece& p :
             grid::padded_names_of_list(std::u32string_view(t.chars.data() + list_from, t.ch(g.end) - list_from))) {
            padded.emplace_back(list_from + p.start, list_from + p.start + p.size);
            out.push_back({padded.back().first, padded.back().second, Kind::Person, Source::Rule});
        }
        Captures hit;
        std::size_t from = 0, last_end = 0;
        bool first = true, after_name = false;
        while (from <= list.size() && name_re.captures_at(list, from, hit)) {
            auto name = *hit.get(1);
            const std::size_t s = t.ch(g.start + name.start), e = t.ch(g.start + name.end);
            if (std::ranges::any_of(padded, [&](const auto& r) { return s < r.second && r.first < e; })) {
                first = false;
                from = name.end;
                continue;
            }
            const bool leads = first && utf8::trim(list.substr(0, name.start)).empty();
            // Two chars led by a surname that is also a common word are mostly that word (后天, 全部), unless
            // the item right before it, parted by 、 alone, is a name (禹某某、解放).
            const bool next_in_list = after_name && s == last_end + 1 && t.chars[last_end] == U'、';
            const bool word = e - s == 2 && in_set(t.chars[s], AMBIGUOUS_SURNAMES) && !next_in_list;
            const bool is_name = whole_name(std::u32string_view(t.chars.data() + s, e - s));
            if ((group_word || !leads) && !word && is_name) push_person(t, out, s, e);
            after_name = is_name && !word;
            last_end = e;
            first = false;
            from = name.end;  // the separator after one name is the one before the next (张三、李四)
        }
        // After a word for a group of people, the items written in transliteration, which have no
        // surname of the tables (组员：阿拉坦仓、斯琴图雅): each item between two separators, whole.
        if (!group_word) return;
        const std::size_t a0 = t.ch(g.start), b0 = t.ch(g.end);
        for (std::size_t a = a0; a < b0;) {
            std::size_t b = a;
            while (b < b0 && !in_set(t.chars[b], U"、，,；; \t\u3000（(")) ++b;
            const std::u32string_view item(t.chars.data() + a, b - a);
            if (item.size() >= 2 && reads_as_transliterated_name(item))
                out.push_back({a, b, Kind::Person, Source::Rule});
            a = b + 1;
            // A note in brackets after an item (聂春生（主任）) is skipped.
            if (b < b0 && in_set(t.chars[b], U"（(")) {
                while (a < b0 && !in_set(t.chars[a - 1], U"）)")) ++a;
            }
        }
    });
}

// The Chinese names among the addressees of an e-mail (To: Linda Osei; 邢某某, Cc: 郑某, Peter Li): every
// item of the line parted by ; or , that is a whole name.
void mail_addressees(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(slot, "(?m)^[ \\t]*(?:To|TO|Cc|CC|Bcc|BCC|From|收件人|抄送)[ \\t]*[:：]([^\\n]+)");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        std::size_t a = t.ch(g.start);
        const std::size_t end = t.ch(g.end);
        while (a < end) {
            std::size_t b = a;
            while (b < end && !in_set(t.chars[b], U";；,，、")) ++b;
            std::u32string_view item = trim_white(std::u32string_view(t.chars.data() + a, b - a));
            // The sender's or addressee's address after the name (From: 温可馨 <kexin@…>).
            if (const std::size_t open = item.find(U'<'); open != std::u32string_view::npos && item.back() == U'>')
                item = trim_white(item.substr(0, open));
            if (!item.empty() && whole_name(item)) {
                const std::size_t s = static_cast<std::size_t>(item.data() - t.chars.data());
                push_person(t, out, s, s + item.size());
            }
            a = b + 1;
        }
    });
}

// The name that signs a letter: a line that is a whole name alone, after a closing (祝好！, 此致 敬礼,
// Best regards,) with at most blank lines between (祝好！⏎⏎蓝天鸿⏎人力资源部 | 招聘专员).
void signatures(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(
        slot,
        "(?m)^[ \\t\\u{3000}]*(?:祝好|顺祝商祺|顺颂商祺|祝商祺|此致(?:[ \\t\\u{3000}]*\\n?[ \\t\\u{3000}]*敬礼)?|敬礼|谢谢|敬上|"
        "(?:Best |Kind |Warm )?[Rr]egards|Thanks|Best)[！!。,，]?[ \\t\\u{3000}]*\\n(?:[ \\t\\u{3000}]*\\n){0,2}"
        "[ \\t\\u{3000}]*(\\p{Han}{2,4})[ \\t\\u{3000}]*$");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t s = t.ch(g.start), e = t.ch(g.end);
        const std::u32string_view name(t.chars.data() + s, e - s);
        if (whole_name(name)) push_person(t, out, s, e);
    });
}

// The name a letter or a notice is addressed to, alone on its line with a title and a colon or a comma
// (宓心怡同学：, 尊敬的冼志明先生：, 亲爱的笪文远同学，).
void salutations(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re_with(slot, [] {
        return "(?m)^[ \\t\\u{3000}]*(?:尊敬的|亲爱的)?(" + alternation(persons::label_surnames()) +
               "\\p{Han}{1,2}?)(?:同学|老师|先生|女士|小姐|同志|经理|主任)[：:，,][ \\t\\u{3000}]*$";
    });
    push_whole_names(t, r, out);
}

// A name before its post or kinship in brackets, where a list or a line starts (汲明远（前主管）, 、聂春生
// （主任）, 紧急联系人 冉秀英（母亲）): the bracket says what the person is to the writer. A register's
// columns write the kinship in one char (刘某某（妻）, 郑某某（父）) and a roll a person's ethnicity there
// (雷某某（畲族）); the name before the bracket must be whole all the same.
void names_before_their_roles(const CharText& t, Spans& out) {
    // The bracket is searched for (it is rare), then the name before it is read back.
    static LazyRegex slot;
    const auto& r = re_with(slot, [] {
        return "[（(](?:前|原|现任|现)?(?:" + std::string(persons::TITLES_BEFORE_NAME) + "|" +
               std::string(persons::KIN) + "|" + std::string(persons::ROLES) +
               "|班主任|负责人|联系人|同事|朋友|室友|同学|[妻夫父母子女儿兄弟姐妹孙侄媳婿]|\\p{Han}{1,3}族)[）)]";
    });
    r.for_each(t.text, [&](const Match& m) {
        const std::size_t p = t.ch(m.start);
        for (std::size_t n = 4; n >= 2; --n) {
            if (n > p) continue;
            const std::size_t s = p - n;
            if (s > 0 && !chars::is_white_space(t.chars[s - 1]) && !in_set(t.chars[s - 1], U"、，,；;：:")) continue;
            if (whole_name(std::u32string_view(t.chars.data() + s, n))) {
                push_person(t, out, s, p);
                return;
            }
        }
    });
}

// A Chinese name in brackets after the same name in Latin letters, two or three capitalised words (ZHOU
// Yiming (周一鸣), Ouyang Xue（欧阳雪）): the Latin name vouches for it, so a name that starts like a word
// (周一 of 周一鸣, 高兴 of 高兴华) is taken all the same.
void names_beside_latin_names(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re_with(slot, [] {
        return "[A-Z][A-Za-z]{0,11}(?:[ ][A-Z][A-Za-z]{0,11}){1,2}[ ]?[（(](" + alternation(persons::label_surnames()) +
               persons::given_char() + "{1,2})[）)]";
    });
    r.for_each_captures(t.text, [&](const Captures& caps) {
        if (glued_before(t, t.ch(caps.whole().start))) return;  // the first word starts before the match
        auto g = *caps.get(1);
        out.push_back({t.ch(g.start), t.ch(g.end), Kind::Person, Source::Rule});
    });
}

// A full name in Latin letters in brackets after a form of address or a kinsman (Bruce爸爸（Bruce Lin）,
// 周老师（Mandy Zhou）): two or three capitalised words.
void latin_names_in_brackets(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(slot,
                       "(?:老师|先生|女士|小姐|爸爸|妈妈|父亲|母亲|家长|经理|总|哥|姐)[ ]?[（(]([A-Z][a-z]+(?: "
                       "[A-Z][a-z]+){1,2})[）)]");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        out.push_back({t.ch(g.start), t.ch(g.end), Kind::Person, Source::Rule});
    });
}

// A resident named after the floor, the flat or the building and a blank, with a blank after the name,
// as notices list them (五楼住户 车某某 的纸箱, 一楼 杭某某 家电动车, 3栋 王某 ): a whole name of the
// surname tables, two or three chars.
void residents_after_their_floors(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(slot, "[楼室栋户层][ \\u{3000}]+(\\p{Han}{2,3})[ \\u{3000}]+");
    push_whole_names(t, r, out);
}

// Whether an item of three to eight chars has half its chars or more of transliteration and starts like no
// common word (呼和巴日).
bool loosely_transliterated(std::u32string_view item) {
    if (item.size() < 3 || item.size() > 8 || !std::ranges::all_of(item, chars::is_cjk)) return false;
    const auto known = static_cast<std::size_t>(std::ranges::count_if(item, is_transliteration_char));
    return 2 * known >= item.size() && !starts_with_name_stop_word(item.data(), item.data() + item.size());
}

// A list of names parted by 、 after a colon, to the end of its sentence (请尽快交：车某、
// 阿迪力·吾某、廉某。): where every item is a whole name or a transliterated one, each is a person.
void name_lists_after_colons(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r =
        re(slot, "[：:][ \\u{3000}]*([\\p{Han}·•・]{2,17}(?:、[\\p{Han}·•・]{2,17}){1,})(?:[。；;，,\\n]|$)");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(1);
        const std::size_t s = t.ch(g.start), e = t.ch(g.end);
        std::vector<std::pair<std::size_t, std::size_t>> items;
        std::size_t names = 0;
        for (std::size_t a = s; a < e;) {
            std::size_t b = a;
            while (b < e && t.chars[b] != U'、') ++b;
            const std::u32string_view item(t.chars.data() + a, b - a);
            if (whole_name(item) || reads_as_transliterated_name(item)) ++names;
            else if (!loosely_transliterated(item)) return;
            items.emplace_back(a, b);
            a = b + 1;
        }
        // Beside two names or more, an item half of whose chars are of transliteration is a name too
        // (拓跋诗涵、呼和巴日、卓玛).
        if (names < 2) return;
        // Two items are a list of names only where one of them can be nothing else: a name with a dot or
        // one of a compound surname and two given chars (赫连一鸣、阿不都热依木·吐尔逊).
        if (items.size() == 2 && std::ranges::none_of(items, [&](auto item) {
                const std::u32string_view v(t.chars.data() + item.first, item.second - item.first);
                return v.find_first_of(NAME_DOTS) != std::u32string_view::npos ||
                       (v.size() == 4 && label_surname_at(v) == 2 && whole_name(v));
            }))
            return;
        for (auto [a, b] : items) push_person(t, out, a, b);
    });
}

// Every item of a list parted by 、 beside a person found by another pass (护士宓晓丽、满春燕两位护士,
// 优秀班干部：赫连一鸣、阿不都热依木·吐尔逊, 缺席：阚立新、欧阳春晖): a list holds one kind of thing, so each
// item that reads as a name is a person, whole. An item is the run of Chinese chars and name dots
// between two separators; the last one may run on into its sentence (满春燕两位护士细心护理): there the
// name of the surname tables is taken that a count, 等, 的, a conjunction or a title follows.
bool name_item(std::u32string_view item) { return whole_name(item) || reads_as_transliterated_name(item); }

// The end of the name that starts the run `rest` and that a count, 等 or a title follows, or 0.
std::size_t name_before_its_sentence(std::u32string_view rest) {
    static constexpr std::u32string_view TITLES[] = {U"老师", U"医生", U"护士", U"同学", U"同志", U"师傅",
                                                     U"主任", U"经理", U"律师", U"先生", U"女士", U"教授"};
    const std::size_t k = label_surname_at(rest);
    if (k == 0) return 0;
    for (std::size_t n = std::min(k + 2, rest.size() - 1); n >= k + 1; --n) {
        const std::u32string_view after = rest.substr(n);
        const bool followed = in_set(after[0], U"等两二三四五六七八九十几诸各的和与及") ||
                              std::ranges::any_of(TITLES, [&](std::u32string_view w) { return after.starts_with(w); });
        if (followed && whole_name(rest.substr(0, n))) return n;
    }
    return 0;
}

void names_listed_beside_persons(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    auto name_char = [](char32_t ch) { return chars::is_cjk(ch) || in_set(ch, NAME_DOTS); };
    auto taken = [&](std::size_t a, std::size_t b) {
        return std::ranges::any_of(out,
                                   [&](const Span& x) { return x.kind == Kind::Person && x.start < b && a < x.end; });
    };
    auto view = [&](std::size_t a, std::size_t b) { return std::u32string_view(c.data() + a, b - a); };
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i].kind != Kind::Person || out[i].end > c.size()) continue;
        const std::size_t first = out[i].start;
        for (std::size_t p = out[i].end; p + 1 < c.size() && c[p] == U'、';) {
            const std::size_t a = p + 1;
            std::size_t b = a;
            while (b < c.size() && b - a < 17 && name_char(c[b])) ++b;
            if (b == a || taken(a, b)) break;
            std::size_t end = 0;
            if ((b == c.size() || !name_char(c[b])) && name_item(view(a, b))) end = b;
            else if (const std::size_t n = name_before_its_sentence(view(a, c.size())); n > 0 && a + n <= b)
                end = a + n;
            if (end == 0) break;
            out.push_back({a, end, Kind::Person, Source::Rule});
            if (end != b) break;
            p = end;
        }
        for (std::size_t p = first; p >= 2 && c[p - 1] == U'、';) {
            const std::size_t b = p - 1;
            std::size_t a = b;
            while (a > 0 && b - a < 17 && name_char(c[a - 1])) --a;
            if (a == b || taken(a, b) || !name_item(view(a, b))) break;
            out.push_back({a, b, Kind::Person, Source::Rule});
            p = a;
        }
    }
}

// The buyer of an invoice or a bill who is a private person: the name field of the buyer's block
// (购买方⏎名称：曲某某, 购买方名称：某某, 名    称：某某 spaced to line up its block), its whole value a Chinese name.
// The block's heading stands in the label or on one of the two lines above; elsewhere a 名称 field names a firm or a
// product.
void buyer_names(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(
        slot,
        "(?m)^[ \\t\\u{3000}]*(购买方|购方|买方|付款方|客户)?名[ \\t\\u{3000}]*称[ \\t\\u{3000}]*[：:][ \\t\\u{3000}]*"
        "(\\p{Han}{2,4})[ \\t\\u{3000}]*$");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        auto g = *caps.get(2);
        const std::size_t s = t.ch(g.start), e = t.ch(g.end);
        if (!whole_name(std::u32string_view(t.chars.data() + s, e - s))) return;
        if (!caps.get(1)) {
            // The two lines above the field's line.
            std::size_t a = t.ch(caps.whole().start);
            for (int lines = 0; lines < 3 && a > 0; ++lines) {
                --a;
                while (a > 0 && t.chars[a - 1] != U'\n') --a;
            }
            const std::u32string_view above(t.chars.data() + a, s - a);
            if (std::ranges::none_of(
                    std::initializer_list<std::u32string_view>{U"购买方", U"购方", U"买方", U"付款方", U"客户"},
                    [&](std::u32string_view w) { return above.find(w) != std::u32string_view::npos; }))
                return;
        }
        push_person(t, out, s, e);
    });
}

// The name that signs an opinion at the end of its line (部门负责人意见：同意。 谯某某, 审批意见：情况属实，
// 同意。 王某 2025-03-02): after the opinion's closing mark and a blank, maybe a date after it.
void opinion_signatures(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const auto& r = re(slot,
                       "(?m)意见[ \\t\\u{3000}]*[：:][^\\n]*?[。！!；;][ \\t\\u{3000}]+(\\p{Han}{2,4})"
                       "(?:[ \\t\\u{3000}]+\\d{4}[-/.年][\\d\\-/.年月日]*)?[ \\t\\u{3000}]*$");
    push_whole_names(t, r, out);
}

}  // namespace

void person_lines(const CharText& t, Spans& out) {
    if (t.size() == 0) return;
    signatures(t, out);
    salutations(t, out);
    names_before_their_roles(t, out);
    chat_speakers(t, out);
    unstamped_chat_speakers(t, out);
    nickname_speakers(t, out);
    persons_internal::pass_nickname_fields(t, out);
    mentions(t, out);
    numbered_items(t, out);
    labelled_name_lists(t, out);
    buyer_names(t, out);
    mail_addressees(t, out);
    names_beside_latin_names(t, out);
    latin_names_in_brackets(t, out);
    residents_after_their_floors(t, out);
    name_lists_after_colons(t, out);
    opinion_signatures(t, out);
    names_listed_beside_persons(t, out);
}

bool named_by_its_line(const CharText& t, std::size_t start, std::size_t end) {
    if (start >= end || end > t.size()) return false;
    std::size_t a = start, b = end;
    while (a > 0 && t.chars[a - 1] != U'\n') --a;
    // A letter's signature is known by the closing up to three lines above it (祝好！, blank lines).
    for (int lines = 0; lines < 3 && a > 0; ++lines) {
        --a;
        while (a > 0 && t.chars[a - 1] != U'\n') --a;
    }
    while (b < t.size() && t.chars[b] != U'\n') ++b;
    // The lines as a view of the text itself: a search on them that cannot finish is placed in the text.
    const std::size_t from = t.byte_of(a), to = b < t.size() ? t.byte_of(b) : t.text.size();
    const CharText line(std::string_view(t.text).substr(from, to - from));
    Spans found;
    person_lines(line, found);
    // A name beside its own number or in brackets after its form of address is as sure as those.
    grid::names_by_their_neighbours(line, found);
    if (std::ranges::any_of(
            found, [&](const Span& s) { return s.kind == Kind::Person && s.start + a == start && s.end + a == end; }))
        return true;
    // A chat's speaker without a time stamp is known by the other speakers: the lines around it are read.
    std::size_t head = start;
    while (head > 0 && (t.chars[head - 1] == U' ' || t.chars[head - 1] == U'\t')) --head;
    if ((head > 0 && t.chars[head - 1] != U'\n') || end >= t.size() || (t.chars[end] != U'：' && t.chars[end] != U':'))
        return false;
    constexpr int CHAT_LINES = 20;
    std::size_t from_char = head, to_char = end;
    for (int lines = 0; lines < CHAT_LINES && from_char > 0; ++lines) {
        --from_char;
        while (from_char > 0 && t.chars[from_char - 1] != U'\n') --from_char;
    }
    for (int lines = 0; lines < CHAT_LINES && to_char < t.size(); ++lines) {
        while (to_char < t.size() && t.chars[to_char] != U'\n') ++to_char;
        if (to_char < t.size()) ++to_char;
    }
    const std::size_t lo = t.byte_of(from_char), hi = to_char < t.size() ? t.byte_of(to_char) : t.text.size();
    const CharText around(std::string_view(t.text).substr(lo, hi - lo));
    Spans speakers;
    unstamped_chat_speakers(around, speakers);
    nickname_speakers(around, speakers);
    return std::ranges::any_of(speakers, [&](const Span& s) {
        return s.kind == Kind::Person && s.start + from_char == start && s.end + from_char == end;
    });
}

}  // namespace quorl::rules
