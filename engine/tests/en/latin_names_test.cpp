// Names in Latin letters found whole by the English-language detector: every word of a name after its
// cue, in a name column, after a signature dash or beside a Chinese name, and nothing where the words
// name a company, a place, a month or a form's field. Each case lists the person texts found, in the
// order of their start; a name found at one place by several passes is listed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "en/en.h"
#include "en/latin_names.h"
#include "quorl/rules.h"
#include "pass_test_support.h"
#include "detect/detectors.h"

namespace {

using namespace quorl;

struct Case {
    std::string text;
    std::vector<std::string> persons;
};

// The distinct texts of the Person spans en::detect appends, by position; a span inside a longer one
// found at the same place is left out, as resolution drops it.
std::vector<std::string> persons(const std::string& text) {
    CharText t(text);
    auto spans = pass_test::pass_spans(en::detect, t, pass_test::Order::Position);
    std::erase_if(spans, [](const Span& s) { return s.kind != Kind::Person; });
    std::vector<std::string> found;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        const bool inside = std::ranges::any_of(spans, [&](const Span& o) {
            return o.start <= s.start && s.end <= o.end && (o.end - o.start) > (s.end - s.start);
        });
        const bool again = i > 0 && spans[i - 1].start == s.start && spans[i - 1].end == s.end;
        if (!inside && !again) found.push_back(t.slice(s.start, s.end));
    }
    return found;
}

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(persons(c.text), c.persons) << "text: " << c.text;
}

TEST(LatinNames, PinyinNamesInBothOrdersAndCases) {
    check({
        {"联系人：Qiao Yufan", {"Qiao Yufan"}},
        {"Name: GUO Mingze", {"GUO Mingze"}},
        {"Passenger: Hao ZHENG", {"Hao ZHENG"}},  // a short given name before a surname in capitals
        {"客户：Shangguan Ruolan 13800000000", {"Shangguan Ruolan"}},
        {"Attn: Zhou Xiao-long", {"Zhou Xiao-long"}},
        {"乘客姓名：FENG/YUTONG", {"FENG/YUTONG"}},  // a ticket's SURNAME/GIVEN
    });
}

TEST(LatinNames, WesternNamesWithLettersBeyondAsciiAndParticles) {
    check({
        {"Dear Görkem Ødegård,", {"Görkem Ødegård"}},
        {"Contact: Lise-Marie Vögele", {"Lise-Marie Vögele"}},
        {"Guest: Rafaela de los Santos", {"Rafaela de los Santos"}},
        {"Guest: Rafaela de la Vega", {"Rafaela de la Vega"}},
        {"Dear Mr. O'Donnell,", {"Mr. O'Donnell"}},
        {"Dear Ms. ter Horst,", {"ter Horst"}},
        {"Dear LIANG Qiuyu,", {"LIANG Qiuyu"}},
        {"Signed: Joost van der Wal", {"Joost van der Wal"}},
        {"Prof. Łucja Wróblewska", {"Prof. Łucja Wróblewska"}},
    });
}

TEST(LatinNames, MultiPartNamesOfSoutheastAsiaTibetAndMongolia) {
    check({
        {"Name: Pham Thi Huong", {"Pham Thi Huong"}},
        {"Applicant: Hafiz Iskandar bin Yusof", {"Hafiz Iskandar bin Yusof"}},
        {"Name: Nurul Aina binti Kamal, Tel 012", {"Nurul Aina binti Kamal"}},
        {"新娘 Bride：NOR AZLINA BINTI YUSOF", {"NOR AZLINA BINTI YUSOF"}},
        {"Groom: Harith Danial\nGuardian: Rosnah Ismail", {"Harith Danial", "Rosnah Ismail"}},
        {"Name: Ravi Shankar a/l Muniandy", {"Ravi Shankar a/l Muniandy"}},
        {"Name: Kavitha a/p Rajoo", {"Kavitha a/p Rajoo"}},
        {"Nama: Sutrisno", {"Sutrisno"}},  // one word after a name field
        {"英文名：LHAMO Pema", {"LHAMO Pema"}},
        {"姓名：Oyuunbileg Ganbold", {"Oyuunbileg Ganbold"}},
        {"住客：Vu Duc Thang", {"Vu Duc Thang"}},
        // a name the title pass found in part is extended over its last word
        {"Name: Ms. Tan Mei Ling\nTel: 1", {"Ms. Tan Mei Ling"}},
    });
}

TEST(LatinNames, WhereNamesStand) {
    check({
        {"From: Dieter Brandt <d.brandt@example.com>", {"Dieter Brandt"}},
        {"To: Anneke Visser; cc: Tomasz Kowal", {"Anneke Visser", "Tomasz Kowal"}},
        {"Thanks again\n— Obinna Eze", {"Obinna Eze"}},
        {"受送达人：黄子谦（Chi Him WONG）", {"Chi Him WONG"}},
        {"we spoke to your colleague Jessica Fairbanks yesterday", {"Jessica Fairbanks"}},
        // a whole name found once is found wherever it stands again
        {"Applicant: Hafiz Iskandar bin Yusof\n签字确认：Hafiz Iskandar bin Yusof 已阅",
         {"Hafiz Iskandar bin Yusof", "Hafiz Iskandar bin Yusof"}},
        // a one-word name after an address line's cue only when it is a known given name
        {"To: Olivia\nFrom: Purchasing", {"Olivia"}},
    });
}

TEST(LatinNames, NameColumnsOfTables) {
    check({
        {"英文名\t部门\nBreeze\t销售部\nEcho\t财务部", {"Breeze", "Echo"}},
        {"| Passenger | Seat |\n|---|---|\n| Nguyen Van Hai | 12A |\n| LEE Soo-min | 12B |",
         {"Nguyen Van Hai", "LEE Soo-min"}},
        {"Guest Name,Room,Nights\nIngrid Halvorsen,1203,2\nGarden View,1204,1", {"Ingrid Halvorsen"}},
        // a column headed just Name in a table of goods: only known given names
        {"Name\tPrice\nSilver Kettle\t30\nAnna\t1", {"Anna"}},
        {"Name\tEmail\nHarriet Quist\th@example.com", {"Harriet Quist"}},
        // a payee's column of a bank's batch file, and a family name and a comma in an owner's column
        {"序号|收款人账号|收款人户名|金额\n0007|6222000000000000|PHAM MINH TUAN|4980.00", {"PHAM MINH TUAN"}},
        {"房号     业主姓名        面积\n2-101    Whitfield, Grace  98.20", {"Whitfield, Grace"}},
    });
    // A passport list splits the name into its parts: one word in capitals fills each part's cell.
    EXPECT_EQ(pass_test::run_texts(en::names_in_columns,
                                   "NO\tSURNAME\tGIVEN NAME\tSEX\n1\tQIU\tPING\tF\n2\tHOTEL\tROOM\tM", Kind::Person),
              (std::vector<std::string>{"QIU", "PING"}));
}

TEST(LatinNames, NamesOfEveryScriptAndOrderTakenWhole) {
    check({
        // Vietnamese letters beyond Latin-1 and a label that names a group of people.
        {"姓名：Phùng Thị Ngọc", {"Phùng Thị Ngọc"}},
        {"外籍学员：Bjørk Østergård", {"Bjørk Østergård"}},
        {"外籍学员：Doan Van Khoa", {"Doan Van Khoa"}},
        // A family name in capitals, a comma and the given names, as passports and folios write them.
        {"Guest Name: YILDIRIM, Elif Naz", {"YILDIRIM, Elif Naz"}},
        {"持卡人 KOVAČ, Marija Ana，有效期至", {"KOVAČ, Marija Ana"}},
        {"Name: Brandauer, Jürgen", {"Brandauer, Jürgen"}},
        // A registration list: the same family twice, each line whole.
        {"1. Lindemann, Klaus\n2. Lindemann, Petra", {"Lindemann, Klaus", "Lindemann, Petra"}},
        // Korean and Japanese names standing alone, family name first or last.
        {"1\tPark Seoyeon\t韩国\n2\tHaruka Morita\t日本", {"Park Seoyeon", "Haruka Morita"}},
        // Vietnamese names standing alone, a short weekday among their words.
        {"2\tDoan Van Khoa\t越南\n3\tNguyen Hieu\t越南", {"Doan Van Khoa", "Nguyen Hieu"}},
        {"Name: Le Thu Ha", {"Le Thu Ha"}},
        // Every name listed after one cue.
        {"参会人员：Hans Brenner、Aurélie Dubois、Sato Yuki", {"Hans Brenner", "Aurélie Dubois", "Sato Yuki"}},
        // Given names that are English words: only where a person stands.
        {"To: May\nCc: Will", {"May", "Will"}},
        {"Will 13900001111\n2. Rose：13900002222\n王立\tHope\t+65 9123 4567", {"Will", "Rose", "Hope"}},
        {"客户名单\n姓名\t电话\nRose\t13900003333", {"Rose"}},
    });
}

// A given name with a Chinese surname after it, with or without a blank: the rule hub runs this pass with
// the person rules' surnames.
TEST(LatinNames, GivenNameWithAChineseSurnameAfterIt) {
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"联系人：Leo 晏 13900001111", {"Leo 晏"}},
        {"Cathy吴 13900002222\nTony 乔总", {"Cathy吴", "Tony 乔"}},
        {"Monday 和 Friday 开会", {}},
        // A rare surname standing alone after the given name, and a given name of another language.
        {"服务顾问：Lily 谌\n组员：Esther 骆  申  磊", {"Lily 谌", "Esther 骆"}},
        // A word of kin glued to the given name goes with it; one that opens a longer word does not.
        {"[09:12] Joanna姐：收到\n谢谢Kevin哥", {"Joanna姐", "Kevin哥"}},
        {"Kevin哥们儿", {}},
        // A quoted value of an export: the quote opens the value, it glues nothing to the name.
        {"(1,'Amy 蔡','F'),(2,'O'Leo 蔡')", {"Amy 蔡"}},
    };
    for (const auto& c : cases) {
        const CharText t(c.text);
        std::vector<std::string> got;
        for (const Span& s : rules::detect(t)) {
            const std::string v(t.slice(s.start, s.end));
            // The mixed spans only: a Latin given name that other passes take alone is no concern here.
            const bool latin = v.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
            const bool han = std::ranges::any_of(v, [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
            if (s.kind == Kind::Person && latin && han) got.push_back(v);
        }
        std::ranges::sort(got);
        auto want = c.names;
        std::ranges::sort(want);
        EXPECT_EQ(got, want) << c.text;
    }
}

// Hong Kong and Macau names: the family name in capitals and both syllables of the given name, in either
// letter case, hyphened, or after a comma with an English name; places and headings that read the same
// way are no names.
TEST(LatinNames, HongKongAndMacauRomanisations) {
    check({
        {"申請人（英文）：TSOI Wing Kei", {"TSOI Wing Kei"}},
        {"  3. 何綺雯 HO Yee Man   女兒", {"HO Yee Man"}},
        {"姓名（葡文／英文）：IEONG CHON HOU", {"IEONG CHON HOU"}},
        {"Landlord CHAN Tai-man signed.", {"CHAN Tai-man"}},
        {"Name (English)：KWOK, Pui Shan Joyce", {"KWOK, Pui Shan Joyce"}},
        {"Office: 12 Shek Kip Mei Street, SHAM SHUI PO", {}},
        {"LAI CHI KOK ROAD", {}},
        {"WONG TAI SIN DISTRICT COUNCIL", {}},
        {"THE SO KIT CLUB", {}},
    });
}

// A name alone in its cell, led by a given name no English word spells; in a sentence, before a place
// word or a job title, or in capitals, it is left to the other passes.
TEST(LatinNames, NamesFillingTheirCells) {
    check({
        {"102   Théo Marchand           France       21FK30672", {"Théo Marchand"}},
        {"② Priya Raman Iyer\n③ 张伟", {"Priya Raman Iyer"}},
        {"2024301188      Anil Kumar  软件工程2401", {"Anil Kumar"}},
        {"  Maria da Graça Lopes   会员编号 MC-2019-0418", {"Maria da Graça Lopes"}},
        {"Margaret Whitfield 王女士", {"Margaret Whitfield"}},
        {"  Emily Manager", {}},
        {"  Victoria Harbour Hotel", {}},
        {"  Priya Raman said hello", {}},
    });
}

TEST(LatinNames, CommasAndWordNamesWithoutAPerson) {
    check({
        {"SAMSUNG, Seoul office", {}},
        {"HSBC, Hong Kong", {}},
        {"NOTE, Please sign", {}},
        {"Berlin, Germany", {}},
        {"Apple, Banana, Cherry", {}},
        {"May 2024 sales rose. Will it last?", {}},
        {"May 2024 13900001111\nWill ship 13900002222\nMarch 13900003333", {}},
        {"Colours: Rose Gold, Midnight", {}},
        {"Park Avenue, New York", {}},
        {"Chen 先生带了一台 Apple 电脑", {}},
        {"Do Not Disturb\nHo Chi Minh City\nLe Monde Diplomatique", {}},
        {"Meeting: Thu 5 Mar", {}},
    });
}

// Words that read like a name and are none: months, weekdays, companies, streets, countries, headings,
// form values and fields of things.
TEST(LatinNames, WordsThatNameNoPerson) {
    check({
        {"Name: United Kingdom", {}},
        {"Name: Marina Bay Sands Hotel", {}},
        {"Attn: Accounts Payable", {}},
        {"Product Name: Apple Watch", {}},
        {"Company Name: Acme Trading", {}},
        {"Upstream-Name: AppStream", {}},
        {"From: Finance Department", {}},
        {"To: All Staff", {}},
        {"Passenger: ADULT", {}},
        {"Guest: None", {}},
        {"DEAR SIR / MADAM", {}},
        {"INVOICE TOTAL", {}},
        {"Dear Board Members,", {}},
        {"Hi Team, Dear Sales Team,", {}},
        {"Date: Monday, January 5", {}},
        {"客户：Huawei Technologies", {}},
        {"Name: Lucas Tower, 3 Kent Road", {}},
        {"- Item One\n— Project Plan", {}},
        {"— Alder Bristow\n— Quince Harlow", {}},  // a list of dashes, not a signature
        {"we visited Victoria Harbour twice", {}},
        {"to James Troup's maintainership", {"James Troup"}},  // the possessive is no part of it
    });
}

// Names where nothing but their place announces them: after a cue written without its colon, in a list
// after a name already found, and written into Chinese text; and the words in those places that are no
// person's name.
TEST(LatinNames, NamesAfterBareCuesInListsAndInChineseText) {
    check({
        {"Consignee Sarah Al-Mansouri, Unit 5, Deira", {"Sarah Al-Mansouri"}},
        {"Attn Ms. Grace Whitcombe", {"Ms. Grace Whitcombe"}},
        {"cc Oscar Lindgren", {"Oscar Lindgren"}},
        {"Contact Sales Team", {}},
        {"Emergency Contact Number", {}},
        {"Recipient Hotel Lobby", {}},
        {"Managing Directors: Dr. Karl Vossberg, Ingrid Halvorsen, Petra Lindau",
         {"Dr. Karl Vossberg", "Ingrid Halvorsen", "Petra Lindau"}},
        {"301  Owen Hartley + Emily Hartley  UK", {"Owen Hartley", "Emily Hartley"}},
        {"Dr. Karl Vossberg, Munich Branch", {"Dr. Karl Vossberg"}},
        {"Dr. Karl Vossberg, Bavaria", {"Dr. Karl Vossberg"}},
        {"明天跟May Chan确认报价", {"May Chan"}},
        {"Oliver Pratt说他下周到", {"Oliver Pratt"}},
        {"用Rose Gold配色", {}},
        {"在Apple Store买的", {}},
        // A family name and two syllables, as Singapore and Malaysia romanise, between Chinese text on both sides.
        {"委员陈伟、Lim Boon Huat及王芳出席", {"Lim Boon Huat"}},
        {"奖学金得主为Ng Siew Mei同学", {"Ng Siew Mei"}},
        {"住在Ang Mo Kio大牌", {}},
        {"用Microsoft Visual Studio开发", {}},
    });
}

// Names vouched for by their place rather than a list: before a name found in a list, beside a Chinese
// name on the line, in a blank-aligned column headed Name, and a romanised given name alone after its
// full name; and what stands in those places but names no person.
TEST(LatinNames, NamesVouchedForByTheirPlace) {
    check({
        {"mentored two interns, Tran Thi Hoa and Farid bin Osman, last term", {"Tran Thi Hoa", "Farid bin Osman"}},
        {"Attendees: Wiebke Sandvoss, Ruth Lomax", {"Wiebke Sandvoss", "Ruth Lomax"}},
        {"Grand Marlow and Sophie Turner", {"Sophie Turner"}},
        {"  Name              Date of Birth   Passport No.\n  DOLMA Yangzom      04.09.1991      EK1234567\n"
         "  Oyelaran Tunde    12.02.1985      A02345678",
         {"DOLMA Yangzom", "Oyelaran Tunde"}},
        // Under a lone Name column of goods only a known given name is a person.
        {"  Name            Price    Qty\n  Silver Kettle   30       2\n  Imogen Clarke   12       1",
         {"Imogen Clarke"}},
        {"Reference for Mr. Jiang Haoran. Haoran led the study.", {"Mr. Jiang Haoran", "Haoran"}},
        {"外请主持 Leila Haddad 报价 8000", {"Leila Haddad"}},
        // Every item of a list after a name field, one word or more; a word of a place ends the list.
        {"姓名：Tsegaye、Dolkar / Pemba Lhamo", {"Tsegaye", "Dolkar", "Pemba Lhamo"}},
        {"Name: Tsegaye, Hotel Lobby", {"Tsegaye"}},
    });
}

// Names in running English: opening a sentence, after a lower-case word with letters beyond ASCII, one
// given name after another after a greeting, a title in capitals; and headings that open a sentence.
TEST(LatinNames, NamesInRunningText) {
    check({
        {"Clara Weiss will attend on Friday.", {"Clara Weiss"}},
        {"Thanks. Declan Moore signed it today.", {"Declan Moore"}},
        {"drafted by Aurélie Fontaine, reviewed by Kavya Iyer.", {"Aurélie Fontaine", "Kavya Iyer"}},
        {"Hi Chinedu and Minji,", {"Chinedu", "Minji"}},
        {"Passenger: MS IMOGEN FARRANT", {"IMOGEN FARRANT"}},
        {"Victoria Harbour is busy.", {}},
        {"Grace Period applies here.", {}},
        {"Project Overview\nClara Weiss will lead it.", {"Clara Weiss"}},
    });
}

// An item of a mail header's From, To or Cc line is a name though no list holds it; a department is not.
TEST(LatinNames, MailHeaderItems) {
    check({
        {"From: Tsegaye <t@example.com>\nTo: Dolkar; Management\nSubject: visit", {"Tsegaye", "Dolkar"}},
        {"收件人：Oyelaran，Warehouse\n主题：报价", {"Oyelaran"}},
        {"To: Tsegaye\nPlease reply", {}},  // no mail header around it
    });
}

// A name as the value of a name's key in an export about people, and the name a mail address carries
// before it: whole, never a product's name, a word alone or a phrase of a sentence.
TEST(LatinNames, NamesOfExportsAndAddresses) {
    check({
        {R"({"id":"R-1","name":"Chinedu Okonkwo","mobile":"13800000000"})", {"Chinedu Okonkwo"}},
        {"employee:\n  name_en: \"Gulnara Tursun\"\n  gender: F", {"Gulnara Tursun"}},
        {"first_name=Ngozi&last_name=Eze&phone=1", {"Ngozi", "Eze"}},
        {R"({"name":"Garden Chair","price":99})", {}},            // no person in the export
        {R"({"name":"Acme Holdings","mobile":"1"})", {}},         // a firm's name
        {R"({"name":"Chinedu Okonkwo Jr 3","mobile":"1"})", {}},  // the value runs on
        {"a91c2e4 Babajide Olatunji <jide@example.dev> 2026-01-05", {"Babajide Olatunji"}},
        {"Reviewed-by: Aurelia Brandtner <a.b@example.org>", {"Aurelia Brandtner"}},
        {"From: Receipts <no-reply@example.com>", {}},
        {"please write to our Support Team <help@example.com>", {}},
    });
}

// A form's name fields with a gloss in brackets or a number's mark, and a title in capitals after ATTN.
TEST(LatinNames, NameFieldsOfForms) {
    check({
        {"1. Surname (family name): OKAFOR-BELL\n2. Surname at birth: OKAFOR\n3. First name(s): Adaeze",
         {"OKAFOR-BELL", "OKAFOR", "Adaeze"}},
        {"ATTN: SR. TEODORO VILLACRES MORA   TEL +593 2", {"TEODORO VILLACRES MORA"}},
        {"Name (as in passport): Seun Balogun", {"Seun Balogun"}},
    });
}

// The speaker of a chat line vouches for a name no list holds; the service's own lines and acronyms are none.
TEST(LatinNames, ChatSpeakers) {
    check({
        {"[10:02] Tsegaye: 明天见\n[10:03] Leila: 好\n[10:04] Tsegaye: 嗯", {"Tsegaye", "Leila", "Tsegaye"}},
        {"09:15 Dolkar Wangmo：收到\n09:16 Dolkar Wangmo：好的", {"Dolkar Wangmo", "Dolkar Wangmo"}},
        {"Tsegaye Bekele 10:05\n好的\nTsegaye Bekele 10:06\n嗯", {"Tsegaye Bekele", "Tsegaye Bekele"}},
        {"[10:03] System: 群公告已更新\n[10:04] IT: 服务器重启\n[10:05] IT: 完成", {}},
        // An agenda's items stand once each.
        {"09:00 Registration: lobby\n09:30 Keynote: trends", {}},
        {"Coffee Break 10:30\nLunch Break 12:00", {}},
    });
}

// A Latin name a blank before a Chinese name the rules found on the line is that person's, whatever list
// holds its words; a word that names no person there is not.
TEST(LatinNames, NamesBesideAChineseName) {
    const struct {
        const char* text;
        const char* latin;  // the Latin person found, or "" for none
    } cases[] = {
        {"3. Nina Nina Vogt 柏雨桐 13800001111", "Nina Nina Vogt"},
        {"领队：Hamish Rao 阮书瑶", "Hamish Rao"},
        {"4. Manager 柏雨桐 13800001111", ""},
    };
    for (const auto& c : cases) {
        CharText t(c.text);
        std::string found;
        for (const Span& s : rules::detect(t))
            if (s.kind == Kind::Person && t.chars[s.start] < 0x80 && t.slice(s.start, s.end).size() > found.size())
                found = t.slice(s.start, s.end);
        EXPECT_EQ(found, c.latin) << c.text;
    }
}

// Common given names of many origins are known without a surname list (From: Declan; Leila's in Cc).
TEST(LatinNames, BroadGivenNames) {
    for (const char* name : {"Clara", "Leila", "Declan", "Aurélie", "Oksana", "Kavya", "Chinedu", "Minji", "Joaquín"})
        EXPECT_TRUE(en::given_name(name, false)) << name;
    // English words, places and brands are not, out of a person's place.
    for (const char* word : {"Basil", "Warren", "Florence", "Zara", "Summer", "Will"})
        EXPECT_FALSE(en::given_name(word, false)) << word;
    check({
        {"From: Declan\nTo: Purchasing", {"Declan"}},
        {"cc: Oksana", {"Oksana"}},
        {"Dear Colleague,", {}},
    });
}

}  // namespace

namespace {

TEST(LatinNames, NamesOnTheLineAfterAClosingWithoutComma) {
    check({
        {"anbei die Unterlagen.\nMit freundlichen Grüßen\nIlka Vormbrock\n", {"Ilka Vormbrock"}},
        {"Danke.\n\nViele Grüße\r\nJörn Tedesco-Lamm", {"Jörn Tedesco-Lamm"}},
        {"see attached.\nRegards\nTEO Kah Wai\nSales\n", {"TEO Kah Wai"}},  // a family name in capitals
        {"Met vriendelijke groet\nSanne Verwoerd", {"Sanne Verwoerd"}},
        {"Mit freundlichen Grüßen\nEinkauf\n", {}},                       // one word: a department
        {"Mit freundlichen Grüßen\nNORDWIND LOGISTIK\n", {}},             // all capitals: a heading
        {"Mit freundlichen Grüßen\nIlka Vormbrock und Team Nord\n", {}},  // more than a name on the line
        {"Viele Grüße aus Bremen\nIlka Vormbrock\n", {}},                 // the closing runs on
    });
}

}  // namespace

namespace {

TEST(LatinNames, FamilyNameInCapitalsBeforeGivenSyllables) {
    check({
        {"Prepared by KHOO Boon Hock on 3 May.", {"KHOO Boon Hock"}},
        {"PIC: YEO Siok Lan Joy (Sales)", {"YEO Siok Lan Joy"}},
        {"SEAH Kim Choo signed for the goods.", {"SEAH Kim Choo"}},
        {"Flight to HO Chi Minh City", {}},  // a capital word after it: a place
        {"TAN Boon alone", {}},              // one given syllable is too little to tell
        {"STANDARD Tan Ho Koh", {}},         // the family name must be a word of its own
    });
}

}  // namespace

// A title page's author list: pinyin names surname first in capitals, a given name before a family name in
// capitals, the affiliation marks after each name, and a given name's second part after a hyphen; acronyms
// and job titles in capitals after a given name are no family names.
TEST(LatinNames, AuthorListsAndFamilyNamesInCapitals) {
    check({
        {"GE Lanxin¹, Priya DESAI²*, HELAN Ruoshui¹,³, FEI Mingyu³",
         {"GE Lanxin", "Priya DESAI", "HELAN Ruoshui", "FEI Mingyu"}},
        {"Authors: Daniel KOWALCZYK†, GAI Zhiyuan‡", {"Daniel KOWALCZYK", "GAI Zhiyuan"}},
        {"护照（KANG MIN-SEO，有效）", {"KANG MIN-SEO"}},
        {"联系人 Chan Tai-man 已到", {"Chan Tai-man"}},
        {"柜号 ZHAO Lin-A7 已登记", {"ZHAO Lin"}},  // a code's part after the hyphen is no given name's
        {"Tom IT support, Amy HTML course, Ivy MANAGER", {}},
    });
}

// Given names of Ireland in their Irish spelling, of Germany and of Africa lead the names they begin, in a
// numbered list, in Chinese text and in a mail's header.
TEST(LatinNames, IrishGermanAndAfricanGivenNames) {
    check({
        {"  2. Aoife Brennan（口译，爱尔兰籍）", {"Aoife Brennan"}},
        {"签字人 Moritz Albrecht-Nwosu 已到场", {"Moritz Albrecht-Nwosu"}},
        {"To: Tadhg Ó Briain <tadhg@example.ie>", {"Tadhg Ó Briain"}},
        {"③ Wanjiku Mwangi   肯尼亚", {"Wanjiku Mwangi"}},
        {"  5. Temitope Adewale（司机）", {"Temitope Adewale"}},
    });
}
