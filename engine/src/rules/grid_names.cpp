// Names in grids (see grid_names.h). The line is read once per pass; each test looks at a few chars.
#include "grid_names.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "detect/detectors.h"
#include "detect/span_helpers.h"
#include "detect/vocabulary.h"
#include "persons_lists.h"
#include "persons_shared.h"
#include "tab_tables.h"

namespace quorl::rules::grid {
namespace {

using chars::is_ascii_digit;
using chars::is_cjk;

// The words of a grid's header and of its summary and note rows that the column classifier does not
// name (it names 姓名, 电话, 金额 …): a spaced form of them (性  别, 合  计, 签  字) is a label, and a
// surname char among them (金 of 金额, 单 of 单价, 籍 of 籍贯) starts no name there.
constexpr std::u32string_view LABEL_WORDS[] = {
    U"姓名", U"名字", U"性别", U"年龄", U"民族", U"籍贯",     U"序号",     U"编号",   U"备注",   U"合计",   U"小计",
    U"总计", U"共计", U"累计", U"金额", U"数额", U"款额",     U"礼金",     U"礼品",   U"日期",   U"时间",   U"签名",
    U"签字", U"签到", U"签章", U"盖章", U"部门", U"单位",     U"职务",     U"职称",   U"职位",   U"岗位",   U"科室",
    U"班级", U"年级", U"单价", U"数量", U"说明", U"事由",     U"党派",     U"宗教",   U"关系",   U"家庭",   U"学历",
    U"照片", U"相片", U"人数", U"经办", U"经手", U"审核",     U"复核",     U"摘要",   U"项目",   U"类别",   U"类型",
    U"状态", U"成绩", U"分数", U"名次", U"得分", U"意见",     U"评语",     U"等级",   U"原因",   U"用途",   U"身份",
    U"余额", U"期限", U"次数", U"天数", U"面积", U"规格",     U"品名",     U"价格",   U"总价",   U"出纳",   U"会计",
    U"主管", U"组长", U"班长", U"队长", U"科长", U"政治面貌", U"文化程度", U"填表人", U"制表人", U"登记人", U"证明人"};

// The words of a header that name a column of people (its cells are names): the person headers the
// column classifier knows, and the columns of sign-in sheets and gift and donation lists.
constexpr std::u32string_view NAME_COLUMN_WORDS[] = {U"姓名",   U"名字",   U"签名",   U"签到",   U"签字",
                                                     U"经办人", U"收款人", U"捐款人", U"捐赠人", U"领款人",
                                                     U"随礼人", U"送礼人", U"礼金人", U"签收人", U"报名人"};

// The first cells of a table's summary and note rows, which stand in its name column.
constexpr std::u32string_view SUMMARY_WORDS[] = {U"合计", U"小计", U"总计", U"共计", U"累计", U"平均",
                                                 U"备注", U"说明", U"空白", U"待定", U"以下", U"以上"};

// Words that fill the cells of rotas, attendance grids and seating or bed lists beside the names: days,
// shifts, the marks of an empty or absent place, and the headers of such grids. A surname char among them
// (周 of 周一, 房 of 房间) starts no name there.
constexpr std::u32string_view NOT_NAME_CELLS[] = {
    U"周一",   U"周二",   U"周三",   U"周四",   U"周五",   U"周六",   U"周日",   U"周天",   U"周末",     U"星期一",
    U"星期二", U"星期三", U"星期四", U"星期五", U"星期六", U"星期日", U"星期天", U"早班",   U"中班",     U"晚班",
    U"夜班",   U"白班",   U"全天",   U"上午",   U"下午",   U"晚上",   U"休息",   U"轮休",   U"调休",     U"请假",
    U"病假",   U"事假",   U"出差",   U"外出",   U"值班",   U"带班",   U"空",     U"无",     U"暂无",     U"缺",
    U"缺勤",   U"迟到",   U"早退",   U"旷工",   U"待定",   U"空床",   U"空位",   U"空缺",   U"已满",     U"在岗",
    U"出勤",   U"房间",   U"房号",   U"宿舍",   U"床位",   U"床号",   U"桌号",   U"桌次",   U"座位",     U"座号",
    U"车位",   U"车位号", U"来宾",   U"嘉宾",   U"宾客",   U"客人",   U"值班员", U"值班人", U"带班领导", U"领导",
    U"队员",   U"组员",   U"成员",   U"人员",   U"主持",   U"记录",   U"备用",   U"预留",   U"同上",     U"本人",
    U"父亲",   U"母亲",   U"爸爸",   U"妈妈",   U"爷爷",   U"奶奶",   U"外公",   U"外婆",   U"祖父",     U"祖母",
    U"丈夫",   U"妻子",   U"配偶",   U"儿子",   U"女儿",   U"哥哥",   U"姐姐",   U"弟弟",   U"妹妹",     U"叔叔",
    U"阿姨",   U"舅舅",   U"姑姑",   U"亲属",   U"朋友",   U"同事",   U"同学",   U"家长",   U"监护人",   U"曾用名",
    U"英文名", U"别名",   U"昵称",   U"合格",   U"优秀",   U"良好",   U"及格",   U"不合格", U"通过",     U"已交"};

bool in_words(std::u32string_view w, std::span<const std::u32string_view> words) {
    return std::ranges::find(words, w) != words.end();
}

std::u32string closed_up(std::u32string_view v) {
    std::u32string out;
    for (char32_t ch : v)
        if (!is_grid_blank(ch)) out.push_back(ch);
    return out;
}

bool name_blank(char32_t c) { return c == U' ' || c == U'\u3000'; }

// The pieces of a line between runs of blanks.
std::vector<Piece> split(std::u32string_view line) {
    std::vector<Piece> out;
    for (std::size_t i = 0; i < line.size();) {
        if (is_grid_blank(line[i]) || line[i] == U'\r') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && !is_grid_blank(line[j]) && line[j] != U'\r') ++j;
        out.push_back({i, j - i});
        i = j;
    }
    return out;
}

std::u32string_view text_of(std::u32string_view line, Piece p) { return line.substr(p.start, p.size); }

// A whole name without blanks: a surname and one or two given-name chars, no common word at its start.
// `clear` asks for a surname that is no common word char (where nothing but the row vouches for it).
bool whole_name(std::u32string_view v, bool clear) {
    const std::size_t k = leading_surname(v);
    if (k == 0 || v.size() < k + 1 || v.size() > k + 2) return false;
    if (k == 1 && clear && !is_clear_surname(v[0])) return false;
    if (!std::all_of(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(), persons::is_given_char)) return false;
    if (grid_label_word(v)) return false;
    return !starts_with_name_stop_word(v.data(), v.data() + v.size());
}

// A name of a row that no header vouches for: a whole name or a spaced one of a clear surname, and
// no place (张家港, 石家庄).
bool row_name(std::u32string_view v) {
    if (spaced_name(v, false)) return true;
    if (!whole_name(v, true)) return false;
    if (in_set(v.back(), U"省市区县镇乡村路街港湾庄屯寨")) return false;
    return !starts_with_place(utf8::encode(v.data(), v.data() + v.size()));
}

// A cell of a name column: a name of any surname of the tables, spaced or not, or a transliterated one
// (扎西多吉, 阿依古丽·吐尔逊); a short value led by a clear surname even where it reads as a word too (许可).
bool column_name(std::u32string_view v) {
    if (v.empty() || std::ranges::any_of(SUMMARY_WORDS, [&](std::u32string_view w) { return v.starts_with(w); }))
        return false;
    if (spaced_name(v, true)) return true;
    if (grid_label_word(v)) return false;
    const std::size_t k = leading_surname(v);
    if (k > 0 && v.size() >= k + 1 && v.size() <= k + 2 &&
        std::all_of(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(), persons::is_given_char) &&
        (!starts_with_name_stop_word(v.data(), v.data() + v.size()) || (v.size() <= 3 && is_clear_surname(v[0]))))
        return true;
    return v.size() >= 2 && reads_as_transliterated_name(v);
}

// An amount beside a name in a gift or donation list: digits, maybe decimals, a currency sign before or
// a unit after (500元, ¥300, 1000.00, 200块).
bool amount(std::u32string_view v) {
    std::size_t i = 0;
    if (i < v.size() && in_set(v[i], U"¥￥$")) ++i;
    const std::size_t digits = i;
    while (i < v.size() && (is_ascii_digit(v[i]) || in_set(v[i], U",，."))) ++i;
    if (i == digits || !is_ascii_digit(v[digits])) return false;
    const std::u32string_view unit = v.substr(i);
    return unit.empty() || unit == U"元" || unit == U"块" || unit == U"万元" || unit == U"万" || unit == U"元整";
}

// A mobile or identity number beside a name (毋晨阳  410184199706223514): eleven digits or more, maybe an X
// at the end of an identity number.
bool personal_number(std::u32string_view v) {
    std::size_t digits = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (is_ascii_digit(v[i])) ++digits;
        else if (!((v[i] == U'X' || v[i] == U'x') && i + 1 == v.size())) return false;
    }
    return digits >= 11 && digits <= 18;
}

// The number of an item: 1, 1., 1、, (1), ①.
bool serial(std::u32string_view v) {
    if (v.size() == 1 && v[0] >= U'①' && v[0] <= U'⑳') return true;
    std::size_t i = 0;
    if (i < v.size() && in_set(v[i], U"(（")) ++i;
    const std::size_t digits = i;
    while (i < v.size() && is_ascii_digit(v[i])) ++i;
    if (i == digits || i - digits > 3) return false;
    const std::u32string_view rest = v.substr(i);
    return rest.empty() || rest == U"." || rest == U"、" || rest == U"．" || rest == U")" || rest == U"）";
}

// The display column where each piece starts, a Chinese char counted as two columns as a fixed-width
// font shows it, and its width.
std::vector<std::pair<std::size_t, std::size_t>> display_columns(std::u32string_view line,
                                                                 const std::vector<Piece>& pieces) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t col = 0, i = 0;
    auto width = [](char32_t c) -> std::size_t { return is_cjk(c) || c == U'\u3000' ? 2 : c == U'\t' ? 4 : 1; };
    for (const Piece& p : pieces) {
        for (; i < p.start; ++i) col += width(line[i]);
        std::size_t w = 0;
        for (; i < p.start + p.size; ++i) w += width(line[i]);
        out.emplace_back(col, w);
        col += w;
    }
    return out;
}

// Rows of names alone, or of names and amounts, with maybe an item's number: a row of three names or
// more (张建国　李秀英　王磊), a row of two names each with its amount (刘德福 500元  陈桂兰 300元), a name
// with its mobile or identity number and nothing else, or a run of three rows or more of one name each with
// its amount or its number (1. 王芳 / 2. 李明 …).
struct RowReading {
    std::vector<Piece> names;
    bool strong = false;  // a list on its own
    bool weak = false;    // a list when rows like it stand around it
};

RowReading read_row(std::u32string_view line, const std::vector<Piece>& pieces) {
    RowReading r;
    std::size_t amounts_beside_names = 0, numbers_beside_names = 0;
    bool numbered = false;
    std::set<std::u32string_view> distinct;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::u32string_view v = text_of(line, pieces[i]);
        if (row_name(v)) {
            r.names.push_back(pieces[i]);
            distinct.insert(v);
            // Its amount after it (刘德福 500元) or, where the row starts with one, before it (¥200 蔡文斌).
            const bool amount_first = !pieces.empty() && amount(text_of(line, pieces[0]));
            if (!amount_first && i + 1 < pieces.size() && amount(text_of(line, pieces[i + 1]))) ++amounts_beside_names;
            if (amount_first && i > 0 && amount(text_of(line, pieces[i - 1]))) ++amounts_beside_names;
            if ((i + 1 < pieces.size() && personal_number(text_of(line, pieces[i + 1]))) ||
                (i > 0 && personal_number(text_of(line, pieces[i - 1]))))
                ++numbers_beside_names;
        } else if (serial(v)) {
            numbered = numbered || i == 0;
        } else if (!amount(v) && !personal_number(v)) {
            return {};
        }
    }
    const std::size_t n = r.names.size();
    if (n == 0) return {};
    // A name beside its own mobile or identity number is a person on its own.
    r.strong = (n >= 3 && distinct.size() >= 2) || (n >= 2 && amounts_beside_names == n && distinct.size() == n) ||
               (n == 1 && numbers_beside_names == 1);
    r.weak = amounts_beside_names == n || (numbered && n == 1);
    return r;
}

// A header of labels over a grid: every cell a label word, at least one naming a column of people.
struct Header {
    std::vector<Piece> pieces;
    std::vector<std::pair<std::size_t, std::size_t>> columns;
    std::vector<std::size_t> name_columns;
};

std::optional<Header> read_header(std::u32string_view line, const std::vector<Piece>& pieces) {
    if (pieces.empty()) return std::nullopt;
    Header h;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::u32string_view v = text_of(line, pieces[i]);
        const std::u32string closed = closed_up(v);
        if (!grid_label_word(closed)) return std::nullopt;
        const std::string word = utf8::encode(closed.data(), closed.data() + closed.size());
        if (in_words(closed, NAME_COLUMN_WORDS) || tab_tables::col_kind(word) == Kind::Person)
            h.name_columns.push_back(i);
    }
    if (h.name_columns.empty()) return std::nullopt;
    h.pieces = pieces;
    h.columns = display_columns(line, pieces);
    return h;
}

// The piece of a row under the header's column `col`: the piece of the same place when the row has as
// many pieces as the header, else the one that starts under the header cell (give or take one column).
std::optional<Piece> under(const Header& h, std::size_t col, std::u32string_view line,
                           const std::vector<Piece>& pieces) {
    if (pieces.size() == h.pieces.size()) return pieces[col];
    const auto at = display_columns(line, pieces);
    const std::size_t hs = h.columns[col].first;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (at[i].first + 1 >= hs && at[i].first <= hs + 1) return pieces[i];
    return std::nullopt;
}

// A spaced name as a person field's value (姓  名：沈 国平, 经办人 王  芳, 母亲程 璐): after the label, to the
// end of the value.
void spaced_field_values(const CharText& t, std::vector<Span>& out) {
    const auto& c = t.chars;
    for (std::size_t p = 1; p < c.size(); ++p) {
        if (!name_blank(c[p]) || name_blank(c[p - 1])) continue;
        std::size_t g = p;
        while (g < c.size() && name_blank(c[g])) ++g;
        std::size_t e = g;
        while (e < c.size() && e - g < 3 && is_cjk(c[e])) ++e;
        if (e == g || e - g > 2 || (e < c.size() && is_cjk(c[e]))) continue;
        // A name spaced out char by char (佟  广 才, 贲 丽 华): its last char after one more blank belongs to it,
        // or the mask would leave it readable. The longer reading is tried first.
        std::size_t ends[2] = {e, e};
        if (e - g == 1) {
            std::size_t h = e;
            while (h < c.size() && name_blank(c[h])) ++h;
            if (h > e && h < c.size() && is_cjk(c[h]) && !in_set(c[h], U"男女") &&
                (h + 1 == c.size() || !is_cjk(c[h + 1])))
                ends[0] = h + 1;
        }
        bool taken = false;
        for (std::size_t end : ends) {
            for (std::size_t k = 1; k <= 2 && k <= p && !taken; ++k) {
                const std::size_t s = p - k;
                if (!spaced_name(std::u32string_view(c.data() + s, end - s), true)) continue;
                // After the label and its separator, or right after a kinsman or a role (母亲程 璐（电话…）).
                // The name may stand in quotes after the label (发件人: "贲  丽华" <…>).
                const std::size_t v = s > 0 && in_set(c[s - 1], U"\"“'‘「『") ? s - 1 : s;
                if ((label_end_before(t, v) < v && after_person_label(t, v)) ||
                    persons_internal::person_label_word_ends_at(t, s)) {
                    out.push_back({s, end, Kind::Person, Source::Rule});
                    taken = true;
                }
            }
            if (taken) break;
        }
    }
}

// The posts of a committee, a meeting or a household that head its members' names in minutes, lists and
// registers (主  席：伍  德明, 秘书：戚  晓, 副主席：柴 晓 慧、郦  思 远). Taken only before a padded name,
// which no word is.
constexpr std::u32string_view POST_WORDS[] = {
    U"主席",   U"副主席", U"秘书",   U"秘书长", U"委员",   U"常委",   U"主任", U"副主任", U"组长", U"副组长",
    U"书记",   U"副书记", U"会长",   U"副会长", U"理事",   U"理事长", U"监事", U"董事",   U"主持", U"主持人",
    U"记录",   U"记录人", U"成员",   U"组员",   U"户主",   U"顾问",   U"院长", U"校长",   U"所长", U"部长",
    U"局长",   U"处长",   U"科长",   U"队长",   U"班长",   U"社长",   U"馆长", U"站长",   U"村长", U"镇长",
    U"审批人", U"批准人", U"发起人", U"负责人", U"联络员", U"召集人", U"列席", U"出席",   U"缺席", U"参会人员"};

// Whether a post word, maybe spaced out (主  席), ends right before the colon at `colon`, as a whole cell or
// the end of a longer label (学生会主席).
bool post_label_before(const CharText& t, std::size_t colon) {
    const auto& c = t.chars;
    std::u32string closed;
    for (std::size_t i = colon; i > 0 && closed.size() < 5;) {
        std::size_t j = i;
        while (j > 0 && name_blank(c[j - 1]) && i - j < 2) --j;
        if (j == 0 || !is_cjk(c[j - 1]) || (j < i && closed.empty())) break;
        closed.insert(closed.begin(), c[j - 1]);
        i = j - 1;
    }
    for (std::u32string_view w : POST_WORDS)
        if (closed.size() >= w.size() && std::u32string_view(closed).substr(closed.size() - w.size()) == w) return true;
    return false;
}

// Padded names after a post and its colon (主  席：伍  德明 教授, 委员：蓝 心、谈 一鸣), each whole.
void padded_names_after_posts(const CharText& t, std::vector<Span>& out) {
    const auto& c = t.chars;
    for (std::size_t p = 1; p < c.size(); ++p) {
        if ((c[p] != U'：' && c[p] != U':') || !post_label_before(t, p)) continue;
        std::size_t v = p + 1;
        while (v < c.size() && name_blank(c[v])) ++v;
        std::size_t e = v;
        while (e < c.size() && (is_cjk(c[e]) || name_blank(c[e]) || in_set(c[e], U"、，,；;"))) ++e;
        for (const Piece& piece : padded_names_of_list(std::u32string_view(c.data() + v, e - v)))
            out.push_back({v + piece.start, v + piece.start + piece.size, Kind::Person, Source::Rule});
    }
}

// Padded names that head lines before a colon, as a chat's speakers (向  丹：收到 / 龙  腾：好的): their
// closed forms no label, post or role word (秘  书：, 单  位：, 经  理：). A form pads its labels the same
// way (路  线：, 姓  名：), so they are taken only where two lines or more are headed so and every padded
// head of the text reads as a name.
void padded_speakers(const CharText& t, std::vector<Span>& out) {
    const auto& c = t.chars;
    std::vector<Span> heads;
    for (std::size_t a = 0; a < c.size();) {
        std::size_t s = a;
        while (s < c.size() && name_blank(c[s])) ++s;
        std::size_t e = s;
        while (e < c.size() && e - s <= 8 && (is_cjk(c[e]) || name_blank(c[e]))) ++e;
        std::size_t end = e;
        while (end > s && name_blank(c[end - 1])) --end;
        if (e < c.size() && (c[e] == U'：' || c[e] == U':') && end > s) {
            const std::u32string_view v(c.data() + s, end - s);
            const std::u32string closed = closed_up(v);
            if (v.size() != closed.size()) {
                if (!spaced_name(v, true) || is_person_word(closed) || is_job_word(closed) ||
                    in_words(closed, POST_WORDS))
                    return;
                heads.push_back({s, end, Kind::Person, Source::Rule});
            }
        }
        while (a < c.size() && c[a] != U'\n') ++a;
        ++a;
    }
    if (heads.size() >= 2) out.insert(out.end(), heads.begin(), heads.end());
}

// --- Grids whose header names no column of people ---
//
// Rotas (带班领导 值班员 早班 中班), attendance grids (a column a weekday), bed, seating, parking and gift
// lists: the header, if there is one, says where or when, not who; the names stand in the cells. Such a
// grid is read by its columns, lined up by the place where each cell starts on a fixed-width screen, and
// by its rows: a column whose cells mostly read as names, or the cells of a row between its number or room
// and its class or amount that mostly do, are names all of them, but for the marks of an empty place and
// the words of a summary.

// Whether a cell marks an empty or absent place, or sums up or heads a grid: （空）, 无, —, 合计, 备注, 周一.
bool marker_cell(std::u32string_view v) {
    const std::u32string closed = closed_up(v);
    if (closed.empty()) return true;
    if (std::ranges::any_of(SUMMARY_WORDS, [&](std::u32string_view w) { return closed.starts_with(w); })) return true;
    if (in_words(closed, NOT_NAME_CELLS) || grid_label_word(closed)) return true;
    return std::ranges::all_of(closed, [](char32_t c) { return in_set(c, U"—-－/／×√✓…·.。（）()空无缺休"); });
}

// A name in Latin letters in a cell, given name and family name (Anna Weber, TANAKA Yui).
bool latin_cell(std::u32string_view v) {
    return v.find(U' ') != std::u32string_view::npos && tab_tables::latin_name(v);
}

// Whether c is a single surname that is no common word char: of the main table (not 和, 后, 公 …) or of
// the rare ones (苟, 谌, 蒉), not of the word-like ones (海, 才, 原).
bool plain_surname(char32_t c) {
    static const std::u32string wordlike = [] {
        std::u32string out;
        for (char32_t ch : utf8::decode(persons::WORDLIKE_SURNAMES))
            if (ch != U'|') out.push_back(ch);
        return out;
    }();
    return is_clear_surname(c) || (is_any_surname(c) && !is_surname(c) && !in_set(c, wordlike));
}

// Whether a cell says what or where rather than who: a class, a department, a place, a post or a job.
bool names_a_thing(std::u32string_view closed) {
    static constexpr std::u32string_view ENDS =
        U"班部科室组处院校系队局所厂店司会市区县省路街村楼号栋层乡镇州间片条款项";
    return in_set(closed.back(), ENDS) || is_job_word(closed);
}

// A cell that reads as a name on its own: a surname of the tables and its given name, spaced or not, a
// transliterated name (尕藏才让, 阿依古丽) or a Latin one.
bool sure_name_cell(std::u32string_view v) {
    if (marker_cell(v)) return false;
    if (spaced_name(v, true)) return true;
    if (names_a_thing(v) || grid_label_word(v)) return false;
    if (v.size() >= 2 && reads_as_transliterated_name(v)) return true;
    const std::size_t k = leading_surname(v);
    if (k == 0 || v.size() < k + 1 || v.size() > k + 2 || (k == 1 && !plain_surname(v[0]))) return false;
    return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(), persons::is_given_char) &&
           !starts_with_name_stop_word(v.data(), v.data() + v.size());
}

// A cell that may be a name where its column or row says names stand: a Latin name (Anna Weber; also a
// course or a post, so it never votes), two to eight Chinese chars (maybe spaced, maybe with the dot of
// a transliterated name), no digit, nothing that says what or where.
bool name_cell(std::u32string_view v) {
    if (sure_name_cell(v) || latin_cell(v)) return true;
    if (marker_cell(v)) return false;
    const std::u32string closed = closed_up(v);
    if (closed.size() < 2 || closed.size() > 8) return false;
    if (!std::ranges::all_of(closed, [](char32_t c) { return is_cjk(c) || in_set(c, NAME_DOTS); })) return false;
    if (names_a_thing(closed)) return false;
    // A longer cell that holds a day or a shift (中班周一, a header joined to its first row) is none.
    if (closed.size() >= 4 && std::ranges::any_of(NOT_NAME_CELLS, [&](std::u32string_view w) {
            return w.size() >= 2 && closed.find(w) != std::u32string::npos;
        }))
        return false;
    // A blank inside must be a name's padding, not two words.
    if (closed.size() != v.size() && !spaced_name(v, true)) return false;
    if (starts_with_name_stop_word(closed.data(), closed.data() + closed.size()) &&
        !reads_as_transliterated_name(closed))
        return false;
    // A surname of any table, word-like ones too (付, 才), and one or two given-name chars.
    const std::size_t k = leading_surname(closed);
    if (k > 0 && closed.size() <= k + 2 &&
        std::all_of(closed.begin() + static_cast<std::ptrdiff_t>(k), closed.end(), persons::is_given_char))
        return true;
    // A minority's or a foreign name, which no surname table holds (尕藏才让, 次仁央宗): chars typical of
    // transliterations, half of them at least, or a first char that begins such names.
    const auto known = static_cast<std::size_t>(std::ranges::count_if(closed, is_transliteration_char));
    return closed.size() >= 3 &&
           (2 * known >= closed.size() || (closed.size() >= 4 && in_set(closed[0], U"尕曲丹次格扎索洛阿卓")));
}

// The cells of a grid line: its pieces with the spaced words and names joined back, and the words of a
// Latin name parted by single blanks joined too (Anna Weber).
std::vector<Piece> grid_cells(std::u32string_view line) {
    std::vector<Piece> cells = join_spaced(line, split(line));
    auto latin_word = [&](const Piece& p) {
        return std::ranges::all_of(text_of(line, p),
                                   [](char32_t c) { return chars::is_ascii_alpha(c) || c == U'-' || c == U' '; });
    };
    std::vector<Piece> out;
    for (const Piece& p : cells) {
        if (!out.empty() && latin_word(out.back()) && latin_word(p) &&
            p.start == out.back().start + out.back().size + 1 && line[p.start - 1] == U' ')
            out.back().size = p.start + p.size - out.back().start;
        else out.push_back(p);
    }
    return out;
}

struct GridRow {
    std::size_t offset;  // the line's first char in the text
    std::u32string_view line;
    std::vector<Piece> cells;
    std::vector<std::size_t> column;  // the grid column of each cell
};

// The tally of a column's or a row's cells: those that surely read as names, those of three chars or more
// that may be names (尕藏才让 beside 乌兰其其格: a minority's names are many and no table holds them all),
// and those that cannot be names. A cell of two chars that may be a name counts neither way, nor does a
// mark of an empty place.
struct Tally {
    std::size_t sure = 0, long_maybe = 0, others = 0;
    void add(std::u32string_view v) {
        if (sure_name_cell(v)) ++sure;
        else if (marker_cell(v)) return;
        else if (!name_cell(v)) ++others;
        else if (closed_up(v).size() >= 3) ++long_maybe;
    }
    // Most read as names: two at least, one of them surely, twice as many as the cells that cannot be.
    bool mostly_names() const {
        const std::size_t names = sure + long_maybe;
        return sure >= 1 && names >= 2 && names >= 2 * others;
    }
};

void read_grid(std::vector<GridRow>& rows, std::vector<Span>& out) {
    // Columns by the display column where their cells start, give or take two.
    std::vector<std::size_t> starts;
    for (GridRow& r : rows) {
        const auto at = display_columns(r.line, r.cells);
        for (const auto& [col, width] : at) {
            std::size_t c = 0;
            while (c < starts.size() && (starts[c] + 2 < col || col + 2 < starts[c])) ++c;
            if (c == starts.size()) starts.push_back(col);
            r.column.push_back(c);
        }
    }
    auto push = [&](const GridRow& r, const Piece& p) {
        out.push_back({r.offset + p.start, r.offset + p.start + p.size, Kind::Person, Source::Rule});
    };
    // A first row without a name is the grid's header.
    std::size_t first = 0;
    if (std::ranges::none_of(rows[0].cells, [&](const Piece& p) { return sure_name_cell(text_of(rows[0].line, p)); }))
        first = 1;
    if (rows.size() - first < 2) return;
    std::vector<Tally> columns(starts.size());
    for (std::size_t i = first; i < rows.size(); ++i)
        for (std::size_t k = 0; k < rows[i].cells.size(); ++k)
            columns[rows[i].column[k]].add(text_of(rows[i].line, rows[i].cells[k]));
    for (std::size_t i = first; i < rows.size(); ++i) {
        const GridRow& r = rows[i];
        // The row's cells between the first and the last that may be names (after its number or room,
        // before its class or amount).
        std::size_t lo = r.cells.size(), hi = 0;
        for (std::size_t k = 0; k < r.cells.size(); ++k)
            if (name_cell(text_of(r.line, r.cells[k]))) lo = std::min(lo, k), hi = k + 1;
        Tally row;
        for (std::size_t k = lo; k < hi; ++k) row.add(text_of(r.line, r.cells[k]));
        const bool row_of_names = row.mostly_names();
        for (std::size_t k = 0; k < r.cells.size(); ++k) {
            // On the row's word a cell is taken when it surely reads as a name, when it is a Latin name
            // beside two Chinese ones at least (巫马 俊  端木 青  Anna Weber), or when it may be a name of
            // three chars or more away from the row's edges (there stand its number, room or day, and its
            // class or amount); a cell of two chars that may be a name but need not (父亲, 文案, 合格) is
            // taken on its column's word only. Never where the column is mostly of other things (a post
            // among posts: 文案 beside 设计师).
            const std::u32string_view v = text_of(r.line, r.cells[k]);
            const Tally& col = columns[r.column[k]];
            const bool edge = k == 0 || k + 1 == r.cells.size();
            const bool in_row = row_of_names && col.others <= col.sure + col.long_maybe && k >= lo && k < hi &&
                                (sure_name_cell(v) || (latin_cell(v) && row.sure >= 2) ||
                                 (!edge && closed_up(v).size() >= 3 && !latin_cell(v)));
            if ((in_row || col.mostly_names()) && name_cell(v)) push(r, r.cells[k]);
        }
    }
}

// The grids of the text: runs of two lines or more, each of two cells or more parted by blanks or TABs
// (not bars: a table of bars is the table passes' to read).
void grids_without_name_headers(const CharText& t, std::vector<Span>& out) {
    const auto& c = t.chars;
    std::vector<GridRow> rows;
    auto close = [&] {
        if (rows.size() >= 2) read_grid(rows, out);
        rows.clear();
    };
    for (std::size_t a = 0; a <= c.size();) {
        std::size_t b = a;
        while (b < c.size() && c[b] != U'\n') ++b;
        const std::u32string_view line(c.data() + a, b - a);
        std::vector<Piece> cells;
        if (line.find(U'|') == std::u32string_view::npos) cells = grid_cells(line);
        // A summary row (合计, 备注 …) ends a grid.
        const bool summary = !cells.empty() && std::ranges::any_of(SUMMARY_WORDS, [&](std::u32string_view w) {
            return closed_up(text_of(line, cells[0])).starts_with(w);
        });
        if (cells.size() >= 2 && !summary) rows.push_back({a, line, std::move(cells), {}});
        else close();
        if (b == c.size()) break;
        a = b + 1;
    }
    close();
}

// --- Names that their neighbours vouch for ---
//
// A name with a phone or identity number right after it (佘宇航 370203…, 钭晓东 0574-8731 6620, 霍  东
// 139…) is a person wherever it stands; a padded name with a note in brackets after it (马  蓉（女儿）,
// 黎  帆（工程师）) or alone in brackets (二狗（邹  健）) is one too, as no word is written padded so; and a
// full name in brackets after a form of address of the same surname (晋师傅（晋永强）, 宁伯（宁德厚）,
// 小笪（笪一凡，…）) is that person's name.

// Whether a phone, mobile or identity number starts at `at` after at most four blanks: seven to eighteen
// digits, parted by single blanks or hyphens at most (0574-8731 6620, 138 1234 5678), maybe an X at the
// end, and no digit, letter or Chinese char glued after it.
bool number_after(const std::vector<char32_t>& c, std::size_t at) {
    std::size_t i = at;
    while (i < c.size() && i - at < 4 && name_blank(c[i])) ++i;
    if (i >= c.size() || !is_ascii_digit(c[i])) return false;
    std::size_t digits = 0;
    while (i < c.size()) {
        if (is_ascii_digit(c[i])) ++digits, ++i;
        // A blank after eleven digits or more parts two numbers (an identity number, then a mobile).
        else if ((c[i] == U'-' || (c[i] == U' ' && digits < 11)) && i + 1 < c.size() && is_ascii_digit(c[i + 1])) ++i;
        else break;
    }
    if (i < c.size() && (c[i] == U'X' || c[i] == U'x') && digits == 17) ++digits, ++i;
    if (i < c.size() && (chars::is_ascii_alnum(c[i]) || is_cjk(c[i]) || in_set(c[i], U".,，．"))) return false;
    return digits >= 7 && digits <= 18;
}

// Whether a cell or a value may start at `s`: the text's start, a blank, a bar, a colon, an open bracket
// or a list mark before it.
bool cell_starts_at(const std::vector<char32_t>& c, std::size_t s) {
    return s == 0 || is_grid_blank(c[s - 1]) || in_set(c[s - 1], U"\n|｜：:（(、，,；;");
}

// A name closed up, as a cell of its own holds it: a surname of the tables that is no common word char
// (any one where `any_surname`) and one or two given-name chars, no label, post, job or common word.
bool closed_name(std::u32string_view v, bool any_surname) {
    const std::size_t k = leading_surname(v);
    if (k == 0 || v.size() < k + 1 || v.size() > k + 2) return false;
    if (k == 1 && !any_surname && !plain_surname(v[0])) return false;
    if (!std::all_of(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(), persons::is_given_char)) return false;
    if (marker_cell(v) || names_a_thing(v) || is_person_word(v)) return false;
    if (starts_with_place(utf8::encode(v.data(), v.data() + v.size()))) return false;
    return !starts_with_name_stop_word(v.data(), v.data() + v.size());
}

// Whether [s, e) with its note in brackets is a title spaced out on a line of its own (章  程（草案）, 范  本
// （试行）): only blanks before it on its line, nothing but blanks after the bracket.
bool spaced_heading(const CharText& t, std::size_t s, std::size_t e) {
    const auto& c = t.chars;
    std::size_t b = s;
    while (b > 0 && name_blank(c[b - 1])) --b;
    if (b > 0 && c[b - 1] != U'\n') return false;
    std::size_t close = e;
    while (close < c.size() && c[close] != U'\n' && c[close] != U'）' && c[close] != U')') ++close;
    if (close == c.size() || c[close] == U'\n') return false;
    for (++close; close < c.size() && c[close] != U'\n'; ++close)
        if (!is_grid_blank(c[close]) && c[close] != U'\r') return false;
    return true;
}

// Whether a label of a grid that names no person (学  历：, 车型：, 职务：) and its colon stand right before `s`.
bool after_other_label(const CharText& t, std::size_t s) {
    const auto& c = t.chars;
    const std::size_t p = label_end_before(t, s);
    if (p == s || !in_set(c[p], U"：:")) return false;
    std::u32string closed;
    for (std::size_t i = p; i > 0 && closed.size() < 4 && (is_cjk(c[i - 1]) || name_blank(c[i - 1])); --i)
        if (is_cjk(c[i - 1])) closed.insert(closed.begin(), c[i - 1]);
    for (std::size_t k = 2; k <= closed.size(); ++k) {
        const std::u32string_view w = std::u32string_view(closed).substr(closed.size() - k);
        if (grid_label_word(w) && !in_words(w, NAME_COLUMN_WORDS) &&
            tab_tables::col_kind(utf8::encode(w.data(), w.data() + w.size())) != Kind::Person)
            return true;
    }
    return false;
}

void neighbours_pass(const CharText& t, std::vector<Span>& out) {
    const auto& c = t.chars;
    for (std::size_t s = 0; s < c.size(); ++s) {
        if (!is_cjk(c[s]) || !cell_starts_at(c, s)) continue;
        // The chars and padding of a name from s: up to eight, the longest reading first.
        std::size_t limit = s;
        while (limit < c.size() && limit - s < 8 && (is_cjk(c[limit]) || name_blank(c[limit]))) ++limit;
        for (std::size_t e = limit; e >= s + 2; --e) {
            if (!is_cjk(c[e - 1]) || (e < c.size() && is_cjk(c[e]))) continue;
            const std::u32string_view v(c.data() + s, e - s);
            const bool padded = v.find_first_of(U" \u3000") != std::u32string_view::npos;
            if (padded ? !spaced_name(v, true) : !closed_name(v, false)) continue;
            const bool bracketed = s > 0 && in_set(c[s - 1], U"（(") && e < c.size() && in_set(c[e], U"）)");
            const bool noted =
                padded && e < c.size() && c[e] == U'（' && !spaced_heading(t, s, e) && !after_other_label(t, s);
            // A closed name glued to its digits may be a place's code (武汉0263518): a blank must part them.
            const bool numbered = number_after(c, e) && (padded || (e < c.size() && name_blank(c[e])));
            if (numbered || noted || (padded && bracketed)) {
                out.push_back({s, e, Kind::Person, Source::Rule});
                s = e;
            }
            break;
        }
    }
    // 晋师傅（晋永强）: the surname within the four chars before the bracket, the name ending at the close or a
    // comma.
    for (std::size_t b = 1; b + 3 < c.size(); ++b) {
        if (c[b] != U'（' && c[b] != U'(') continue;
        const std::size_t s = b + 1;
        for (std::size_t e = std::min(c.size() - 1, s + 4); e >= s + 2; --e) {
            if (!in_set(c[e], U"）)，,")) continue;
            const std::u32string_view v(c.data() + s, e - s);
            if (!closed_name(v, true)) continue;
            const std::size_t k = leading_surname(v);
            bool same = false;
            for (std::size_t q = b; q > 0 && b - q < 4 && is_cjk(c[q - 1]) && !same; --q)
                same = std::u32string_view(c.data() + q - 1, std::min(k, b - q + 1)) == v.substr(0, k);
            if (same) out.push_back({s, e, Kind::Person, Source::Rule});
            break;
        }
    }
}

}  // namespace

bool is_grid_blank(char32_t c) { return c == U' ' || c == U'\u3000' || c == U'\t'; }

bool grid_label_word(std::u32string_view closed) {
    if (closed.size() < 2 || closed.size() > 6) return false;
    if (in_words(closed, LABEL_WORDS) || in_words(closed, NAME_COLUMN_WORDS)) return true;
    return tab_tables::col_kind(utf8::encode(closed.data(), closed.data() + closed.size())).has_value();
}

}  // namespace quorl::rules::grid

namespace quorl::rules {
bool is_grid_label_word(std::u32string_view closed) { return grid::grid_label_word(closed); }
}  // namespace quorl::rules

namespace quorl::rules::grid {

bool spaced_name(std::u32string_view v, bool any_surname) {
    // The name's chars closed up, and the widths of the runs of blanks between them and where they stand.
    std::u32string closed;
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // (chars before the run, its width)
    char32_t pad = 0;
    for (std::size_t i = 0; i < v.size();) {
        if (!name_blank(v[i])) {
            if (!is_cjk(v[i])) return false;
            closed.push_back(v[i++]);
            continue;
        }
        // One kind of blank pads a name; its run is measured as a fixed-width screen shows it.
        if (pad == 0) pad = v[i];
        std::size_t j = i, width = 0;
        while (j < v.size() && name_blank(v[j])) {
            if (v[j] != pad) return false;
            width += v[j++] == U' ' ? 1 : 2;
        }
        if (i == 0 || j == v.size() || width > 4) return false;
        runs.emplace_back(closed.size(), width);
        i = j;
    }
    if (runs.empty() || closed.size() < 2 || closed.size() > 4) return false;
    // A blank after the surname (王  芳, 欧阳 明辉, 令狐 安然), or one after every char (卓 思 远, 司 马 睿); a
    // blank later in the name no wider than the first one (柏  雨 晴), else it parts two cells.
    const std::size_t k = closed.size() >= 3 && leading_surname(closed) == 2 ? 2 : 1;
    const bool every_char = runs.size() == closed.size() - 1;
    if (runs.front().first != k && !(every_char && runs.front().first == 1)) return false;
    for (const auto& r : runs)
        if (r.second > runs.front().second) return false;
    const std::u32string_view surname = std::u32string_view(closed).substr(0, k);
    const std::u32string_view given = std::u32string_view(closed).substr(k);
    if (given.empty() || given.size() > 2) return false;
    if (k == 1 && !(any_surname ? is_any_surname(surname[0]) : is_clear_surname(surname[0]))) return false;
    if (!std::ranges::all_of(given, persons::is_given_char)) return false;
    if (grid_label_word(closed) || in_words(closed, NOT_NAME_CELLS)) return false;
    return !starts_with_name_stop_word(closed.data(), closed.data() + closed.size());
}

std::vector<Piece> join_spaced(std::u32string_view line, const std::vector<Piece>& pieces) {
    std::vector<Piece> out;
    out.reserve(pieces.size());
    auto single_han = [&](std::size_t i) { return pieces[i].size == 1 && is_cjk(line[pieces[i].start]); };
    // A word is spaced out evenly (联 系 电 话); a wider gap parts two words (姓  名    签  到).
    auto evenly_spaced = [&](std::size_t i, std::size_t j) {
        for (std::size_t k = i + 2; k < j; ++k)
            if (pieces[k].start - pieces[k - 1].start != pieces[i + 1].start - pieces[i].start) return false;
        return true;
    };
    // Two label words one after the other (姓 名 性 别) are two cells, and so is a label word before the
    // start of the next one (姓 名 性): a word the classifier names only by a part it holds begins no
    // longer label than the word it starts with.
    auto two_label_words = [](std::u32string_view w) {
        for (std::size_t k = 2; k + 2 <= w.size(); ++k)
            if (grid_label_word(w.substr(0, k)) && grid_label_word(w.substr(k))) return true;
        if (in_words(w, LABEL_WORDS) || in_words(w, NAME_COLUMN_WORDS)) return false;
        for (std::size_t k = 2; k < w.size(); ++k)
            if (grid_label_word(w.substr(0, k))) return true;
        return false;
    };
    auto span_of = [&](std::size_t i, std::size_t j) {
        return Piece{pieces[i].start, pieces[j].start + pieces[j].size - pieces[i].start};
    };
    for (std::size_t i = 0; i < pieces.size();) {
        // A label word spaced out char by char (姓  名, 经 办 人): the longest one.
        if (single_han(i)) {
            std::size_t run = i;
            while (run < pieces.size() && run - i < 6 && single_han(run)) ++run;
            bool joined = false;
            for (std::size_t j = run; j >= i + 2 && !joined; --j) {
                const Piece whole = span_of(i, j - 1);
                if (evenly_spaced(i, j) && grid_label_word(closed_up(text_of(line, whole))) &&
                    !two_label_words(closed_up(text_of(line, whole)))) {
                    out.push_back(whole);
                    i = j;
                    joined = true;
                }
            }
            if (joined) continue;
        }
        // A lone surname and its given name (王  芳, 沈 国平, 欧阳 明辉), or a name spaced out char by char
        // (卓 思 远, 柏  雨 晴, 司 马 睿); never across a TAB. Of a run of single chars, a name of three is
        // taken where the chars after it do not pair off into names better (王 芳 李 明 is two names).
        auto joins = [&](std::size_t from, std::size_t count) {
            if (from + count > pieces.size()) return false;
            for (std::size_t k = from; k < from + count; ++k)
                if (pieces[k].size > 2) return false;
            return spaced_name(text_of(line, span_of(from, from + count - 1)), true);
        };
        auto gap = [&](std::size_t k) {
            std::size_t width = 0;
            for (std::size_t p = pieces[k].start + pieces[k].size; p < pieces[k + 1].start; ++p)
                width += line[p] == U' ' ? 1 : 2;
            return width;
        };
        const bool pair = joins(i, 2);
        // Two pairs padded alike inside (桂  恩 申  磊) are two names whatever parts them.
        const bool pairs_after = pair && joins(i + 2, 2) && (gap(i + 1) >= gap(i) || gap(i + 2) == gap(i));
        if (!pairs_after && joins(i, 3)) {
            out.push_back(span_of(i, i + 2));
            i += 3;
            continue;
        }
        if (pair) {
            out.push_back(span_of(i, i + 1));
            i += 2;
            continue;
        }
        out.push_back(pieces[i]);
        ++i;
    }
    return out;
}

std::vector<Piece> padded_names_of_list(std::u32string_view list) {
    // The pieces between blanks and list marks; the joined ones that hold a blank are the padded names.
    std::vector<Piece> pieces;
    auto parts = [](char32_t c) { return is_grid_blank(c) || c == U'\r' || in_set(c, U"、，,；;"); };
    for (std::size_t i = 0; i < list.size();) {
        if (parts(list[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < list.size() && !parts(list[j])) ++j;
        pieces.push_back({i, j - i});
        i = j;
    }
    // A surname after a Latin given name and one blank (Esther 骆, Lucas 韩) is that person's whole name: it
    // joins no padded name with the chars after it (Esther 骆  申  磊 is 骆 and 申  磊). The pieces are joined
    // between such surnames.
    auto latin_led_surname = [&](std::size_t k) {
        const Piece& p = pieces[k];
        if (k == 0 || p.size != 1 || !is_cjk(list[p.start])) return false;
        const Piece& before = pieces[k - 1];
        return before.start + before.size + 1 == p.start && list[p.start - 1] == U' ' &&
               std::ranges::all_of(text_of(list, before), [](char32_t c) { return chars::is_ascii_alpha(c); });
    };
    std::vector<Piece> out;
    for (std::size_t from = 0; from < pieces.size();) {
        std::size_t to = from;
        while (to < pieces.size() && !latin_led_surname(to)) ++to;
        const std::vector<Piece> segment(pieces.begin() + static_cast<std::ptrdiff_t>(from),
                                         pieces.begin() + static_cast<std::ptrdiff_t>(to));
        for (const Piece& p : join_spaced(list, segment)) {
            const std::u32string_view v = text_of(list, p);
            if (v.find_first_of(U" \u3000") != std::u32string_view::npos && spaced_name(v, true)) out.push_back(p);
        }
        from = to + 1;
    }
    return out;
}

void names_by_their_neighbours(const CharText& t, std::vector<Span>& out) { neighbours_pass(t, out); }

void names_in_grids(const CharText& t, std::vector<Span>& out) {
    const std::size_t first = out.size();
    const auto& c = t.chars;
    std::optional<Header> header;
    // The rows of a run of weak rows, pushed when the run holds three rows or more.
    std::vector<std::pair<std::size_t, std::vector<Piece>>> run;
    auto close_run = [&] {
        if (run.size() >= 3)
            for (const auto& [offset, names] : run)
                for (const Piece& p : names)
                    out.push_back({offset + p.start, offset + p.start + p.size, Kind::Person, Source::Rule});
        run.clear();
    };
    for (std::size_t a = 0; a <= c.size();) {
        std::size_t b = a;
        while (b < c.size() && c[b] != U'\n') ++b;
        const std::u32string_view line(c.data() + a, b - a);
        const std::vector<Piece> pieces = join_spaced(line, split(line));

        // A line of TABs or bars is a table the table passes read (and close) by their own rules.
        const bool separated = line.find_first_of(U"\t|") != std::u32string_view::npos;
        if (std::optional<Header> h = separated ? std::nullopt : read_header(line, pieces)) {
            header = std::move(h);
            close_run();
        } else if (pieces.empty()) {
            header.reset();
            close_run();
        } else {
            // Each row names a person under every name column, or the grid has ended (a note, a summary
            // row, a line of prose).
            if (header && !separated) {
                std::vector<Piece> names;
                for (std::size_t col : header->name_columns)
                    if (const std::optional<Piece> p = under(*header, col, line, pieces);
                        p && column_name(text_of(line, *p)))
                        names.push_back(*p);
                if (names.empty()) header.reset();
                for (const Piece& p : names)
                    out.push_back({a + p.start, a + p.start + p.size, Kind::Person, Source::Rule});
            } else {
                header.reset();
            }
            const RowReading r = read_row(line, pieces);
            if (r.strong)
                for (const Piece& p : r.names)
                    out.push_back({a + p.start, a + p.start + p.size, Kind::Person, Source::Rule});
            if (r.weak || r.strong) run.emplace_back(a, r.names);
            else close_run();
        }
        if (b == c.size()) break;
        a = b + 1;
    }
    close_run();
    grids_without_name_headers(t, out);
    spaced_field_values(t, out);
    padded_names_after_posts(t, out);
    padded_speakers(t, out);
    neighbours_pass(t, out);
    // A row of a list under a name header is read both ways: each name is given once.
    std::set<std::pair<std::size_t, std::size_t>> seen;
    const auto kept = std::stable_partition(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                            [&](const Span& s) { return seen.emplace(s.start, s.end).second; });
    out.erase(kept, out.end());
}

}  // namespace quorl::rules::grid
