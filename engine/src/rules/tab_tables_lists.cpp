// The header word lists of the table passes, transcribed in their fixed order.
#include "tab_tables.h"

namespace quorl::rules::tab_tables {

const std::array<std::string_view, 38> PERSON_HEADER_WORDS = {
    "姓名",     "权利人",     "开户人", "被执行人", "项目负责人", "联系人",   "负责人",   "申请人",
    "当事人",   "法定代表人", "持卡人", "收款人",   "户名",       "户主",     "法人",     "经营者",
    "拟聘人员", "拟录用人员", "获奖人", "学生",     "收货人",     "收件人",   "买家姓名", "客户姓名",
    "患者",     "家长",       "监护人", "员工",     "职工",       "被保险人", "投保人",   "借款人",
    "经办人",   "审核人",     "领款人", "签收人",   "司机",       "驾驶员",
};

const std::array<std::string_view, 39> MONEY_HEADER_WORDS = {
    "工资", "薪资", "薪酬",    "奖金",     "绩效",     "加班费",   "津贴",     "补贴",       "应发",     "实发",
    "个税", "扣款", "扣除",    "合计",     "金额",     "缴费基数", "社保基数", "公积金基数", "累计消费", "赔付",
    "退款", "单价", "总价",    "货款",     "个人部分", "单位部分", "养老",     "医疗(",      "医疗（",   "失业",
    "工伤", "生育", "公积金(", "公积金（", "缴存额",   "缴纳额",   "Amount",   "Unit Price", "Total",
};

const std::array<std::string_view, 23> ID_HEADER_WORDS = {
    "学号",   "工号",   "考号",     "考生号",   "学籍号",   "准考证", "证书编号", "车牌",
    "订单号", "运单号", "快递单号", "物流单号", "会员卡号", "会员号", "微信号",   "病历号",
    "住院号", "门诊号", "病案号",   "保单号",   "合同编号", "工单号", "售后单号",
};

// The person words of more fields' tables (visitors, tenants, schools, hospitals, offices).
const std::array<std::string_view, 45> MORE_PERSON_HEADER_WORDS = {
    "英文名",
    "英文姓名",
    "English name",
    "English Name",
    "中文名",
    "被访人",
    "来访人",
    "访客",
    "业主",
    "租户",
    "住户",
    "房东",
    "承租人",
    "出租人",
    "教师",
    "班主任",
    "医生",
    "医师",
    "护士",
    "责任人",
    "经手人",
    "领用人",
    "借用人",
    "值班人",
    "操作员",
    "销售员",
    "业务员",
    "推荐人",
    "介绍人",
    "审批人",
    // Riders, contacts, trainers and the people of sign-in sheets and hand-overs.
    "骑手",
    "配送员",
    "快递员",
    "对接人",
    "客户经理",
    "讲师",
    "教练",
    "队员",
    "参会人",
    "参会人员",
    "签到",
    "签名",
    "接收人",
    "交接人",
    "委托人",
};

// The words of columns of accounts of a service (not of a bank).
const std::array<std::string_view, 6> ACCOUNT_HEADER_WORDS = {"宽带账号", "宽带帐号", "登录账号",
                                                              "登录名",   "用户名",   "上网账号"};

// The words of columns of rooms and houses: 房号 3-1-502 is an address.
const std::array<std::string_view, 5> ROOM_HEADER_WORDS = {"房号", "房间号", "门牌", "楼号", "房屋坐落"};

}  // namespace quorl::rules::tab_tables
