// Warm start: every built-in pattern compiled and the shared tables built before the first real
// detection, so that the first paste is as fast as the tenth.
#include <mutex>

#include "quorl/engine.h"

namespace quorl {
namespace {

// A short text that leads every detector down each of its roads once: labels, numbers of every shape,
// addresses, organisations, documents, quantities, dates, English names and addresses, spaced-out and
// wrapped lines (the compacted pass), a table and a signed letter.
constexpr std::string_view WARM_UP_TEXT =
    "甲方：北京星河科技有限公司（统一社会信用代码：91110108MA01XXXX0X），法定代表人：王建国，"
    "联系电话：13812345678，座机：(010)62345678，010-62345678 转 8023，传真 0755-8888 6666。\n"
    "乙方：张三，男，汉族，1985年3月7日出生，身份证号码110101199003077475，住北京市海淀区中关村大街27号院3号楼2单元501室，"
    "邮编100080，电子邮箱 zhangsan@example.com，微信号：zs_1985，QQ：12345678。\n"
    "开户银行：中国工商银行北京分行海淀支行，账号：6222 0212 3456 7890 123，户名：李四。\n"
    "护照号码：E12345678，港澳通行证C12345678，车牌号京A12345，车架号LSVAU2180N2123456，发动机号 123456A。\n"
    "案号：（2023）京0108民初12345号，北京市海淀区人民法院，审判长 赵六，书记员钱七。\n"
    "合同金额人民币壹拾贰万叁仟元整（￥123,000.00元），违约金按日万分之五计算，期限3年，2023年1月1日至2025年12月31日止。\n"
    "患者孙八，住院号ZY2023001，病历号 123456，诊断：高血压。工号A1023，学号 2019123456，社保卡号 1234567890。\n"
    "IP 192.168.1.10，网址 https://www.example.com.cn/path?a=1 ，域名 example.org。\n"
    "张 三 丰 住 在 上 海 市 浦 东 新 区 世 纪 大 道 1 号\n"
    "联系人：周\n九，手机\n139 1234 5678\n\n"
    "姓名\t电话\t地址\n吴十\t13912345678\t广州市天河区体育西路1号\n"
    "老王说：“小李和欧阳娜娜明天去杭州阿里巴巴集团开会，王总、刘经理也去。”该公司（以下简称“星河公司”）。\n"
    "Mr. John Smith, Attn: Mary Jones, 10 Downing Street, London SW1A 2AA, P.O. Box 1234, +852 9123 4567, "
    "SSN 123-45-6789, Acme Holdings Ltd., PT Sinar Abadi Tbk, Leo 孙, High Court of Hong Kong, HCA 1234/2020, Case No. ABC-123 OF 2021, within 30 calendar days.\n"
    "Best regards,\n— Peter Brown\n";

}  // namespace

void Engine::warm_up() {
    static std::once_flag once;
    std::call_once(once, [] {
        Engine engine = create();
        engine.disabled.clear();
        (void)engine.detect_with(WARM_UP_TEXT, true);
        (void)engine.detect_with(WARM_UP_TEXT, false);
    });
}

}  // namespace quorl
