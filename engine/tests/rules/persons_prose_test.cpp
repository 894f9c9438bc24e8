// Chinese person names in running text and beside a field's label: the person's word before a name set
// apart by blanks, and the surnames the tables hold for it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "rules/passes.h"

namespace {

using namespace quorl;

struct ProseNameCase {
    std::string text;
    std::vector<std::string> expected;
};

void expect_prose_names(const std::vector<ProseNameCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(pass_test::run_texts(rules::person_names, c.text, Kind::Person, pass_test::Order::Position),
                  c.expected)
            << c.text;
}

// A padded name's surname never is the last char of the person's word before it (人员 ends a word: 员 is no
// surname there), and two chars of a name before a blank are no post of their own (晏长 is no 校长): either
// would mask a char or two of the name and leave the rest readable.
TEST(PersonNamesInProse, NoPaddedNameCutFromAWordOrAName) {
    expect_prose_names({
        {"四至：东至 晏长林 宅、南至 村道\n", {}},
        {"户主与长子 晏长林 户口未分\n", {"晏长林"}},
        {"接待人员 房冠宇答复会处理。\n", {}},
        {"校长 邝  睿到场\n", {"邝  睿"}},
        {"家属宗  敏陪护\n", {"宗  敏"}},
    });
}

// Surnames that are also common words (把, 保, 税) start a name where a label and its colon stand before it,
// closed up or padded to a column's width; the words they start there (保卫科, 税务局) and the same chars in
// running text are no names. A rare surname (侬) is taken after a label like any other.
TEST(PersonNamesInProse, WordlikeSurnamesAfterALabel) {
    expect_prose_names({
        {"值班主管：把晓雯       交接人：窦建华\n", {"把晓雯", "窦建华"}},
        {"复核人：保志强    审核人：冶文静\n", {"保志强", "冶文静"}},
        {"联系人：税  杰      电话：0816-2200 000\n", {"税  杰"}},
        {"质控员：侬秀兰\n", {"侬秀兰"}},
        {"保管人：保卫科\n监护人：保姆\n联系人：税务专管员\n", {}},
        {"请把材料交给保安，税费另计。\n", {}},
    });
}

// A name closed up and set apart by one blank after a person's word in running text is taken whole where a
// blank, a bracket, a mark or the line's end closes it: a surname-led name, a transliterated one, a familiar
// form of a surname. A plain word after such a word, a label there, or a name that runs on into the sentence
// without a break is none.
TEST(PersonNamesInProse, NamesSetApartAfterAPersonsWord) {
    expect_prose_names({
        {"盲样由质控员 侬晓梅 编码。\n", {"侬晓梅"}},
        {"来电称接待人员 房冠宇 答复会处理。\n", {"房冠宇"}},
        {"暂扣凭单由经办关员 卜文昊（关员号 440000）开具\n", {"卜文昊"}},
        {"联系人为甲方之子 闵俊杰，电话另附。\n", {"闵俊杰"}},
        {"上门的安装师傅 老鄢 电话另附\n", {"老鄢"}},
        {"由质检员 阿依古丽 复核\n", {"阿依古丽"}},
        {"项目经理 负责 协调\n同事 关系 很好\n本人 签字 确认\n律师 事务所 名称\n", {}},
        {"负责人 单位 名称\n委托 代理 合同\n审核人 日期：2026-01-01\n", {}},
        {"工作人员 高度重视此事\n", {}},
    });
}

// An adviser, a secretary and the members of a board or a committee name a person as a form's field, after a
// colon or a blank: the name is taken whole (a compound surname with both given chars), so that a recogniser
// that takes part of it leaves nothing readable. In running text the same words name nobody.
TEST(PersonNamesInProse, AdvisersSecretariesAndMembersAsFields) {
    expect_prose_names({
        {"顾问：鲜于晓晴   合同号：HT-0001\n", {"鲜于晓晴"}},
        {"驻村第一书记：蒋海潮（省局选派）\n", {"蒋海潮"}},
        {"答辩委员会：委员 尉迟芳、 甘玉林\n", {"尉迟芳"}},
        {"法律顾问 服务费另计\n党委书记 高度重视\n", {}},
        // a court's clerk is 书记员, no secretary before a name that starts with 员
        {"书记员  厍 婷\n", {"厍 婷"}},
    });
}

// English labels of forms and commit messages and the English posts written before a name take a Chinese
// name after them; the same posts before a plain word do not.
TEST(PersonNamesInProse, ChineseNamesAfterEnglishLabelsAndPosts) {
    expect_prose_names({
        {"Reported-by: 甄立强 (客户财务)\n", {"甄立强"}},
        {"Approved by: 庞启帆\n", {"庞启帆"}},
        {"cancellation fee waived by GM 王启远.\n", {"王启远"}},
        {"CEO 致辞\nPM 项目进度\n", {}},
    });
}

// A post after a department or a field whose last char is a surname (工程主管, 保安主管, 安全主管) names no
// person by that surname; a surname and a post standing alone do.
TEST(PersonNamesInProse, PostsAfterADepartmentWord) {
    expect_prose_names({
        {"检查人：工程主管仲建安（电话另附）\n", {"仲建安"}},
        {"联系保安主管处理，由工程经理负责，课程主任审核，请安全主管到场。\n", {}},
        {"程经理您好\n", {"程经理"}},
    });
}

}  // namespace
