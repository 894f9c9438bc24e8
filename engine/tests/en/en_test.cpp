// The English-language detector: person names, organisations, courts, addresses, numbers and case
// numbers in Latin script. Each case lists every span the detector appends, in order, as the text it
// covers and its kind; a name found by two passes appears twice.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "en/en.h"
#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "detect/detectors.h"
#include "detect/patterns.h"

namespace {

using namespace quorl;

struct Hit {
    std::string text;
    Kind kind;
    bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Hit& h) {
    return os << "{" << h.text << ", " << kind_name(h.kind) << "}";
}

struct Case {
    std::string text;
    std::vector<Hit> expected;
};

// Every span en::detect appends, in order.
std::vector<Hit> detect(const std::string& text) {
    std::vector<Hit> hits;
    for (const auto& [kind, covered] : pass_test::run_pass(en::detect, text)) hits.push_back({covered, kind});
    return hits;
}

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(detect(c.text), c.expected) << "text: " << c.text;
}

constexpr Kind P = Kind::Person;

TEST(EnDetect, NothingWithoutAnAsciiCapital) {
    check({
        {"", {}},
        {"张三的电话是13812345678，住北京市。", {}},
        {"john smith", {}},
        // Every pass below would match if the text held one capital letter.
        {"tel +852 9123 4567, ssn 123-45-6789, passport no. 12345678", {}},
        // …and with one, they do.
        {"Tel +852 9123 4567, ssn 123-45-6789, passport no. 12345678",
         {{"+852 9123 4567", Kind::Phone}, {"123-45-6789", Kind::IdNumber}, {"12345678", Kind::Passport}}},
    });
}

TEST(EnDetect, TitledAndLabelledNames) {
    check({
        // the title pass holds the title as 王先生 holds 先生, then the given-name pass
        {"Mr. John Smith", {{"Mr. John Smith", P}, {"John Smith", P}}},
        {"Dr J. Smith", {{"Dr J. Smith", P}}},
        {"Mrs Smith-Jones", {{"Mrs Smith-Jones", P}}},
        {"Prof. Zoë Lindqvist", {{"Prof. Zoë Lindqvist", P}}},  // letters beyond ASCII in a name
        {"Contact Person: Alice Wong", {{"Alice Wong", P}, {"Alice Wong", P}, {"Alice Wong", P}}},
        {"Prepared by: Customer Service", {}},  // stop words
        {"Name: John Street", {}},              // a stop word for the label, a place word for the given name
        // Malay titles, and a title glued to the Chinese word before it.
        {"联络人Puan Zarina 019", {{"Puan Zarina", P}}},
        {"负责人Mr Hollis", {{"Mr Hollis", P}}},
        {"Signed by: Peter K. Lam",
         {{"Peter K. Lam", P}, {"Peter K. Lam", P}}},  // "Peter" alone is followed by a letter
    });
}

TEST(EnDetect, GivenNamesStandingApart) {
    check({
        {"Jennifer Lopez", {{"Jennifer Lopez", P}}},
        {"Dear Jennifer,", {{"Jennifer", P}, {"Jennifer", P}}},  // not by this pass (a word before it): salutations
        {"Jennifer's", {}},
        {"Jennifer-Ann", {}},
        {"MaryJane", {}},
        {"Hi, John", {}},  // a comma before it
        {"John, please call back", {{"John", P}}},
        {"姓名\tJohn\t电话", {{"John", P}, {"John", P}}},  // the given-name pass, then the name field
        {"Smith John", {}},                                // a letter before it across the blank
        {"1John", {}},
        // Quotation marks around a name glue nothing; particles may open the surname.
        {"收件人: 'Peter Walsh' <p.walsh@example.com>", {{"Peter Walsh", P}}},
        {"2) Omar Haddad — Buyer", {{"Omar Haddad", P}}},
        {"供应商 Hans van den Berg 来电", {{"Hans van den Berg", P}}},
        {"来访\tLars Berg\tPassport", {{"Lars Berg", P}}},  // a word in the next cell glues nothing
    });
}

// Where a full name was found, its given name alone elsewhere is the same person, whatever words stand
// around it, and the whole name where it stands again; a given name glued into a longer word is none, nor
// one that no full name led.
TEST(EnDetect, AGivenNameOfAFoundNameEverywhere) {
    check({
        {"Cc: Linda Osei; 邢立伟\nIf anything changes, Linda in our office can help.",
         {{"Linda Osei", P}, {"Linda Osei", P}, {"Linda Osei", P}, {"Linda", P}}},  // label, given-name and cue passes
        {"Contact Person: Alice Wong\nplease ask Alice about it, not Alicea.",
         {{"Alice Wong", P}, {"Alice Wong", P}, {"Alice Wong", P}, {"Alice", P}}},
        {"If anything changes, Linda in our office can help.", {}},
        // after a title, and a given name with a letter beyond ASCII that no list holds
        {"To: Ms. Linda Osei\nLinda will call.",
         {{"Ms. Linda Osei", P}, {"Linda Osei", P}, {"Linda Osei", P}, {"Linda", P}}},
        {"找 Mr. Whitmore 签字\nWhitmore 那边已确认", {{"Mr. Whitmore", P}, {"Whitmore", P}}},
        {"Cc: Anaïs Dubreuil\nAnaïs and I will come.", {{"Anaïs Dubreuil", P}, {"Anaïs Dubreuil", P}, {"Anaïs", P}}},
        // where the whole name stands again inside a sentence, it is taken whole, never its given name alone
        {"Worked with Mary Porter on the audit.\nMary Porter, mary.porter@example.com",
         {{"Mary Porter", P}, {"Mary Porter", P}}},
    });
}

TEST(EnDetect, RomanisedChineseNames) {
    check({
        {"Wang Xiaoming", {{"Wang Xiaoming", P}}},
        {"Xiaoming Wang", {{"Xiaoming Wang", P}}},
        {"Wang Ming", {{"Wang Ming", P}}},
        {"Wang Wei", {{"Wang Wei", P}}},  // given names of every length, whole
        {"Li Na", {{"Li Na", P}}},
        {"Hong Kong", {}},
        {"Li Ning", {}},
        {"Zhang Ming Road", {}},
        {"Zhang Ming, Road", {}},
        {"Smith Xiaoming", {}},
        // No word boundary between a Chinese character and a Latin letter.
        {"王先生Wang Xiaoming", {}},
        {"联系人：Wang Xiaoming", {{"Wang Xiaoming", P}, {"Wang Xiaoming", P}, {"Wang Xiaoming", P}}},
    });
}

// Romanised names in every letter case and order (whole, never the surname alone), names after a
// salutation or a closing, and what only looks like one.
TEST(EnDetect, RomanisedNamesAndNamesInLetters) {
    check({
        {"Attn: Chen Jie, Tel 1", {{"Chen Jie", P}, {"Chen Jie", P}, {"Chen Jie", P}}},  // label, pinyin, cue
        {"Name: ZHANG Wei (张伟)", {{"ZHANG Wei", P}, {"ZHANG Wei", P}}},
        {"姓名 Name：岑嘉懿  CEN Jiayi", {{"CEN Jiayi", P}}},
        {"拼音：HELIAN XIAOFENG", {{"HELIAN XIAOFENG", P}, {"HELIAN XIAOFENG", P}}},
        {"LI XIAO MING 男", {{"LI XIAO MING", P}}},
        {"Regards, Lin Ouyang (欧阳琳)", {{"Lin Ouyang", P}, {"Lin Ouyang", P}}},  // closing, then pinyin
        {"Bao An District", {}},                                                   // a place written like a name
        {"Dear Anna,\nthank you.", {{"Anna", P}, {"Anna", P}}},
        {"Best regards,\nMaria\n", {{"Maria", P}, {"Maria", P}}},  // closing, then a given name alone
        {"Thanks, Tom", {{"Tom", P}}},
        {"cc: Peter Schmidt", {{"Peter Schmidt", P}, {"Peter Schmidt", P}, {"Peter Schmidt", P}}},
        {"Dear Customer,", {}},
        {"Dear Colleagues,", {}},
        {"Hi there", {}},
        // compound pinyin surnames, a surname in capitals after an English given name, a Scottish prefix
        {"Name: WUMA Zixuan", {{"WUMA Zixuan", P}, {"WUMA Zixuan", P}}},
        {"英文名：Jason WUMA", {{"Jason WUMA", P}, {"Jason WUMA", P}}},
        {"Tom IT 部门", {}},
        {"Supervisor: Prof. Helen McAllister",
         {{"Prof. Helen McAllister", P}, {"Helen McAllister", P}, {"Helen McAllister", P}}},
        {"合同在 Grace 那里", {{"Grace", P}}},
    });
}

TEST(EnDetect, NamesNextToChineseCueWords) {
    check({
        {"联系人：John Smith", {{"John Smith", P}, {"John Smith", P}, {"John Smith", P}}},  // given-name and cue passes
        {"John Smith先生", {{"John Smith", P}, {"John Smith", P}}},
        {"律师 Alan Ross Baker 代理", {{"Alan Ross Baker", P}}},
        {"联系人：Customer Service", {}},
        {"买方：Ivan Petrov（俄罗斯籍）", {{"Ivan Petrov", P}, {"Ivan Petrov", P}}},
    });
}

TEST(IsPinyinGiven, OneOrTwoSyllables) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Xiaoming", true},      {"Ming", true}, {"Jianguo", true},
        {"XIAOMING", true},      {"a", true},    {"Wang", false},  // not in the syllable set
        {"Xiaomingming", false},                                   // three syllables
        {"Smith", false},        {"", false},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(en::is_pinyin_given(word), expected) << word;
}

TEST(EnDetect, Organisations) {
    constexpr Kind O = Kind::Org;
    check({
        {"ABC Technology Co., Ltd.", {{"ABC Technology Co., Ltd.", O}}},
        {"The Big Company Limited", {{"Big Company Limited", O}}},
        {"Our Trading Group", {{"Our Trading Group", O}}},
        {"The Bank", {}},
        {"Our Group", {}},
        {"Acme Groupware", {{"Acme Group", O}}},
        {"合作方：Acme Holdings", {{"Acme Holdings", O}}},
        // A city in brackets before the form, and the Nordic and European forms, whole words only.
        {"Greenway Trading (Shenzhen) Co., Ltd.", {{"Greenway Trading (Shenzhen) Co., Ltd.", O}}},
        {"来访单位 Lindqvist Marine AB", {{"Lindqvist Marine AB", O}}},
        {"Nordic ABCD", {}},
        {"Passport\tBaltic Marine AB", {{"Baltic Marine AB", O}}},  // not across a TAB
        // A firm's name in capitals with its form in capitals; schools and inns named by their last word.
        {"Shipper: NINGBO EASTERN HARBOUR TRADING CO., LTD.", {{"NINGBO EASTERN HARBOUR TRADING CO., LTD.", O}}},
        {"孩子就读于 Harbourview International School。", {{"Harbourview International School", O}}},
        {"住宿：Dali Erhai Lakeside Stone Bridge Inn 洱海客栈", {{"Dali Erhai Lakeside Stone Bridge Inn", O}}},
        {"The School", {}},
        {"Her son attends Maple Grove Academy.", {{"Maple Grove Academy", O}}},
        {"our Business Travel", {}},
    });
}

TEST(EnDetect, FirmsWithTheLegalFormsOfManyCountries) {
    constexpr Kind O = Kind::Org;
    check({
        {"供应商：Sinar Cahaya Sdn. Bhd.", {{"Sinar Cahaya Sdn. Bhd.", O}}},
        {"客户：Keystone Digital Pvt. Ltd.", {{"Keystone Digital Pvt. Ltd.", O}}},
        {"厂商：Köhler Präzisionstechnik GmbH & Co. KG", {{"Köhler Präzisionstechnik GmbH & Co. KG", O}}},
        {"Grupo Merida S.A. de C.V.", {{"Grupo Merida S.A. de C.V.", O}}},
        // Glued to the Chinese word before it, the name keeps its first word and none of the Chinese.
        {"卖方Brandt Werke GmbH签署", {{"Brandt Werke GmbH", O}}},
        {"买方是Österlund Logistik AB。", {{"Österlund Logistik AB", O}}},
        {"xBrandt Werke GmbH", {{"Werke GmbH", O}}},
        {"编号AB123 AB456", {}},
        {"Maison Lefèvre S.A.S.", {{"Maison Lefèvre S.A.S.", O}}},
        {"Torvalds Kone Oy", {{"Torvalds Kone Oy", O}}},
        {"Skovgaard Rådgivning ApS", {{"Skovgaard Rådgivning ApS", O}}},
        {"Hoshino Shoji K.K.", {{"Hoshino Shoji K.K.", O}}},
        {"Mekong Cargo JSC", {{"Mekong Cargo JSC", O}}},
        {"Tisza Trade Kft.", {{"Tisza Trade Kft.", O}}},
        {"Wisła Transport Sp. z o.o.", {{"Wisła Transport Sp. z o.o.", O}}},
        {"Stavby Dvořák s.r.o.", {{"Stavby Dvořák s.r.o.", O}}},
        // The Indonesian form stands in front; a time zone or a session is no firm.
        {"PT Bumi Karya Lestari Tbk", {{"PT Bumi Karya Lestari Tbk", O}}},
        {"Call at 10:00 PT Monday Morning", {}},
        // A firm named by its trade word, standing apart; a phrase of job words is none.
        {"2105 Blue Lagoon Travel 领队", {{"Blue Lagoon Travel", O}}},
        {"Business Travel 政策", {}},
        {"our Blue Lagoon Travel plans", {}},
        // A company column of a table.
        {"姓名\t单位\t手机\n王立\tKestrel Optics\t13900004444\n李四\t个人\t13900005555", {{"Kestrel Optics", O}}},
        {"Name\tCompany\nAnna Berg\tNone", {{"Anna Berg", P}, {"Anna Berg", P}}},
    });
}

TEST(EnDetect, CourtsFirmsAndBankBranches) {
    constexpr Kind O = Kind::Org;
    check({
        // A court's word makes the label pass's three capitalised words no name.
        {"Contact Shanghai Maritime Court", {{"Shanghai Maritime Court", O}}},
        {"Shanghai Maritime Court", {{"Shanghai Maritime Court", O}}},
        {"The High Court", {}},
        {"Supreme People's Court", {}},
        {"Bank of China Branch", {}},
        {"Bank of China Shanghai Branch", {{"Bank of China Shanghai Branch", O}}},
        {"Higher People’s Court of Guangdong Province", {{"Higher People’s Court of Guangdong Province", O}}},
        {"Via Baker Solicitors", {{"Baker Solicitors", O}}},  // a lead word is dropped
    });
}

TEST(EnDetect, StreetAddressesAndPostOfficeBoxes) {
    constexpr Kind A = Kind::Address;
    check({
        {"Room 1203, 88 Queen Street", {{"Room 1203, 88 Queen Street", A}}},
        {"12 Orchard Road, Singapore (shop)", {{"12 Orchard Road, Singapore", A}}},
        {"Room 1203,\n88 Queen Street", {{"Room 1203,\n88 Queen Street", A}}},
        {"地址：350 Fifth Avenue, New York, NY 10118。", {{"350 Fifth Avenue, New York, NY 10118", A}}},
        {"10 Downing Street SW1A 2AA", {{"10 Downing Street SW1A 2AA", A}}},
        {"P.O. Box 1234", {{"P.O. Box 1234", A}}},
        // Parts before the house number are taken in; the number may be a tower's.
        {"Room 1802, Tower 2, Times Square, 1 Matheson Street, Causeway Bay",
         {{"Room 1802, Tower 2, Times Square", A},
          {"Room 1802, Tower 2, Times Square, 1 Matheson Street, Causeway Bay", A}}},
        // A building of any name among the parts, with a flat, floor or tower word among them too.
        {"Flat 12, 9/F, Block C, The Orchards, 3 Pine Road, Kowloon",
         {{"Flat 12, 9/F, Block C, The Orchards, 3 Pine Road, Kowloon", A}}},
        {"Apartment 501, Block 2, Lake View Gardens, 8 Binhe Road, Futian District",
         {{"Apartment 501, Block 2, Lake View Gardens, 8 Binhe Road, Futian District", A}}},
        {"Please Call Us, 3 Pine Road", {{"3 Pine Road", A}}},  // no flat or floor word: the street alone
        // An ordinal in the street's name, and a street without a house number after the parts.
        {"Building 5, No. 16 Keyuan 3rd Road, Nanshan District, Shenzhen 518057",
         {{"Building 5, No. 16 Keyuan 3rd Road, Nanshan District, Shenzhen 518057", A}}},
        {"Suite 702, Harbour Tower, Corniche Road, Abu Dhabi",
         {{"Suite 702, Harbour Tower, Corniche Road, Abu Dhabi", A}}},
        // The house number after the street, then the postal code and the town.
        {"Mühlenstraße 23, 10243 Berlin, Germany", {{"Mühlenstraße 23, 10243 Berlin, Germany", A}}},
        {"地址 Prinsengracht 263, 1016 GV Amsterdam。", {{"Prinsengracht 263, 1016 GV Amsterdam", A}}},
        {"Via Garibaldi 7, 10122 Torino, Italy", {{"Via Garibaldi 7, 10122 Torino, Italy", A}}},
        // A door after a slash, and a Polish street with its postal code.
        {"living at Schottengasse 12/4, 1010 Wien, Austria", {{"Schottengasse 12/4, 1010 Wien, Austria", A}}},
        {"Office: ul. Polna 8/12, 00-635 Warszawa", {{"ul. Polna 8/12, 00-635 Warszawa", A}}},
        {"Chapter 3, 2024 Edition", {}},
        {"Flat 5B, Block 3, 12 Queen's Road, Central", {{"Flat 5B, Block 3, 12 Queen's Road, Central", A}}},
        {"Lives at 12 Queen's Road", {{"12 Queen's Road", A}}},
        {"office: Room 2305, 23/F, Jin Mao Tower, 88 Century Avenue, Pudong",
         {{"Room 2305, 23/F, Jin Mao Tower, 88 Century Avenue, Pudong", A}}},
        {"Send it to 5th Floor, Pacific Plaza, 410 Queen's Road", {{"5th Floor, Pacific Plaza, 410 Queen's Road", A}}},
        // The 80 bytes looked back over for those parts start inside a Chinese character here.
        {"公司注册及办公地址位于中国上海市浦东新区陆家嘴环路外滩对岸：Room 230, 23/F, Jin Mao Tower, 88 Century Avenue, Pudong",
         {{"Room 230, 23/F, Jin Mao Tower, 88 Century Avenue, Pudong", A}}},
    });
}

TEST(EnDetect, AddressesWrittenTheWaysOfTheirCountries) {
    constexpr Kind A = Kind::Address;
    check({
        // A building name of four words among the parts before the number.
        {"Room 1608, 16/F, Grand Gateway Office Tower, 1 Hongqiao Road, Xuhui District",
         {{"Room 1608, 16/F, Grand Gateway Office Tower, 1 Hongqiao Road, Xuhui District", A}}},
        // A lane of a Chinese address (288弄) before its street, and a floor written 4F.
        {"Room 702, Building 3, Lane 1199 Fangdian Road, Pudong",
         {{"Room 702, Building 3, Lane 1199 Fangdian Road, Pudong", A}}},
        {"7F, Block A, Keji Park, No. 9 Gaoxin Road, Shenzhen 518057",
         {{"7F, Block A, Keji Park, No. 9 Gaoxin Road, Shenzhen 518057", A}}},
        // A Chinese place with no street: the parts up to the city, its province, postal code and country.
        {"Address: 4F, Bldg 6, Honglin Industrial Park, Xili, Nanshan, Shenzhen",
         {{"4F, Bldg 6, Honglin Industrial Park, Xili, Nanshan, Shenzhen", A}}},
        {"12/F, Block C, Tianyu Science Park, Futian District, Shenzhen, Guangdong Province, P.R. China 。",
         {{"12/F, Block C, Tianyu Science Park, Futian District, Shenzhen, Guangdong Province, P.R. China", A}}},
        {"Unit 3, Table 2, Shanghai edition", {}},  // no comma before the city: a phrase, no address
        // A British postal code after the town, whole.
        {"Flat 3, 27 Ashgrove Road, Bristol BS7 9LL.", {{"Flat 3, 27 Ashgrove Road, Bristol BS7 9LL", A}}},
        {"Flat 9, 18 Kent Road, Sydney NSW 2000.", {{"Flat 9, 18 Kent Road, Sydney NSW 2000", A}}},
        // German streets named with a preposition or ending in -kai, and a street word of the south
        // without a postal code.
        {"Büro: Am Brunnenhof 12, 80331 München", {{"Am Brunnenhof 12, 80331 München", A}}},
        {"An der Alster 6, 20099 Hamburg, Germany", {{"An der Alster 6, 20099 Hamburg, Germany", A}}},
        {"Kehrwiederkai 3, 20457 Hamburg", {{"Kehrwiederkai 3, 20457 Hamburg", A}}},
        {"Oficina: Av. Libertador 4420, Buenos Aires, Argentina",
         {{"Av. Libertador 4420, Buenos Aires, Argentina", A}}},
        {"Calle Mayor 15, Madrid", {{"Calle Mayor 15, Madrid", A}}},
        // A street word that leaves no doubt, without its town; a Finnish street with its stair letter.
        {"Lieferadresse: Gewerbestr. 17", {{"Gewerbestr. 17", A}}},
        {"Büro Hafenstraße 5.2 Etage", {}},
        {"NordHaus Oy, Satamakatu 9 B, 00160 Helsinki, Finland",
         {{"NordHaus Oy", Kind::Org}, {"Satamakatu 9 B, 00160 Helsinki, Finland", A}}},
        // English, Singaporean and Malaysian forms whole.
        {"Suite 800, 41 Elm St., Denver, CO 80202", {{"Suite 800, 41 Elm St., Denver, CO 80202", A}}},
        {"Blk 456 Bedok North Ave 2 #03-21 Singapore 460456",
         {{"Blk 456 Bedok North Ave 2 #03-21 Singapore 460456", A}}},
        {"Lot 12, Jalan Ampang Hilir, 55000 Kuala Lumpur, Malaysia",
         {{"Lot 12, Jalan Ampang Hilir, 55000 Kuala Lumpur, Malaysia", A}}},
        {"Jalan Ampang is busy", {}},
        {"Jl. Jend. Gatot Subroto Kav. 18, Jakarta 12950", {{"Jl. Jend. Gatot Subroto Kav. 18, Jakarta 12950", A}}},
        // The lines of an address block as one.
        {"Lindenweg 8\n72070 Tübingen\nGermany\nTel 1",
         {{"Lindenweg 8", A}, {"Lindenweg 8\n72070 Tübingen\nGermany", A}}},
        // No street of either kind.
        {"Am Montag 12, wir treffen uns", {}},
        {"see Chapter 12, Madrid edition", {}},
    });
}

// A patronymic word between names says a person is named, with no cue and glued to Chinese text; a
// dot may cut it short.
TEST(EnDetect, MalayAndIndianNamesByTheirPatronymicWord) {
    check({
        {"本项目由Ahmad Faiz bin Abdullah负责", {{"Ahmad Faiz bin Abdullah", P}}},
        {"Suresh a/l Muniandy\nKavitha d/o Ramasamy 签字", {{"Suresh a/l Muniandy", P}, {"Kavitha d/o Ramasamy", P}}},
        {"由Siti Nur Aisyah bt. Ismail与Mohd Faizal b. Ahmad签署",
         {{"Siti Nur Aisyah bt. Ismail", P}, {"Mohd Faizal b. Ahmad", P}}},
        {"Empty the Recycle bin Tomorrow.", {}},
        {"Page 3 b. Notes", {}},
        // In capitals the word stands among words in capitals (a contract's signature block).
        {"客户签署：SITI HAJAR BINTI OMAR", {{"SITI HAJAR BINTI OMAR", P}}},
        {"MOHD HAFIZ BIN ISMAIL 已签", {{"MOHD HAFIZ BIN ISMAIL", P}}},
        {"THE RECYCLE BIN IS FULL", {}},
        {"Move it To BIN OMAR", {}},
    });
}

TEST(EnDetect, PhoneAndSocialSecurityNumbers) {
    check({
        {"Tel +852 9123 4567", {{"+852 9123 4567", Kind::Phone}}},
        {"Tel +86 138 0013 8000", {}},  // mainland numbers belong to the digit-run pass
        {"Tel +1 23 45 67", {}},        // seven digits
        {"Tel +44 (20) 7946 0958", {{"+44 (20) 7946 0958", Kind::Phone}}},
        // Every run of digits is whole, whatever the grouping of the country.
        {"Mobile +91 98450 31726.", {{"+91 98450 31726", Kind::Phone}}},
        {"HP +60 12-345 6789", {{"+60 12-345 6789", Kind::Phone}}},
        {"WA +62 812-3456-7890", {{"+62 812-3456-7890", Kind::Phone}}},
        {"Tel +84 912 345 678 / +66 81 234 5678", {{"+84 912 345 678", Kind::Phone}, {"+66 81 234 5678", Kind::Phone}}},
        {"Tel +91 98450 31726 2024", {{"+91 98450 31726", Kind::Phone}}},  // a year after it stays out
        {"Ref +9198450317261234567", {}},                                  // too long to be one number
        {"SSN 123-45-6789", {{"123-45-6789", Kind::IdNumber}}},
        {"SSN 123-45-67890", {}},
    });
}

TEST(EnDetect, LabelledIdentifiersTakeTheirKindFromTheLabel) {
    check({
        {"Passport No.: E12345678", {{"E12345678", Kind::Passport}}},
        {"IBAN: GB29 NWBK 6016 1331 9268 19", {{"GB29 NWBK 6016 1331 9268 19", Kind::BankCard}}},
        {"Order: ABCDEF", {}},  // no digit
        {"Border 123456", {{"123456", Kind::OtherId}}},
        {"Driver's License: D1234567", {{"D1234567", Kind::IdNumber}}},
        {"NATIONAL ID 99887766", {{"99887766", Kind::IdNumber}}},
        {"Policy No. P-2020-0001", {{"P-2020-0001", Kind::Policy}}},
        {"Invoice #: INV-2020-001", {{"INV-2020-001", Kind::Invoice}}},
        {"MRN: 00123456", {{"00123456", Kind::MedicalNo}}},
        {"Medical record 00123456", {{"00123456", Kind::MedicalNo}}},
        {"Employee ID: E1234567", {{"E1234567", Kind::OtherId}}},
        {"Acct: 12345678", {{"12345678", Kind::BankCard}}},
        // A label whose "No." a wrapped sentence put on the next line; a permit's number in groups, whole.
        {"holder of Danish passport\nNo. 80416273, works", {{"80416273", Kind::Passport}}},
        {"His Work Permit No. is 2210000 2023 0517 0446 and", {{"2210000 2023 0517 0446", Kind::Permit}}},
        {"Residence permit: R4410 2291", {{"R4410 2291", Kind::Permit}}},
    });
}

TEST(EnDetect, NumbersOfFoliosTicketsAndMemberships) {
    constexpr Kind I = Kind::OtherId;
    check({
        {"Folio No.: 5531207", {{"5531207", I}}},
        {"Conf. No. 40918822 Room 1208", {{"40918822", I}}},
        {"Frequent Flyer No.: KQ 7710 2290 4", {{"KQ 7710 2290 4", I}}},
        {"Loyalty Card: 6021 4455 8890", {{"6021 4455 8890", I}}},
        {"Booking Ref: QX4T9B", {{"QX4T9B", I}}},
        {"Guest No. 2024-88310", {{"2024-88310", I}}},
        // A number of guests or a booking without a value is none.
        {"Guest: 2 adults", {}},
        {"Booking: CONFIRMED", {}},
    });
}

TEST(EnDetect, CaseNumbers) {
    constexpr Kind C = Kind::CaseNo;
    check({
        {"HCA 1234/2019", {{"HCA 1234/2019", C}}},
        {"[2020] HKCFI 1234", {{"[2020] HKCFI 1234", C}}},
        {"[2019] EWHC 123 (Comm)", {{"[2019] EWHC 123 (Comm)", C}}},
        {"Claim No. HC-2020-000123", {{"Claim No. HC-2020-000123", C}}},
        {"Case No. ABC", {}},
        // The identifier pass takes the value, the case-number pass the label with it.
        {"Case No. HK-2020-01", {{"HK-2020-01", C}, {"Case No. HK-2020-01", C}}},
        {"Action No. 123 OF 2015", {{"Action No. 123 OF 2015", C}}},
    });
}

}  // namespace
