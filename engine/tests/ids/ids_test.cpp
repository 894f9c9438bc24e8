// Labelled identifiers, VINs, property certificates, ages, ethnic groups and health information:
// ids::detect called on its own, and the VIN check.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ids/ids.h"
#include "pass_test_support.h"
#include "quorl/char_text.h"
#include "quorl/rules.h"
#include "detect/detectors.h"
#include "detect/patterns.h"

namespace {

using namespace quorl;
using pass_test::Case;  // a text and exactly the (kind, covered text) pairs the detector pushes for it

void check(const std::vector<Case>& cases) { pass_test::check_sorted(ids::detect, cases); }

// Texts that must yield no span of `kind` (other kinds may be found).
void check_none(Kind kind, const std::vector<std::string>& texts) { pass_test::check_none(ids::detect, kind, texts); }

TEST(IdsInvoices, ListsYieldEveryNumber) {
    check({
        {"发票号码分别为12345678、23456789", {{Kind::Invoice, "12345678"}, {Kind::Invoice, "23456789"}}},
        {"发票代码：12345678 至 23456789/34567890",
         {{Kind::Invoice, "12345678"},
          {Kind::Invoice, "12345678"},  // the labelled pass finds the first number again
          {Kind::Invoice, "23456789"},
          {Kind::Invoice, "34567890"}}},
        {"发票号码：12345678", {{Kind::Invoice, "12345678"}}},
        {"发票号码：No.24329100000087714521、No.24329100000087714988",
         {{Kind::Invoice, "24329100000087714521"}, {Kind::Invoice, "24329100000087714988"}}},
    });
}

// Every item of a list after one label takes the label's kind, not only the first.
TEST(IdsLists, EveryItemAfterOneLabel) {
    check({
        {"电话：13800001111、0571-88236410", {{Kind::Phone, "13800001111"}, {Kind::Landline, "0571-88236410"}}},
        {"身份证：110101199003077578；11010119900307757X",
         {{Kind::IdNumber, "110101199003077578"}, {Kind::IdNumber, "11010119900307757X"}}},
        {"卡号：6222020200112233 和 6217000010001234567",
         {{Kind::BankCard, "6222020200112233"}, {Kind::BankCard, "6217000010001234567"}}},
        {"电话：13800001111", {}},  // one item is the digit runs' and the labelled passes'
        // Cards shorter than a bank's (a door's, a campus card) are numbers of their own.
        {"门禁卡（卡号 0031852207、0031852208）", {{Kind::OtherId, "0031852207"}, {Kind::OtherId, "0031852208"}}},
    });
}

// The later items of a list after an identifier found by its label take its kind when they have its shape;
// an item of another shape ends the list.
TEST(IdsLists, ItemsOfTheFirstOnesShape) {
    auto kinds = [](Kind kind) {
        return [kind](const CharText& t, std::vector<Span>& out) {
            ids::detect(t, out);
            std::erase_if(out, [&](const Span& s) { return s.kind != kind; });
        };
    };
    const std::vector<std::tuple<Kind, std::string, std::vector<std::string>>> cases = {
        {Kind::Policy, "保单号 PA20260311、PA20260312和PA20260313", {"PA20260311", "PA20260312", "PA20260313"}},
        {Kind::Policy, "保单号：PA20260311 / PB7731、PA20260312", {"PA20260311"}},
        {Kind::Policy, "保单号：PA20260311，2026年续保", {"PA20260311"}},
    };
    for (const auto& [kind, text, values] : cases)
        EXPECT_EQ(pass_test::run_texts(kinds(kind), text, kind, pass_test::Order::Position), values) << text;
}

// Hong Kong cards are taken anywhere their check digit agrees, with the bracketed check digit; Macau
// cards only near a word naming the card.
TEST(IdsRegionalCards, WholeWithTheBracketedCheckDigit) {
    check({
        {"持有人AB987654(3)已核实", {{Kind::IdNumber, "AB987654(3)"}}},
        {"Hong Kong ID: Y281734（7）", {{Kind::IdNumber, "Y281734（7）"}}},
        {"HKID No. A123456 (3)", {{Kind::IdNumber, "A123456 (3)"}}},
        {"澳门居民身份证编号：1234567(8)", {{Kind::IdNumber, "1234567(8)"}}},
        // A check digit that disagrees after a word naming the card: still the card's, whole.
        {"香港身份證號碼 HKID No.：C668201(7)", {{Kind::IdNumber, "C668201(7)"}}},
        {"Identity Card M402715（9）", {{Kind::IdNumber, "M402715（9）"}}},
    });
    check_none(Kind::IdNumber, {"A123456(4)", "5A123456(3)", "A123456(3)B", "见第1234567(8)条"});
}

TEST(IdsLabelled, EachRowFindsItsValue) {
    check({
        {"纳税人识别号：91310000123456789X", {{Kind::TaxId, "91310000123456789X"}}},
        {"保单号为PICC-2023-0001", {{Kind::Policy, "PICC-2023-0001"}}},
        {"住院号：ZY2023001", {{Kind::MedicalNo, "ZY2023001"}}},
        // A record number in two groups is whole; a bed or a year after it is no group of it.
        {"门诊号：MZ2507 1183 科别：内科", {{Kind::MedicalNo, "MZ2507 1183"}}},
        {"住院号 ZY2023001 2床", {{Kind::MedicalNo, "ZY2023001"}}},
        {"病历号：ZY2023001 2023年", {{Kind::MedicalNo, "ZY2023001"}}},
        {"社保卡号 A12345678", {{Kind::SocialCard, "A12345678"}}},
        {"发动机号是4G15S-12345", {{Kind::EngineNo, "4G15S-12345"}}},
        {"港澳通行证：C12345678", {{Kind::Permit, "C12345678"}}},
        {"邮编100080", {{Kind::Postcode, "100080"}}},
        {"邮编1000801", {}},  // glued to a seventh digit
        {"律师执业证号：11101201910123456", {{Kind::LawyerLicense, "11101201910123456"}}},
        {"注册号：1101080001234", {{Kind::BizRegNo, "1101080001234"}}},
        {"营利事业登记证：(105)北市经字第01726号", {{Kind::BizRegNo, "(105)北市经字第01726号"}}},
        {"登记字号 （98）府建商字第 3320456 号", {{Kind::BizRegNo, "（98）府建商字第 3320456 号"}}},
        {"统一编号：24536806", {{Kind::BizRegNo, "24536806"}}},
        // A certificate number is kept even when a letter follows it.
        {"房产证号：京(2019)第0012345号A", {{Kind::PropertyCert, "京(2019)第0012345号"}}},
        // A foreign passport may hold a blank after its series.
        {"护照号码 75 1928374，电话", {{Kind::Passport, "75 1928374"}}},
        {"护照号：E98765432", {{Kind::Passport, "E98765432"}}},
        {"护照号码 75 19283", {}},
        // A microchip's fifteen digits, a frequent flyer's card and a birth certificate, whole.
        {"芯片号：941 000 027 318 604", {{Kind::OtherId, "941 000 027 318 604"}}},
        {"芯片号：941 000 027 318", {}},
        {"常旅客卡号：MU 662 904 117 08", {{Kind::OtherId, "MU 662 904 117 08"}}},
        {"出生证明书 B/2021/118305", {{Kind::OtherId, "B/2021/118305"}}},
    });
}

// A label spread out with blanks between its chars (to the width of a longer one) labels as it does
// written whole; a TAB parts two cells, not two chars of a label.
TEST(IdsLabelled, SpreadLabels) {
    check({
        {"病 历 号：0042778165　　科　室：内分泌科门诊", {{Kind::MedicalNo, "0042778165"}}},
        {"社　保　卡　号：M20938471", {{Kind::SocialCard, "M20938471"}}},
        {"发  动  机  号：4G15S-77321", {{Kind::EngineNo, "4G15S-77321"}}},
        {"病\t历号：0042778165", {}},
        {"病    历号：0042778165", {}},  // more than three blanks
    });
}

// Accounts, user names, members' cards, household numbers and messenger ids after their label are read to
// the end of the value whatever its shape, blanks between a card's short groups included, and every item
// of a list after one label is taken. Pieces of a sentence, amounts and dates after such a label are not.
TEST(IdsLabelledValues, ReadToTheEndOfTheValue) {
    auto only = [](Kind kind) {
        return [kind](const CharText& t, std::vector<Span>& out) {
            ids::labelled_values(t, out);
            std::erase_if(out, [&](const Span& s) { return s.kind != kind; });
        };
    };
    struct Row {
        Kind kind;
        std::string text;
        std::vector<std::string> values;
    };
    const std::vector<Row> rows = {
        {Kind::Account, "户    号：4102 7731 0958          户名：某某", {"4102 7731 0958"}},
        {Kind::Account, "缴费户号 0071829304，请核对", {"0071829304"}},
        {Kind::Account, "用户名：苏小禾_2004 密码另行告知", {"苏小禾_2004"}},
        {Kind::Account, "登录账号：qiu.mh-77@corp", {"qiu.mh-77@corp"}},
        {Kind::Account, "账号：dgw_0931；bk-2215", {"dgw_0931", "bk-2215"}},
        {Kind::Account, "Username: fernhill_k", {"fernhill_k"}},
        {Kind::Account, "户籍编号：F10389652", {"F10389652"}},
        {Kind::OtherId, "会员号码：H 7720 1893", {"H 7720 1893"}},
        {Kind::OtherId, "会员号：GLD 3305 1172 08", {"GLD 3305 1172 08"}},
        {Kind::OtherId, "Membership : Harbour Club Silver HC 4417 2093 6", {"HC 4417 2093 6"}},
        {Kind::OtherId, "Member No. 0088-3312-77", {"0088-3312-77"}},
        {Kind::OtherId, "车位编号：B3-052     车牌：粤B12345", {"B3-052"}},
        {Kind::OtherId, "线上 腾讯会议 731 226 580", {"731 226 580"}},
        {Kind::WeChat, "微信：tian.mu93、wx_kexin2011", {"tian.mu93", "wx_kexin2011"}},
        {Kind::WeChat, "WeChat: qiaoyu-88 / qy_0302", {"qiaoyu-88", "qy_0302"}},
        {Kind::QQ, "QQ号：30217788、4410296", {"30217788", "4410296"}},
        {Kind::OtherId, "昵称：青禾_88，微博：@柳岸_Rain", {"青禾_88", "柳岸_Rain"}},
        {Kind::OtherId, "昵称：青禾", {}},
        {Kind::BizRegNo, "Business Registration No.: 4471 0932 0001", {"4471 0932 0001"}},
        {Kind::BizRegNo, "BR No. 70214455-000-06-23-8 (valid)", {"70214455-000-06-23-8"}},
        {Kind::BizRegNo, "Amtsgericht Bonn HRB 20417 · USt-IdNr. DE1", {"HRB 20417"}},
        {Kind::BizRegNo, "Registergericht: HRA4410", {"HRA4410"}},
        {Kind::BizRegNo, "HRBP 李岚；HRB 1.200 Stück", {}},
        {Kind::Postcode, "Postcode: EC2R 8AH, London", {"EC2R 8AH"}},
        {Kind::Postcode, "ZIP: 02139-4307", {"02139-4307"}},
        {Kind::Postcode, "Postal Code M5V 2T6", {"M5V 2T6"}},
        {Kind::Postcode, "ZIP: 0213", {"0213"}},
        {Kind::Postcode, "ZIP: 021", {}},
        // The values of keys of JSON and key=value exports, the quoted value whole.
        {Kind::OtherId, R"({"member_no": "GM 2291 0043", "tier": "gold"})", {"GM 2291 0043"}},
        {Kind::Account, "user_id=u_8812903&lang=zh", {"u_8812903"}},
        {Kind::Account, R"("userName":"cweiss")", {"cweiss"}},
        {Kind::WeChat, "wechat: tian-mu_93", {"tian-mu_93"}},
        {Kind::Account, R"("username": "Lily Wang")", {}},
        {Kind::OtherId, R"("member_no": null)", {}},
        {Kind::Account, "user_id=12", {}},
        // Log lines, SQL columns and XML elements name their identifiers by keys of their own.
        {Kind::OtherId, "INFO login ok uid=20719355 ip=x uid2=20719402", {"20719355", "20719402"}},
        {Kind::OtherId, R"(resp={"uid":20719355,"nick":"x"})", {"20719355"}},
        {Kind::Account, "WARN operator=lisi.ops action=reset", {"lisi.ops"}},
        {Kind::Account, "operator=system action=reset", {}},
        {Kind::Account, R"("operator": "sales_ops", "operator_id": "support.desk")", {}},
        {Kind::WeChat, R"("wechat_openid": "oQx81aZk3Lm0")", {"oQx81aZk3Lm0"}},
        {Kind::EngineNo, "<EngineNo>KQ 772031</EngineNo>", {"KQ 772031"}},
        {Kind::OtherId, "<staff_id>W0931</staff_id>\n<note>x</note>", {"W0931"}},
        {Kind::EngineNo, "<EngineNo>N/A</EngineNo>", {}},
        // A payment's transaction, an HTML attribute and a LaTeX field name theirs by the same keys.
        {Kind::OtherId,
         R"({"pay":{"method":"wechat","txn":"4200001877202601151234567890"}})",
         {"4200001877202601151234567890"}},
        {Kind::OtherId, R"(<li data-uid="u_40211" class="x">)", {"u_40211"}},
        {Kind::OtherId, R"(\studentid{2019301122}  % 学号)", {"2019301122"}},
        {Kind::OtherId, R"(\studentid{}  \title{x})", {}},
        {Kind::OtherId, R"(<div data-index="3" data-id="row">)", {}},
        // A bank account as Hong Kong and Malaysian papers name it, a post office's branch before its account.
        {Kind::Account, "已付入 Maybank 户口 5621 0047 8813。", {"5621 0047 8813"}},
        {Kind::Account, "中华邮政　局号0017823　帐号1120394", {"0017823", "1120394"}},
        {Kind::Account, "户口本复印件", {}},
        // A password with letters or of six digits, never a word or a count.
        {Kind::OtherId, "腾讯会议 482 916 337  密码 530712", {"482 916 337", "530712"}},
        {Kind::OtherId, "初始密码：Qx@7781，首次登录修改", {"Qx@7781"}},
        {Kind::OtherId, "密码另行告知，输错密码 3 次锁定", {}},
        // The agent's or officer's number, a device's serial and an authorisation code; a count or a word
        // after such a label is none.
        {Kind::OtherId, "坐席：HL0932 方晴", {"HL0932"}},
        {Kind::OtherId, "经办关员 某某（关员号 310227）", {"310227"}},
        {Kind::OtherId, "序列号：G7KQ2M81XP，授权码 QW7713", {"G7KQ2M81XP", "QW7713"}},
        {Kind::OtherId, "坐席：您好，请问有什么可以帮您？共 3 个坐席 12 人", {}},
        // The groups after the value end it: a date, a word and a long number are no part of it.
        {Kind::OtherId, "会员号：M2024001 2025-01-01", {"M2024001"}},
        {Kind::OtherId, "会员号：88001234 2024年办理", {"88001234"}},
        {Kind::Account, "账号：tuesday_q admin", {"tuesday_q"}},
        {Kind::Account, "伊 LINE ID 是 yuting_1207 啦", {"yuting_1207"}},
        // A WeChat id in brackets after the payment made with it; a word in the brackets is none.
        {Kind::WeChat, "04-09  微信转账(lq_cha2011)  现结", {"lq_cha2011"}},
        {Kind::WeChat, "微信支付（wxid_8k2m）", {"wxid_8k2m"}},
        {Kind::WeChat, "微信(推荐)、微信转账(待确认)", {}},
        {Kind::Account, "DEADLINE 是 2027 年", {}},
        // No value: an amount, a sentence, a Chinese name alone, a tier without a number.
        {Kind::WeChat, "微信 19.80", {}},
        {Kind::WeChat, "微信支付宝均可", {}},
        {Kind::Account, "用户名：苏小禾", {}},
        {Kind::OtherId, "Membership: Gold", {}},
        {Kind::Account, "账号密码错误", {}},
        // A name written out after such a label is the name passes' to take whole, never its first word.
        {Kind::Account, "账号：Chen Jing", {}},
        {Kind::Account, "User name: Lily Wang", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(pass_test::run_texts(only(r.kind), r.text, r.kind), r.values) << r.text;
}

// A reference after its English label, read whole through its dashes and slashes; a container's number
// with the seal after its slash. A label's word inside another word, a date, an amount and a word are none.
TEST(IdsReferences, LabelledAndContainers) {
    struct Row {
        std::string text;
        std::vector<std::string> values;
    };
    const std::vector<Row> rows = {
        {"Trip ID      5b1e20c4-91aa-4c07-8e3d-0f6a2b7d9c11\n", {"5b1e20c4-91aa-4c07-8e3d-0f6a2b7d9c11"}},
        {"FREIGHT PREPAID — L/C No. KP-2210/25-QX", {"KP-2210/25-QX"}},
        {"your referral code MAEVEO21 · since 2020", {"MAEVEO21"}},
        {"Booking Ref.: QX7Y2K, Claim No. CL 88120477", {"QX7Y2K", "CL 88120477"}},
        {"Serial Number: 2291-77A-0418.", {"2291-77A-0418"}},
        {"Order No.: 2026-12-01, Ticket No. 38.47, Order number is pending", {}},
        {"Recorder ID 88231 and Tracking No: ready", {}},
        {"TRLU 410762-3 / SL-CN 7730124   860 CTNS", {"TRLU 410762-3", "SL-CN 7730124"}},
        {"箱号 MSKU4417302 已提", {"MSKU4417302"}},
        {"型号 ABCD1234567 与 XYZU-1234567-8", {}},
    };
    const auto pass = [](const CharText& t, std::vector<Span>& out) {
        ids::english_references(t, out);
        ids::container_numbers(t, out);
    };
    for (const Row& r : rows) EXPECT_EQ(pass_test::run_texts(pass, r.text, Kind::OtherId), r.values) << r.text;
    // A car's plate after its English label holds letters and digits; a count or a word is none.
    const std::vector<Row> plates = {
        {"Vehicle  Blue Honda Fit, plate BRX2291 (Oregon)", {"BRX2291"}},
        {"Licence plate: WX 7218", {"WX 7218"}},
        {"a plate 2024 dinner; number plate: TBD", {}},
        {"hot plate HP2000X", {}},
    };
    for (const Row& r : plates)
        EXPECT_EQ(pass_test::run_texts(ids::english_references, r.text, Kind::LicensePlate), r.values) << r.text;
}

// A Malaysian identity card where the paper is Malaysian or the card is named, with a date and a place
// of birth in it; a company's registry number with its old number in brackets, or the old one alone
// after the company's name.
TEST(IdsMalaysianNumbers, CardsAndCompanies) {
    struct Row {
        Kind kind;
        std::string text;
        std::vector<std::string> values;
    };
    const std::vector<Row> rows = {
        {Kind::IdNumber, "MyKad：871103-08-5127　H/P：012-3", {"871103-08-5127"}},
        {Kind::IdNumber, "NRIC No. 871103-08-5127", {"871103-08-5127"}},
        {Kind::IdNumber,
         "Kuala Lumpur\n丈夫 871103-08-5127、妻子 890612-14-6630",
         {"871103-08-5127", "890612-14-6630"}},
        // No Malaysian paper and no card named: a batch or a part number of the same shape.
        {Kind::IdNumber, "批次 871103-08-5127", {}},
        // No date (month 13) or no place (00): no card.
        {Kind::IdNumber, "MyKad：871303-08-5127 或 871103-00-5127", {}},
        {Kind::BizRegNo, "Kedai Sinar Sdn. Bhd.\n201901004417 (1312208-T)", {"201901004417 (1312208-T)"}},
        {Kind::BizRegNo, "Syarikat Maju Sdn Bhd (512277-W) 承办", {"512277-W"}},
        {Kind::BizRegNo, "订单 201901004417 已付", {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(pass_test::run_texts(ids::malaysian_numbers, r.text, r.kind), r.values) << r.text;
}

// The pass with only the spans of one kind kept.
template <class Pass>
auto only(Pass pass, Kind kind) {
    return [pass, kind](const CharText& t, std::vector<Span>& out) {
        pass(t, out);
        std::erase_if(out, [&](const Span& s) { return s.kind != kind; });
    };
}

// The rows of an SQL dump: each value by its column, in a table about people; NULL, a row's short key
// and a product's name are none.
TEST(IdsExports, SqlRowsByTheirColumns) {
    const std::string people =
        "INSERT INTO `member` (`id`,`name`,`mobile`,`id_card`,`wechat_openid`,`coach`) VALUES\n"
        "(301,'Siobhan O''Hara','13800000000','K7730215','oWx3Hq9vTz0Lm2Ab','Ivy 韦'),\n"
        "(302,'卓  岚','13900000000',NULL,NULL,'Ivy 韦');";
    const std::vector<std::pair<Kind, std::vector<std::string>>> wanted = {
        {Kind::Person, {"Siobhan O''Hara", "Ivy 韦", "卓  岚", "Ivy 韦"}},
        {Kind::IdNumber, {"K7730215"}},
        {Kind::WeChat, {"oWx3Hq9vTz0Lm2Ab"}},
        {Kind::OtherId, {}},
    };
    for (const auto& [kind, values] : wanted)
        EXPECT_EQ(pass_test::run_texts(only(ids::labelled_values, kind), people, kind), values) << kind_name(kind);
    const std::string goods = "INSERT INTO goods (sku, name, price) VALUES ('A-1', 'Garden Chair', 99.00);";
    EXPECT_EQ(pass_test::run_texts(only(ids::labelled_values, Kind::Person), goods, Kind::Person),
              std::vector<std::string>{});
}

// A contact card's structured name and its address's street and postal code, by their places in the
// field; a card's other fields and a text that is no card are left alone.
TEST(IdsExports, ContactCardFields) {
    const std::string card =
        "BEGIN:VCARD\nVERSION:3.0\nN:Okafor;Chidi Emeka;;Dr.;\nFN:Chidi Okafor\n"
        "ADR;TYPE=HOME:;;44 Allen Avenue;Ikeja;;100271;Nigeria\nNOTE:N:x;y\nEND:VCARD\n";
    const std::vector<std::pair<Kind, std::vector<std::string>>> wanted = {
        {Kind::Person, {"Okafor", "Chidi Emeka"}}, {Kind::Address, {"44 Allen Avenue"}}, {Kind::Postcode, {"100271"}}};
    for (const auto& [kind, values] : wanted)
        EXPECT_EQ(pass_test::run_texts(only(ids::vcard_fields, kind), card, kind), values) << kind_name(kind);
    EXPECT_EQ(pass_test::run_texts(ids::vcard_fields, "N:Okafor;Chidi;;;", Kind::Person), std::vector<std::string>{});
}

// The header lines of a group's exported history: the card and the number of each sender, a role before
// the card left out; a log line with its process number, a header with no message after it and the
// messenger's system account are none.
TEST(IdsExports, ChatExportHeaders) {
    const std::string chat =
        "消息对象:二〇一八届 校友群\n\n"
        "2026-03-08 21:14:05 班长-吕思远(1284470913)\n周六聚餐\n\n"
        "2026-03-08 21:15:40 Tessa（55071234）\n收到\n"
        "2026-03-08 21:16:02 爱喝茶的猫 (903311467)\n+1\n"
        "2026-03-08 21:17:00 系统消息(10000)\n有人撤回了一条消息\n"
        "2026-03-08 21:18:00 worker(42177) started\n"
        "2026-03-08 21:19:00 Nobody(77231904)\n";
    const std::vector<std::pair<Kind, std::vector<std::string>>> wanted = {
        {Kind::QQ, {"1284470913", "55071234", "903311467"}},
        {Kind::Person, {"吕思远", "Tessa", "爱喝茶的猫"}},
    };
    for (const auto& [kind, values] : wanted)
        EXPECT_EQ(pass_test::run_texts(only(ids::chat_export_headers, kind), chat, kind), values) << kind_name(kind);
}

// A record's own id in an export about people, in YAML and JSON; a row's small key, a day's digits, a value
// running on into a file's extension and the ids of an export of goods are none.
TEST(IdsExports, RecordIdsOfPeople) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"staff:\n  id: K2207311\n  name: 闻  笛\n  mobile: \"13900000000\"\n", {"K2207311"}},
        {"{\"id\":\"RG-0312-0044\",\"name\":\"Ines Duarte\",\"gender\":\"F\"}\n"
         "{\"id\": 331907, \"name\":\"B\",\"gender\":\"M\"}",
         {"RG-0312-0044", "331907"}},
        {"{\"id\": 1024, \"name\":\"a\", \"phone\":\"\"}\n{\"id\": 20260417, \"name\":\"b\", \"phone\":\"\"}", {}},
        {"id: K2207311.yaml\nname: x\ngender: F", {}},
        {"{\"id\":\"SKU-88120\",\"name\":\"Garden Chair\",\"price\":99}", {}},
    };
    for (const auto& [text, values] : cases)
        EXPECT_EQ(pass_test::run_texts(only(ids::labelled_values, Kind::OtherId), text, Kind::OtherId), values) << text;
}

// The settings of an environment file: a login or an account under a key with a service's prefix, a
// person's name under a key that names a person; a service's or a firm's name, a setting's word and a key
// of no identifier are none.
TEST(IdsExports, EnvironmentFileSettings) {
    const std::string env =
        "APP_NAME=\"Lotus Booking\"\n"
        "DB_USERNAME=hqz_ops\n"
        "export SMTP_LOGIN=mailer-42   # the relay's\n"
        "DB_USER_NAME=\"lin.yue\"\n"
        "MYSQL_USER=root\n"
        "PAY_SETTLE_ACCOUNT=6402 1188 0931 7720\n"
        "DB_HOST=10.0.3.7\n"
        "SHOP_LEGAL_NAME=\"某某百货\"\n"
        "TEST_PATIENT_NAME=白若溪\n"
        "OWNER_NAME='Ruth Okafor'\n"
        "SUPPORT_ACCOUNT=\n";
    const std::vector<std::pair<Kind, std::vector<std::string>>> wanted = {
        {Kind::Account, {"hqz_ops", "mailer-42", "lin.yue", "6402 1188 0931 7720"}},
        {Kind::Person, {"白若溪", "Ruth Okafor"}},
    };
    for (const auto& [kind, values] : wanted)
        EXPECT_EQ(pass_test::run_texts(only(ids::env_settings, kind), env, kind), values) << kind_name(kind);
}

// A long number in the stem of a file's name takes the stem with it; a camera's time stamp, a short
// number and a name with no file extension are none; a longer word before the number keeps its letters.
TEST(IdsFileNames, NumbersInTheStem) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"photo=q_44030119870312.jpg", {"q_44030119870312"}},
        {"附件：Scan-37020319881104002X.PDF 已收", {"Scan-37020319881104002X"}},
        {"mydocumentscan-530102198807203311.png", {"530102198807203311"}},
        {"IMG_20231104181522.jpg", {}},
        {"IMG_4471.jpg", {}},
        {"单号 q_44030119870312 已收", {}},
    };
    for (const auto& [text, values] : cases)
        EXPECT_EQ(pass_test::run_texts(ids::numbers_in_file_names, text, Kind::OtherId), values) << text;
}

// A Taiwan certificate with its year of the Republic in brackets, whole with the year.
TEST(IdsTaiwanRegistrations, TheYearWithTheNumber) {
    check({
        {"经纪人证号 (108)北市经字第02291号）", {{Kind::OtherId, "(108)北市经字第02291号"}}},
        {"核准文号：（97）府劳字第3301号", {{Kind::OtherId, "（97）府劳字第3301号"}}},
        {"(2019)京字第12号", {}},
    });
}

// A province's certificate with its office's series and year, whole wherever it stands; a document's
// number ends in 号 and a longer code goes on past the digits.
TEST(IdsProvincialCertificates, SeriesYearAndNumber) {
    check({
        {"负责人\t证书号\n周  岩\t滇建安C（2021）0073319", {{Kind::OtherId, "滇建安C（2021）0073319"}}},
        {"健康证：鄂汉健2025-00871", {{Kind::OtherId, "鄂汉健2025-00871"}}},
        {"资质证号 湘建农匠 2022-0315", {{Kind::OtherId, "湘建农匠 2022-0315"}}},  // a blank before the year
        {"苏州2021-2025年规划", {}},                                               // two years: a span of time
        {"依据沪建（2021）00312号文", {}},
        {"编码 苏检（2022）1234567AB", {}},
    });
}

// Chinese forms in Latin letters or with a short year: a case number in pinyin whole, a date whose year
// has two or three digits with the Republic's name before it; a four-digit year and a count of years are
// other passes' or none.
TEST(IdsRomanised, CaseNumbersAndShortYearDates) {
    check({
        {"a dispute, case (2019) Yue 0305 Min Chu 12877, was withdrawn",
         {{Kind::CaseNo, "(2019) Yue 0305 Min Chu 12877"}}},
        {"(2021) Jing 02 Xing Zhong No. 318", {{Kind::CaseNo, "(2021) Jing 02 Xing Zhong No. 318"}}},
        {"(2019) Room 0305 is booked", {}},
        {"出生日期：民國88年11月2日", {{Kind::Date, "民國88年11月2日"}}},
        {"生于 72年5月9日", {{Kind::Date, "72年5月9日"}}},
        {"2019年5月9日", {}},
        {"工作12年5月", {}},
    });
}

TEST(IdsVin, CheckDigit) {
    struct VinCase {
        std::string vin;
        bool ok;
    };
    const std::vector<VinCase> cases = {
        {"LFV2A21K6A3123456", true},  {"1HGCM82633A004352", true},
        {"LFV2A21KXA3123413", true},   // remainder 10 is written X
        {"ABCDEFGH6JKLM1234", true},   // five digits are enough
        {"LFV2A21K5A3123456", false},  // wrong check digit
        {"lfv2a21k6a3123456", false},  // lower case
        {"LFV2A21K6A312345", false},   // 16 chars
        {"11111111111111111", false},  // check digit right, but no letter
        {"ABCDEFGH4JKLMN234", false},  // check digit right, but four digits
        {"LFV2A21KIA3123456", false},  // I is never in a VIN
    };
    for (const auto& c : cases) EXPECT_EQ(ids::vin_ok(c.vin), c.ok) << c.vin;
}

TEST(IdsVin, LabelledAndBare) {
    check({
        {"车架号：LFV2A21K6A3123456", {{Kind::Vin, "LFV2A21K6A3123456"}, {Kind::Vin, "LFV2A21K6A3123456"}}},
        {"LFV2A21K6A3123456", {{Kind::Vin, "LFV2A21K6A3123456"}}},
        {"LFV2A21K5A3123456", {}},
        {"xLFV2A21K6A3123456", {}},
        {"LFV2A21K6A31234567", {}},
    });
}

TEST(IdsPropertyCertificates, OldAndNewFormats) {
    check({
        {"沪房权证浦字第012345号", {{Kind::PropertyCert, "沪房权证浦字第012345号"}}},
        {"证号为京（2019）朝阳区不动产权第0012345号。", {{Kind::PropertyCert, "京（2019）朝阳区不动产权第0012345号"}}},
        // Certificates of contracted land, grassland and forest after their label.
        {"草原承包经营权证号：阿牧承字（2021）第0355号", {{Kind::PropertyCert, "阿牧承字（2021）第0355号"}}},
        {"林权证号：林证字（2018）第2207号", {{Kind::PropertyCert, "林证字（2018）第2207号"}}},
    });
}

// Certificates of officers and soldiers are identity documents like a passport: after their label
// any one-char series, standing alone only a military one that no word runs into.
TEST(IdsOfficerCertificates, LabelledAndBare) {
    check({
        {"军官证号：南字第2023001号", {{Kind::Passport, "南字第2023001号"}}},
        {"士兵证：空字第 20071203 号", {{Kind::Passport, "空字第 20071203 号"}}},
        {"武警警官证号码为京字第12345678号", {{Kind::Passport, "京字第12345678号"}}},
        {"乙方持武字第31002233号证件", {{Kind::Passport, "武字第31002233号"}}},
        {"京政字第123456号", {}},  // an office's document number: a province before it
        {"证件：军字第20240518号", {{Kind::Passport, "军字第20240518号"}}},
        {"武字第31002233号", {{Kind::Passport, "武字第31002233号"}}},
        {"京字第12345678号", {}},  // no military series, no label
        {"军字第12345号", {}},     // too few digits
    });
}

// Passport numbers under a header cell that names the passport in a table aligned with blanks: the
// cell under the header, or the cell in its place in a row of as many cells; other columns, other
// shapes and rows after a blank line are left.
TEST(IdsPassportColumns, CellsUnderTheHeader) {
    const std::string table =
        "Room  Guest            Booking      Passport / ID       Notes\n"
        "11    Anna Berg        483920175    K47201938           late\n"
        "12    Tom Reyes        483920176    —                   none\n"
        "14    Ian Cole + Ada Cole  483920177    730194826 / 730194827  early\n"
        "15    Mia Lund         483920178    P 1234              none\n"
        "\n"
        "16    Eva Holm         483920179    S92013744           none\n";
    check({
        {table, {{Kind::Passport, "K47201938"}, {Kind::Passport, "730194826"}, {Kind::Passport, "730194827"}}},
        {"序号  姓名        护照号        国籍\n1     Lars Oberg  EK2203917     瑞典\n2     Hana Novak  31AC64027     捷克\n",
         {{Kind::Passport, "EK2203917"}, {Kind::Passport, "31AC64027"}}},
    });
    check_none(Kind::Passport, {"Room  Guest        Booking\n11    Anna Berg    483920175\n", "Passport  K47201938\n",
                                "Guest        Passport Expiry    Room\nAnna Berg    20300514           11\n"});
}

TEST(IdsAges, AcceptedAges) {
    check({
        {"年龄：35岁", {{Kind::Age, "35岁"}, {Kind::Age, "35岁"}}},
        {"年龄：18", {{Kind::Age, "18"}}},
        {"患者周岁47，既往体健", {{Kind::Age, "47"}}},  // a record's age after 周岁
        {"25岁半", {{Kind::Age, "25岁半"}}},
        {"孩子3岁2个月大", {{Kind::Age, "3岁2个月"}}},
        {"年满18周岁，", {{Kind::Age, "18周岁"}}},
        {"男，45 周岁，", {{Kind::Age, "45 周岁"}}},
        {"年    龄：52                体重", {{Kind::Age, "52"}}},  // a label spread to line up a form
        {"年　龄：41", {{Kind::Age, "41"}}},
    });
}

TEST(IdsAges, BoundsLimitsAndOddValuesAreNotAges) {
    check_none(Kind::Age,
               {"年龄：150", "130岁", "0岁", "不满18岁", "18岁以上", "60岁及以上", "60岁（含）", "年龄在18岁至60岁之间",
                "5-10岁", "3.5岁", "超60岁", "不超过 60 岁", "年满18周岁的公民", "１８岁", "2018岁", "年龄：１８"});
}

TEST(IdsEthnicity, OnlyInAPersonalContext) {
    check({
        {"民族：汉族", {{Kind::Ethnicity, "汉族"}}},
        {"民族 : 蒙古族", {{Kind::Ethnicity, "蒙古族"}}},
        {"王（汉族）", {{Kind::Ethnicity, "汉族"}}},
        {"男，汉族", {{Kind::Ethnicity, "汉族"}}},
        {"男,汉族。", {{Kind::Ethnicity, "汉族"}}},
        {"女 土家族\n", {{Kind::Ethnicity, "土家族"}}},
        {"汉族文化", {}},
        {"（汉族）", {}},
        {"张三 （汉族）", {}},
        {"男,汉族学生", {}},
    });
}

TEST(IdsHealth, LabelledValues) {
    check({
        {"诊断：2型糖尿病，", {{Kind::Health, "2型糖尿病"}}},
        {"诊断：____", {}},
        {"诊断：＿＿", {}},
        {"既往史：高血压；", {{Kind::Health, "高血压"}}},
        {"过敏史 :\t青霉素过敏 \n下一行", {{Kind::Health, "青霉素过敏"}}},
        {"诊断 2型糖尿病", {}},  // the colon is required
    });
}

TEST(IdsHealth, DiseasesAndCarriers) {
    check({
        {"患有糖尿病", {{Kind::Health, "糖尿病"}}},
        {"被诊断为抑郁症", {{Kind::Health, "抑郁症"}}},
        {"确诊为新冠肺炎", {{Kind::Health, "新冠肺炎"}}},
        {"患有高血压", {}},
        {"患有疾病", {}},
        {"确诊病例", {}},
        {"系新冠感染", {{Kind::Health, "新冠感染"}}},
        {"系乙肝携带者", {{Kind::Health, "乙肝携带者"}}},
        {"系肺炎", {}},
        {"系乙肝病毒携带者", {{Kind::Health, "乙肝病毒携带者"}}},
        {"HIV阳性", {{Kind::Health, "HIV阳性"}}},
        {"艾滋病患者", {{Kind::Health, "艾滋病患者"}}},
    });
}

TEST(IdsLists, AreComplete) {
    auto count = [](std::string_view list) {
        std::set<std::string_view> words;
        std::size_t n = 0;
        for (std::size_t at = 0;; ++n) {
            std::size_t next = list.find('|', at);
            words.insert(list.substr(at, next - at));
            if (next == std::string_view::npos) break;
            at = next + 1;
        }
        EXPECT_EQ(words.size(), n + 1) << "repeated word in " << list.substr(0, 20);
        return n + 1;
    };
    EXPECT_EQ(count(ids::ethnicity::GROUPS), 56u);
    EXPECT_EQ(count(ids::health::ENDINGS), 18u);
    const Kind kinds[] = {Kind::TaxId,    Kind::Invoice,  Kind::Policy,       Kind::MedicalNo, Kind::SocialCard,
                          Kind::Vin,      Kind::EngineNo, Kind::Permit,       Kind::Postcode,  Kind::LawyerLicense,
                          Kind::BizRegNo, Kind::BizRegNo, Kind::PropertyCert, Kind::OtherId,   Kind::OtherId,
                          Kind::OtherId,  Kind::Passport};
    ASSERT_EQ(ids::labeled::TABLE.size(), std::size(kinds));
    for (std::size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(ids::labeled::TABLE[i].kind, kinds[i]) << i;
}

// The hub runs both detectors: the document passes at step 6 and the identifiers at step 19.
TEST(IdsHub, JudgmentExcerpt) {
    const std::string text =
        "（2023）京0105民初1234号\n根据京政发〔2023〕12号文件，被告车辆车架号：LFV2A21K6A3123456。"
        "原告诊断：2型糖尿病；年龄：45岁。";
    CharText t(text);
    std::set<std::pair<Kind, std::string>> found;
    for (const auto& s : rules::detect(t)) found.emplace(s.kind, t.slice(s.start, s.end));
    for (const auto& want : std::vector<std::pair<Kind, std::string>>{{Kind::CaseNo, "（2023）京0105民初1234号"},
                                                                      {Kind::DocNo, "京政发〔2023〕12号"},
                                                                      {Kind::Vin, "LFV2A21K6A3123456"},
                                                                      {Kind::Health, "2型糖尿病"},
                                                                      {Kind::Age, "45岁"}})
        EXPECT_TRUE(found.contains(want)) << want.second;
}

}  // namespace
