// The table and word lists of the identifier detector, transcribed in their fixed order.
#include "ids.h"

namespace quorl::ids {

namespace labeled {
const std::array<Row, 17> TABLE = {{
    {"纳税人识别号|税务登记号|税号", R"re([0-9A-Z]{15,20})re", Kind::TaxId},
    {"发票代码|发票号码|发票号|票据代码|票据号码|电子票据代码|电子票据号码", R"re(\d{8,20})re", Kind::Invoice},
    {"保单号|保险单号|投保单号|保单编号|保险合同号", R"re([0-9A-Za-z][0-9A-Za-z\-]{7,29})re", Kind::Policy},
    {"病历号|病案号|住院号|门诊号|就诊号|就诊卡号|诊疗卡号|检查号|检验号|影像号|CT号|MRI号|MR号|X线号|超声号|"
     "放射号|病理号",
     R"re([0-9A-Za-z][0-9A-Za-z\-]{3,19})re", Kind::MedicalNo},
    {"医保卡号|社保卡号|医保号|社保号|医疗保险号|社会保障号|社会保障卡号|医保编号|社保电脑号|电脑号",
     R"re([0-9A-Za-z]{6,24})re", Kind::SocialCard},
    {"车架号|车辆识别代号|车辆识别号|VIN码|VIN", R"re([A-HJ-NPR-Z0-9]{17})re", Kind::Vin},
    {"发动机号|发动机号码|电动机号", R"re([0-9A-Za-z][0-9A-Za-z\-]{4,19})re", Kind::EngineNo},
    {"港澳通行证|往来港澳通行证|台湾通行证|往来台湾通行证|台胞证|回乡证|通行证号|通行证",
     R"re([CHMLTcj]?\d{8,10}|[A-Z]\d{8})re", Kind::Permit},
    {"邮编|邮政编码", R"re(\d{6})re", Kind::Postcode},
    {"执业证号|律师执业证号|执业证书号|执业证编号|律师证号", R"re(\d{17}|[0-9A-Za-z]{8,20})re", Kind::LawyerLicense},
    {"工商注册号|注册号", R"re(\d{15}|\d{13})re", Kind::BizRegNo},
    // Taiwan registrations: the registry's number with its year and office ((105)北市经字第01726号), or
    // the eight-digit unified business number.
    {"营利事业登记证号|营利事业登记证|营利事业登记字号|商业登记证号|商业登记字号|工厂登记证号|工厂登记证|登记字号|"
     "统一编号",
     R"re([（(]\d{2,3}[）)] ?\p{Han}{1,10}?字第 ?\d{4,12} ?号|\d{8})re", Kind::BizRegNo},
    // Certificates of rights in land of any use: houses, land, contracted grassland, forest and homesteads.
    {"房产证号|房屋所有权证号|不动产权证号|不动产证号|土地证号|承包经营权证号|经营权证号|使用权证号|林权证号|"
     "承包权证号|权证编号|权证号",
     R"re([\p{Han}0-9A-Za-z（）()〔〕\-]{6,40}?号|[0-9A-Za-z\-]{6,30})re", Kind::PropertyCert},
    // A pet's microchip: fifteen digits, whole or in groups of three (900 164 …).
    {"芯片号码|芯片编号|芯片号|宠物芯片号|电子芯片号", R"re(\d{3}(?: \d{3}){4}|\d{15})re", Kind::OtherId},
    // A frequent flyer's card: the airline's two letters and the digits, whole with their blanks.
    {"常旅客卡号|常旅客号码|常旅客号|常旅客会员号|里程卡号|里程会员号",
     R"re([A-Z0-9]{2} ?[0-9]{3,4}(?: [0-9]{2,4}){1,4}|[A-Z0-9]{2} ?[0-9]{6,14})re", Kind::OtherId},
    // A birth certificate's number, with the slashes and dashes of its register.
    {"出生证明书编号|出生证明书|出生证明编号|出生医学证明编号|出生医学证明|出生证编号|出生证号",
     R"re([A-Z0-9][A-Z0-9/\-]{5,24}[0-9])re", Kind::OtherId},
    // A foreign passport may hold a blank after its series (75 1928374).
    {"护照号码|护照号|护照编号|护照", R"re([A-Z]{0,2}[0-9]{2} [0-9]{6,8}|[A-Z]{1,2}[0-9]{6,9})re", Kind::Passport},
}};

// Hong Kong (K417326(0)), Macau (1234567(8)) and Taiwan (A123456789) identity cards; their papers
// write 身份證 / 身分證, which the traditional characters' pass reads as 身份证 / 身分证.
const Row REGIONAL_ID = {
    "香港身份证号码|香港身份证号|香港身份证|澳门身份证号码|澳门身份证|身分证统一编号|身分证字号|身分证号码|身分证号|身分证|"
    "身份证号码|身份证号|身份证|HKID",
    R"re([A-Z]{1,2}[0-9]{6} ?[（(][0-9A][)）]|[A-Z]{1,2}[0-9]{6}[0-9A]|[1578][0-9]{6} ?[（(][0-9][)）]|[A-Z][12][0-9]{8})re",
    Kind::IdNumber};
}  // namespace labeled

namespace ethnicity {
const std::string_view GROUPS =
    "汉|蒙古|回|藏|维吾尔|苗|彝|壮|布依|朝鲜|满|侗|瑶|白|土家|哈尼|哈萨克|傣|黎|傈僳|佤|畲|高山|拉祜|水|东乡|"
    "纳西|景颇|柯尔克孜|土|达斡尔|仫佬|羌|布朗|撒拉|毛南|仡佬|锡伯|阿昌|普米|塔吉克|怒|乌孜别克|俄罗斯|鄂温克|"
    "德昂|保安|裕固|京|塔塔尔|独龙|鄂伦春|赫哲|门巴|珞巴|基诺";
}  // namespace ethnicity

namespace health {
const std::string_view ENDINGS =
    "综合征|综合症|障碍|感染|梗死|梗塞|骨折|阳性|中风|偏瘫|瘫痪|残疾|携带者|症|病|癌|瘤|炎";
}  // namespace health

}  // namespace quorl::ids
