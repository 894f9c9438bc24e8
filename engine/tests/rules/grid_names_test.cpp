// Names in grids: spaced names and spaced header words read as one cell, rows of names and of names with
// amounts, name columns under a header of labels, and the tables that read padded names whole.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "quorl/utf8.h"
#include "rules/grid_names.h"
#include "rules/passes.h"

namespace {

using namespace quorl;

TEST(GridNames, SpacedNames) {
    struct Case {
        std::u32string text;
        bool any_surname;
        bool expected;
    };
    const std::vector<Case> cases = {
        {U"王  芳", false, true},            // a two-char name padded to three
        {U"沈 国平", false, true},           // a blank between surname and given name
        {U"欧阳 明辉", false, true},         // a compound surname
        {U"李\u3000\u3000娜", false, true},  // ideographic spaces
        {U"付 磊", true, true},              // a surname that is also a word, where a column vouches for it
        {U"付 磊", false, false},            // … and nowhere else
        {U"刀  玉罕", true, true},           // surnames of minorities that are words too (刀, 赛)
        {U"赛  娜", true, true},
        {U"刀  玉罕", false, false},
        {U"疏  岚", true, true},  // rare surnames (疏, 拓)
        {U"拓 雨萱", true, true},
        {U"金  额", true, false},  // spaced header words are labels
        {U"单  价", true, false},
        {U"籍  贯", true, false},
        {U"时  间", true, false},
        {U"高 兴", true, false},      // a common word
        {U"王 芳芳芳", true, false},  // three given chars
        {U"王     芳", true, false},  // more blanks than a column pads with
        {U"王\t芳", true, false},     // a TAB parts two cells
        // spaced out char by char, or the compound surname spaced inside
        {U"卓 思 远", false, true},
        {U"柏  雨 晴", false, true},  // the blank in the given name no wider than the first
        {U"司 马 睿", false, true},
        {U"令狐 安然", false, true},
        {U"卓 思  远", true, false},       // a wider blank later parts a cell
        {U"丁  伟\u3000蔡", true, false},  // two kinds of blank: two cells
        {U"周 一", true, false},           // a day
        {U"王 男", true, false},           // no given-name char
        {U"张三", true, false},            // no blank
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::grid::spaced_name(c.text, c.any_surname), c.expected)
            << utf8::encode(c.text.data(), c.text.data() + c.text.size());
}

// The cells of a grid line after the spaced words are joined back.
std::vector<std::string> joined_cells(const std::u32string& line) {
    std::vector<rules::grid::Piece> pieces;
    for (std::size_t i = 0; i < line.size();) {
        if (rules::grid::is_grid_blank(line[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && !rules::grid::is_grid_blank(line[j])) ++j;
        pieces.push_back({i, j - i});
        i = j;
    }
    std::vector<std::string> out;
    for (const auto& p : rules::grid::join_spaced(line, pieces))
        out.push_back(utf8::encode(line.data() + p.start, line.data() + p.start + p.size));
    return out;
}

TEST(GridNames, JoinSpacedWordsAndNames) {
    struct Case {
        std::u32string line;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {U"序号  姓  名    部门", {"序号", "姓  名", "部门"}},
        {U"1  王  芳  财务部", {"1", "王  芳", "财务部"}},
        {U"欧阳 明辉 市场部", {"欧阳 明辉", "市场部"}},
        {U"经 办 人  收 款 人", {"经 办 人", "收 款 人"}},  // three-char labels, evenly spaced
        {U"姓  名      签  到", {"姓  名", "签  到"}},      // a wider gap parts two words
        {U"姓 名 性 别", {"姓 名", "性 别"}},               // two label words, not one
        {U"合  计  1000", {"合  计", "1000"}},              // a summary word, no name
        {U"王 芳 李 明", {"王 芳", "李 明"}},
        {U"王\t芳", {"王", "芳"}},          // never across a TAB
        {U"张三  李四", {"张三", "李四"}},  // whole names stay apart
        {U"卓 思 远  王  芳", {"卓 思 远", "王  芳"}},
        {U"柏  雨 晴  汪  洁", {"柏  雨 晴", "汪  洁"}},
        {U"王 芳 李 明", {"王 芳", "李 明"}},      // four chars evenly spaced pair off
        {U"桂  恩 申  磊", {"桂  恩", "申  磊"}},  // two pairs padded alike, one blank between
        {U"柏  雨 晴 汪", {"柏  雨 晴", "汪"}},
        {U"丁  伟\u3000蔡 嘉欣\u3000司马 云", {"丁  伟", "蔡 嘉欣", "司马 云"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joined_cells(c.line), c.expected) << utf8::encode(c.line.data(), c.line.data() + c.line.size());
}

struct NameCase {
    std::string text;
    std::vector<std::string> expected;
};

void expect_names(const std::vector<NameCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(pass_test::run_texts(rules::person_names, c.text, Kind::Person, pass_test::Order::Position),
                  c.expected)
            << c.text;
}

TEST(GridNames, RowsOfNamesAndAmounts) {
    expect_names({
        {"张建国　李秀英　王磊　赵志刚\n", {"张建国", "李秀英", "王磊", "赵志刚"}},
        {"签到：\n葛建华  卢  敏  骆志远\n", {"葛建华", "卢  敏", "骆志远"}},
        {"刘德福 500元  陈桂兰 300元\n", {"刘德福", "陈桂兰"}},
        {"¥200  蔡文斌  ¥300  潘雪梅\n", {"蔡文斌", "潘雪梅"}},
        // one name a row: a list where three rows or more stand together
        {"1. 邹一鸣\n2. 龚 倩\n3. 褚秋实\n", {"邹一鸣", "龚 倩", "褚秋实"}},
        {"郝建平 1000元\n钟 雪 500元\n顾文杰 200元\n", {"郝建平", "钟 雪", "顾文杰"}},
        {"郝建平 1000元\n", {}},                       // a single row
        {"410184199706220000  毋晨曦\n", {"毋晨曦"}},  // a name beside its identity number
        {"13800001111 石家庄\n", {}},
        {"王芳 李明 13800001111\n", {"李明"}},  // the number is one person's, the row no list: only the name beside it
        // rows that are no list of names
        {"张家港 石家庄 王府井\n", {}},
        {"今天 明天 后天\n", {}},
        {"王芳 王芳 王芳\n", {}},        // one word three times
        {"王芳 李明 张伟 开会\n", {}},   // a word that is no name
        {"刘德福 500元  陈桂兰\n", {}},  // two names, one amount
        {"方法 方案 方向\n", {}},
    });
}

TEST(GridNames, NameColumnsUnderAHeaderOfLabels) {
    expect_names({
        // a spaced header over one name column, names padded to one width
        {"姓  名\n王  芳\n沈 国平\n欧阳 明辉\n", {"王  芳", "沈 国平", "欧阳 明辉"}},
        // two name columns, a row that leaves the second empty
        {"姓  名      签  到\n王  芳      王  芳\n沈 国平\n", {"王  芳", "王  芳", "沈 国平"}},
        // a summary row ends the grid; what follows is not read as a name of the column
        {"捐款人    金额\n史 蕾     200\n合  计    200\n孟  凡 说明\n", {"史 蕾"}},
        // a blank line ends it
        {"签名\n邵  勤\n\n贝 宁\n", {"邵  勤"}},
        // headers that are spaced labels and no names
        {"性  别  男\n合  计  1000\n备  注  无\n签  字\n日  期  2024-01-01\n金  额  500元\n序 号  单 价  数 量\n", {}},
        // a TAB table is the table passes' to read
        {"签名\t备注\n\n\n邹  平\t无\n", {}},
    });
}

TEST(GridNames, GridsWhoseHeaderNamesNoPersonColumn) {
    expect_names({
        // a duty rota: several names a row, padded every way, rare and compound surnames
        {"日期    带班领导    值班员        早班\n"
         "周一    汪  洁      卓 思 远      司 马 睿\n"
         "周二    蔺晓东      苟  明        令狐 安然\n",
         {"汪  洁", "卓 思 远", "司 马 睿", "蔺晓东", "苟  明", "令狐 安然"}},
        // a bed list: minority names, an empty bed, the class after the names
        {"房间  床位1     床位2       床位3     班级\n"
         "301   尕藏才让  乌兰其其格  次仁央宗  高二(3)班\n"
         "302   帕丽达    （空）      蒉 晨     高二(4)班\n",
         {"尕藏才让", "乌兰其其格", "次仁央宗", "帕丽达", "蒉 晨"}},
        // no header; a summary cell and a day are no names
        {"1   巫马 俊   端木 青   Anna Weber\n2   濮阳 华   杞  宁    合计\n",
         {"巫马 俊", "端木 青", "Anna Weber", "濮阳 华", "杞  宁"}},
        // grids of classes, departments, jobs and places: no names
        {"周一    财务部    保安      初二(3)班\n周二    技术部    厨师      初一(1)班\n", {}},
        {"早班    休息      请假\n中班    出差      —\n", {}},
        // a row of names beside rows of clauses, posts and places: only the names
        {"第三条    设备验收    品牌经理\n第四条    万达广场片  中国台湾\n龚 晨      欧阳 慧    父亲\n",
         {"龚 晨", "欧阳 慧"}},
        // a header joined to its row by a wrapped line is no name
        {"早班        中班周一        汪  洁        卓 思 远\n周二        蔺晓东      苟  明\n",
         {"汪  洁", "卓 思 远", "蔺晓东", "苟  明"}},
    });
}

TEST(GridNames, PaddedNamesInAListAfterALabel) {
    expect_names({
        {"签到：丁  伟　蔡 嘉欣　司马 云\n", {"丁  伟", "蔡 嘉欣", "司马 云"}},
        {"值班人员：汪  洁、卓 思 远\n", {"汪  洁", "卓 思 远"}},
        {"出席：钮 文涛、贲  强、郗一凡\n", {"钮 文涛", "贲  强", "郗一凡"}},
        // the signature word in brackets after the label
        {"调解员（签名）：柯文静  巫立新\n", {"柯文静", "巫立新"}},
        // a Latin given name before a surname alone: the padded name after it is another person's
        {"组员：廖  岚  Nora 甘  卜  瑶  仝  凯\n", {"廖  岚", "卜  瑶", "仝  凯"}},
        {"当班：伏  勇（队长）、Ivan 韦、包  江\n", {"伏  勇", "韦", "包  江"}},
    });
}

TEST(GridNames, SpacedNamesAsFieldValues) {
    expect_names({
        {"姓  名：沈 国平\n", {"沈 国平"}},
        {"经办人：王  芳  日期：2024-05-01\n", {"王  芳"}},
        {"收款人 欧阳 明辉\n", {"欧阳 明辉"}},
        {"孩子母亲程 璐（电话：18011426609）", {"程 璐"}},
        {"金  额：单 价\n", {}},
        {"我们 王 芳菲 一起", {}},  // no label before it
        // a name spaced out char by char keeps its last char, whatever follows it
        {"户主姓名  佟  广 才    户号  000123\n", {"佟  广 才"}},
        {"户主：贲 丽 华，与户主关系：本人\n", {"贲 丽 华"}},
        {"姓名：王  芳 男\n", {"王  芳"}},                         // the sex after the name is no given-name char
        {"发件人: \"贲  丽华\" <x@example.com>\n", {"贲  丽华"}},  // in quotes after the label
    });
}

TEST(GridNames, PaddedNamesAfterPostsAndAsSpeakers) {
    expect_names({
        {"秘  书：戚  晓（博士）\n", {"戚  晓"}},
        {"主  席：伍  德明 教授\n", {"伍  德明"}},
        {"副主席：柴 晓 慧、郦  思 远\n", {"柴 晓 慧", "郦  思 远"}},
        {"向  丹：收到\n龙  腾：好的，马上到\n", {"向  丹", "龙  腾"}},
        // spaced labels and posts stay labels, unpadded words are no names here
        {"秘  书：\n单  位：财务部\n时  间：上午\n经  理：好的\n", {}},
        {"主席：致辞\n", {}},
        // a form's padded labels: a lone padded head, or one beside a label, is no speaker
        {"路  线：甲\n", {}},
        {"备  注：无\n向  丹：收到\n", {}},
    });
}

TEST(GridNames, NamesThatTheirNeighboursVouchFor) {
    expect_names({
        // a name before its identity number, its mobile or a landline, whatever heads the line
        {"3. 追风少年 靳宇航 370203200302231657 15002829174\n", {"靳宇航"}},
        {"| 宁波某某租赁有限公司 | 钭建东 0574-8731 6620\n", {"钭建东"}},
        {"     妻 疏  岚  340104199001180323  18055130093\n", {"疏  岚"}},
        {"领队：野狼（霍  刚 13981025517） 收队：阿飞\n", {"霍  刚"}},
        // a padded name with a note in brackets after it, or alone in brackets
        {"翻译：邬  刚（汉语—英语）\n", {"邬  刚"}},
        {"           柴  蓉（女儿）    电话：略\n", {"柴  蓉"}},
        {"我朋友大壮（邹  凯）也想要\n", {"邹  凯"}},
        // a full name in brackets after a form of address of its surname
        {"宁伯（宁德茂）\t和平里小区1号楼\n", {"宁德茂"}},
        {"学生：小笪（笪一航，一鸣弟弟）\n", {"笪一航"}},
        // titles spaced out on their own line, labels, words and numbers that are no one's
        {"              章  程（草案）\n范  本（试行）\n方  案（一）\n", {}},
        {"学  历：高  中（含中专）\n合  计（元）\n", {}},
        {"套餐A 680元 房东 13800001111\n编号 1234567 总价 1,286,400.00\n", {}},
        {"车型（宝马） 职务（高管） 单位（盖章）\n", {}},
        {"张伟 1380000111122223333\n", {}},                       // too many digits for one number
        {"电动自行车 武汉0263518\n车籍 武汉 13800001111\n", {}},  // a place before a code or a number
    });
}

// The texts of the Person spans the table passes find, in text order.
std::vector<std::string> table_persons(const std::string& text) {
    std::vector<std::string> persons;
    for (const auto& [kind, value] : pass_test::run_pass(rules::tab_tables::detect, text, pass_test::Order::Position))
        if (kind == Kind::Person) persons.push_back(value);
    return persons;
}

// Through the table passes: a padded name is one cell, never cut after its surname; a spaced header word
// names its column.
TEST(GridNames, TablesReadPaddedNamesWhole) {
    const auto found = table_persons;
    EXPECT_EQ(found("序号  姓名      工号\n3     沈 国平   A0103\n4     欧阳 明辉 A0104\n"),
              (std::vector<std::string>{"沈 国平", "欧阳 明辉"}));
    EXPECT_EQ(found("序号  姓  名    部门      电话\n1     王  芳    财务部    13800001111\n"
                    "2     沈 国平   技术部    13800002222\n"),
              (std::vector<std::string>{"王  芳", "沈 国平"}));
    EXPECT_EQ(found("姓名\t部门\n沈 国平\t技术部\n"), (std::vector<std::string>{"沈 国平"}));
    // a department before a spaced name in its cell: the whole name
    EXPECT_EQ(found("姓名\t电话\n财务部 沈 国平\t13800002222\n"), (std::vector<std::string>{"沈 国平"}));
}

// A name column vouches for a padded name that no surname table holds (a Tibetan, Dai or Yi name): the
// whole cell, blanks inside; a blank that parts such a name in a space-aligned row makes the row one token
// longer than its header, its next cell still under the header's next word.
TEST(GridNames, NameColumnsVouchForPaddedNamesWithoutASurname) {
    const auto found = table_persons;
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"卡号,姓名,性别,手机\nK01,岩  帕,男,13800001111\nK02,尼  玛,女,13800002222\n"
         "K03,阿依 古,女,13800003333\nK04,合  计,,\n",
         {"岩  帕", "尼  玛", "阿依 古"}},
        {"序号 姓名      工种    电话\n1    邵 安平   木工    13800001111\n2    吉克 曲布  钢筋工  13800002222\n"
         "3    阿说 木呷  普工    13800003333\n",
         {"邵 安平", "吉克 曲布", "阿说 木呷"}},
        // a row one token longer for a note at its end: its next cell stands under no header word
        {"序号 姓名 工种 电话\n1 娜娜 普工 13800001111 请假\n", {"娜娜"}},
    };
    for (const Case& c : cases) EXPECT_EQ(found(c.text), c.expected) << c.text;
}

}  // namespace
