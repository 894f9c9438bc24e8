// The lists of the case, document and reference number passes, transcribed in their fixed order.
#include "documents_lists.h"

namespace quorl::rules::docs {

// The chars' order matters: LEAD_IN_BEFORE_ZI counts chars from the start of this string, so a new
// char must be placed where it does not shift that prefix.
const std::u32string_view LEAD_IN = U"据照按依由经见于及和与、的（(《";

// Each char stands alone; none is read as part of a word with its neighbours.
const std::u32string_view CUT = U"书了的据照为对向给与和及将已具";

const std::u32string_view LEFT_YEAR_BRACKETS = U"〔[［【";

// Spaced forms such as "证 号" and "店铺 ID" are listed as labels of their own. For an example of the
// ordering, "订单号" comes before "订单", so at 订 the whole "订单号" is taken.
const std::string_view CTXID_LABELS =
    "编号|证号|证 号|证件号|号码|工号|学号|单号|合同号|订单号|许可证号|备案号|批准文号|登记号|"
    "招标编号|项目编号|包件编号|执业证号|丁号|票号|编码|用户号|账户号|户号|证书号|残疾证号|单元号|"
    "宗地号|不动产单元号|流水号|订单|店铺ID|店铺 ID|用户ID|会员ID|ID|会员号|会员卡号|考生号|学籍号|"
    "标识码|运单号|会议号|快手号|抖音号|小红书号|视频号|微信号|QQ号|淘宝号|旺旺号|支付宝账号|交易号|"
    "退款单号|售后单号|工单号|申请号|受理号|批准号|网点号|邮件号|报告号|柜员号|柜员|许可证编号|"
    "准考证号|保单号码|凭证号|业务编号|交易流水号|警号|警员号|胸牌号|工卡号|员工卡号|校园卡号|一卡通号|座席号|坐席号|档案号|"
    "校验码|代码|操作员|操作员号|经办员|受理岗|审核岗|复核岗|资格证号|从业证号";

// Joined with '|' like CTXID_LABELS, so a new name must contain no '|'.
const std::string_view COURIERS = "中通|圆通|申通|韵达|顺丰|京东|EMS|邮政|极兔|德邦|百世|丰巢|菜鸟";

// A new word must be upper case and parted from its neighbours by exactly one space.
const std::string_view LATIN_STOP =
    "THE AND OF FOR WITH TO IN ON AT BY FROM OR AS IS ARE BE NOT NO YES ALL NEW OUR YOUR "
    "DISEASE PREVENTION CONTROL CENTER CENTRE HEALTH HOSPITAL MEDICAL MEDICINE CLINIC "
    "UNIVERSITY COLLEGE SCHOOL ACADEMY INSTITUTE COMPANY CORPORATION LIMITED LTD INC CO GROUP "
    "HOLDINGS BANK CHINA CHINESE PEOPLE PEOPLES REPUBLIC NATIONAL INTERNATIONAL GOVERNMENT "
    "OFFICE DEPARTMENT BUREAU COMMITTEE COMMISSION MINISTRY COURT LAW FIRM NOTICE NEWS PUBLIC "
    "SERVICE SERVICES TECHNOLOGY TECHNOLOGIES SCIENCE SCIENCES INFORMATION MANAGEMENT SYSTEM "
    "SYSTEMS DEVELOPMENT INDUSTRY INDUSTRIAL TRADE TRADING CITY PROVINCE DISTRICT COUNTY STREET "
    "ROAD AVENUE BUILDING ROOM FLOOR PARK ZONE HOTEL RESTAURANT STORE SHOP MARKET FINANCE "
    "FINANCIAL INVESTMENT INSURANCE SECURITIES ENERGY POWER ELECTRIC ENGINEERING CONSTRUCTION "
    "DESIGN EDUCATION RESEARCH LABORATORY LAB CULTURE MEDIA NETWORK DIGITAL DATA SOFTWARE ONLINE "
    "WEB SITE HOME PAGE CONTACT ABOUT HELP LOGIN EMAIL PHONE TEL FAX ADDRESS NAME DATE TIME YEAR "
    "TOTAL PRICE AMOUNT TYPE CODE NUMBER LIST TABLE REPORT ANNUAL POLICY PRIVACY TERMS COPYRIGHT "
    "RIGHTS RESERVED WELCOME ENGLISH VERSION";

}  // namespace quorl::rules::docs
