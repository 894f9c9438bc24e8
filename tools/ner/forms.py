#!/usr/bin/python3
"""Form-like training text of our own: the everyday documents people mask, with their names tagged.

The corpora are news and social-media messages; documents people mask are forms, slips, rosters,
chat logs and e-mails, where a name stands after a label (经办人：, 被保险人 , 收件人<TAB>), in a
column of a table, at the head of a chat line or under a signature, often with nothing around it that
reads like a sentence. `documents(n, seed)` makes n such documents, each a text (lines joined with line
feeds, columns with tabs) with its entities, as the corpora give them: person names (PERSON), places as
the news tag them (each unit of an address, 广东省 / 深圳市 / 南山区 / 科技园南路, is one LOC; house
numbers and rooms are not) and organisations (ORG). Labels that are no person (性别, 科室, 职务 …)
come with their values too, so that the model learns where a name is not. Deterministic per seed.

    tools/ner/forms.py --count 3 --seed 1       # print a few documents with their entities
"""

import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import names as N  # noqa: E402

# Person labels of the forms of each field (the value after them is a person's name).
PERSON_LABELS = {
    "contract": "甲方 乙方 甲方代表 乙方代表 出租人 承租人 出卖人 买受人 委托人 受托人 法定代表人 授权代表 签约代表 "
    "联系人 经办人 见证人 担保人 保证人 借款人 出借人 共同借款人 劳动者 员工姓名 用人单位负责人 转让方代表 受让方代表",
    "court": "原告 被告 第三人 上诉人 被上诉人 申请人 被申请人 申请执行人 被执行人 委托诉讼代理人 法定代理人 审判长 "
    "审判员 人民陪审员 书记员 法官助理 执行员 公诉人 辩护人 被告人 被害人 证人",
    "hospital": "患者姓名 姓名 主治医师 主治医生 住院医师 主任医师 经治医生 责任护士 护士 护士长 医师签名 家属姓名 "
    "陪护人 "
    "门诊医生 开方医生 审核药师 调配药师 发药人 检验者 报告医师 审核医师 就诊人 联系人",
    "insurance": "投保人 被保险人 受益人 被保人 保单持有人 代理人 业务员 理赔员 查勘员 出险人 报案人 联系人 身故受益人 "
    "投保人姓名 被保险人姓名",
    "logistics": "收件人 寄件人 收货人 发货人 快递员 派件员 揽件员 签收人 提货人 司机 联系人 代收人",
    "bank": "户名 开户名 账户名 持卡人 开户人 客户姓名 客户经理 经办柜员 柜员 复核人 授权人 收款人 付款人 汇款人 "
    "领款人 申请人 借款人 共同还款人 经办人",
    "school": "学生姓名 学生 班主任 任课教师 辅导员 导师 指导教师 家长姓名 家长 监护人 校长 联系人 评语教师 考生姓名",
    "police": "报案人 报警人 当事人 违法行为人 嫌疑人 犯罪嫌疑人 民警 办案民警 询问人 被询问人 记录人 讯问人 被讯问人 "
    "见证人 负责民警 值班民警",
    "company": "员工姓名 姓名 申请人 审批人 审核人 批准人 部门负责人 经办人 报销人 制表人 填表人 领用人 负责人 "
    "项目经理 "
    "紧急联系人 推荐人 面试官 汇报人 记录人 主持人 会计 出纳 复核 验收人 采购员 仓管员 销售代表 业务员 对接人 "
    "联络人 法定代表人 配偶姓名 父亲姓名 母亲姓名 户主姓名 英文名",
}
TITLES = {
    "contract": ["房屋租赁合同", "劳动合同", "借款合同", "委托代理合同", "买卖合同", "股权转让协议", "保证合同"],
    "court": ["民事判决书", "民事起诉状", "调解书", "执行裁定书", "刑事判决书", "开庭笔录"],
    "hospital": ["出院小结", "门诊病历", "处方笺", "检验报告单", "住院病案首页", "手术知情同意书"],
    "insurance": ["投保单", "理赔申请书", "保险单", "出险通知书"],
    "logistics": ["快递面单", "发货单", "签收单", "托运单"],
    "bank": ["开户申请书", "转账凭证", "贷款申请表", "个人业务凭证"],
    "school": ["学生成绩单", "学生登记表", "家校联系单", "成绩报告单"],
    "police": ["询问笔录", "报警登记表", "受案回执", "讯问笔录"],
    "company": ["费用报销单", "请假申请表", "入职登记表", "员工信息表", "采购申请单", "用印审批单"],
}
# Other fields of the forms, with values that are no person: the model learns what stands beside a name.
OTHER_FIELDS = [
    ("性别", ["男", "女"]),
    ("民族", ["汉族", "回族", "维吾尔族", "藏族", "蒙古族", "彝族", "壮族", "满族", "哈萨克族"]),
    ("年龄", ["{n2}岁"]),
    ("出生日期", ["19{n2}年{m}月{d}日", "19{n2}-0{m}-1{m}"]),
    ("日期", ["20{y}年{m}月{d}日", "20{y}-0{m}-{d2}", "20{y}/{m}/{d}"]),
    ("联系电话", ["13{n9}", "15{n9}", "0{n2}-{n8}", "18{n9}"]),
    ("手机", ["13{n9}", "17{n9}", "19{n9}"]),
    ("身份证号", ["{n6}19{n2}0{m}1{m}{n3}{x}"]),
    ("金额", ["{n4}.00元", "￥{n3},{n3}.00", "人民币{n5}元"]),
    ("科室", ["心内科", "呼吸内科", "骨科", "儿科", "妇产科", "神经外科", "急诊科", "消化内科"]),
    ("职务", ["经理", "主管", "会计", "工程师", "销售专员", "行政助理", "副总经理", "总监"]),
    ("部门", ["财务部", "人力资源部", "市场部", "技术部", "行政部", "销售一部", "法务部", "研发中心"]),
    ("诊断", ["上呼吸道感染", "2型糖尿病", "高血压病", "腰椎间盘突出", "急性阑尾炎"]),
    ("案号", ["（20{y}）京0105民初{n5}号", "（20{y}）沪01民终{n4}号"]),
    ("单号", ["SF{n9}{n3}", "YT{n9}{n4}", "{n9}{n3}"]),
    ("保单号", ["P{n9}{n5}", "{n6}{n9}"]),
    ("账号", ["6222{n6}{n9}", "6217{n4}{n9}{n2}"]),
    ("学号", ["20{y}{n6}"]),
    ("工号", ["E{n5}", "{n6}"]),
    ("班级", ["三年级二班", "高二（3）班", "初一（5）班", "2021级软件工程1班"]),
    ("成绩", ["{n2}分", "优秀", "良好", "合格"]),
    ("事由", ["出差报销", "病假", "年假", "采购办公用品", "合同用印"]),
    ("备注", ["无", "已核对", "请尽快处理", "见附件", "加急"]),
    ("与户主关系", ["户主", "配偶", "子", "女"]),
    ("血型", ["A型", "B型", "O型", "AB型"]),
    ("职业", ["教师", "个体经营", "工程师", "自由职业", "退休"]),
]
FIELD_VALUES = dict(OTHER_FIELDS)
ORG_FIELDS = {
    "contract": ["单位名称", "甲方单位", "乙方单位", "用人单位", "出租方"],
    "court": ["审理法院", "原告单位", "被告单位"],
    "hospital": ["医院", "就诊医院", "医疗机构"],
    "insurance": ["保险公司", "承保机构", "投保单位"],
    "logistics": ["寄件公司", "收件单位", "承运公司"],
    "bank": ["开户行", "开户银行", "收款银行", "工作单位"],
    "school": ["学校", "就读学校", "毕业院校"],
    "police": ["受案单位", "办案单位", "工作单位"],
    "company": ["公司名称", "所在单位", "工作单位", "供应商"],
}
ADDRESS_LABELS = ["住址", "地址", "家庭住址", "收货地址", "寄件地址", "联系地址", "户籍地址", "现住址", "经常居住地"]
SEPARATORS = ["：", "：", "：", ":", "： ", " ", "\t", ""]

PLACES = [
    ("广东省", "深圳市", ["南山区", "福田区", "宝安区", "龙华区"]),
    ("广东省", "广州市", ["天河区", "越秀区", "海珠区", "番禺区"]),
    ("浙江省", "杭州市", ["西湖区", "滨江区", "余杭区", "拱墅区"]),
    ("江苏省", "南京市", ["鼓楼区", "玄武区", "江宁区", "建邺区"]),
    ("江苏省", "苏州市", ["工业园区", "姑苏区", "吴中区", "昆山市"]),
    ("四川省", "成都市", ["武侯区", "锦江区", "高新区", "双流区"]),
    ("湖北省", "武汉市", ["洪山区", "江汉区", "武昌区", "东西湖区"]),
    ("山东省", "济南市", ["历下区", "市中区", "槐荫区", "章丘区"]),
    ("河南省", "郑州市", ["金水区", "二七区", "中原区", "管城回族区"]),
    ("新疆维吾尔自治区", "乌鲁木齐市", ["天山区", "沙依巴克区", "新市区"]),
    ("西藏自治区", "拉萨市", ["城关区", "堆龙德庆区"]),
    ("内蒙古自治区", "呼和浩特市", ["赛罕区", "新城区", "回民区"]),
    ("", "北京市", ["朝阳区", "海淀区", "丰台区", "通州区", "西城区"]),
    ("", "上海市", ["浦东新区", "徐汇区", "静安区", "闵行区"]),
    ("", "重庆市", ["渝中区", "江北区", "沙坪坝区", "九龙坡区"]),
    ("", "天津市", ["和平区", "南开区", "河西区", "滨海新区"]),
]
ROAD_WORDS = (
    "建设 人民 解放 中山 文三 科技园南 长江 黄河 新华 和平 学府 迎宾 滨江 东风 胜利 光明 幸福 凤凰 金桥 世纪 "
    "创业 青年 育才 朝阳"
)
ROAD_KINDS = ["路", "路", "街", "大道", "大街", "东路", "西路", "南路", "北路"]
BUILDINGS = ["", "", "{w}大厦{l}座", "{w}花园{n1}栋", "{w}小区{n1}号楼", "{w}广场", "{w}公寓"]
SHOP_WORDS = "华兴 恒通 鑫源 瑞丰 宏达 金盛 天成 博远 嘉禾 永信 安泰 中科 海纳 佳和 德瑞 昊天 启明 润泽 锦程 众合"
INDUSTRIES = (
    "科技 贸易 建筑工程 物流 餐饮管理 文化传媒 电子商务 医疗器械 房地产开发 信息技术 教育咨询 食品 机械制造 "
    "环保工程"
)
ORG_ENDINGS = [
    "有限公司",
    "有限公司",
    "股份有限公司",
    "有限责任公司",
    "合伙企业（有限合伙）",
    "工作室",
    "经营部",
    "商行",
    "厂",
]
FIELD_ORGS = {
    "court": ["人民法院", "中级人民法院"],
    "hospital": ["人民医院", "第一人民医院", "中医院", "妇幼保健院", "口腔医院"],
    "bank": ["银行{d}分行", "农村商业银行", "银行{d}支行"],
    "school": ["第一中学", "实验小学", "外国语学校", "职业技术学院"],
    "police": ["公安局{d}分局", "公安局{d}派出所"],
    "insurance": ["人寿保险股份有限公司", "财产保险有限公司"],
}
CHAT_LINES = [
    "收到",
    "好的，我马上处理",
    "明天上午十点开会，大家准时参加",
    "合同已经发到邮箱了，请查收",
    "{p}，麻烦把报价单再发我一下",
    "@{p} 这个单子你跟进一下",
    "辛苦了！",
    "今天的快递到了吗？",
    "我在路上，十分钟到",
    "{p}说下午可以过来签字",
    "发票抬头写公司全称",
    "谢谢{p}",
    "周五之前交材料",
    "已转账，请查收",
    "这个问题我问一下{p}",
    "ok",
    "[图片]",
    "[语音]",
    "好的👌",
]
MINUTES_TASKS = [
    "完成需求文档的修改，下周一前提交",
    "负责联系客户确认交付时间",
    "跟进合同审批流程",
    "整理上月的费用报销单据",
    "汇报了第三季度的销售情况",
    "提出增加测试人员的建议",
    "牵头组织下周的培训",
    "核对库存并更新台账",
]
MAIL_LINES = ["附件是本月的对账单，请查收。", "关于合同的修改意见如下，请审阅。", "会议纪要见附件。"]
ENGLISH_LINES = ["Please see the attached file.", "Thanks for your help.", "Let me know if you have any questions."]


class Doc:
    """A document being written: its characters and entities (start, end, type)."""

    def __init__(self):
        self.chars = []
        self.ents = []

    def add(self, text, typ=None):
        if typ and text:
            self.ents.append((len(self.chars), len(self.chars) + len(text), typ))
        self.chars.extend(text)

    def line(self):
        self.add("\n")

    def result(self):
        while self.chars and self.chars[-1] == "\n":
            self.chars.pop()
        return self.chars, self.ents


class Forms:
    def __init__(self, names=None):
        self.names = names or N.Names()
        self.road_words = ROAD_WORDS.split()
        self.shop_words = SHOP_WORDS.split()
        self.industries = INDUSTRIES.split()

    # -------------------------------------------------------------------------------- values

    def fill(self, rng, pattern):
        def digits(k):
            return "".join(rng.choice("0123456789") for _ in range(k))

        out = pattern
        for k in range(9, 0, -1):
            while "{n%d}" % k in out:
                out = out.replace("{n%d}" % k, digits(k), 1)
        return (
            out.replace("{y}", str(rng.randint(15, 25)))
            .replace("{m}", str(rng.randint(1, 9)))
            .replace("{d2}", str(rng.randint(10, 28)))
            .replace("{d}", str(rng.randint(1, 28)))
            .replace("{x}", rng.choice("0123456789X"))
        )

    def person(self, rng):
        return self.names.person(rng, minority_rate=0.1, latin_rate=0.08)

    def address(self, doc, rng, full=True):
        """An address: each place unit and the road tagged LOC, numbers and rooms not."""
        prov, city, districts = rng.choice(PLACES)
        if full and prov and rng.random() < 0.7:
            doc.add(prov, "LOC")
        if full or rng.random() < 0.5:
            doc.add(city, "LOC")
        doc.add(rng.choice(districts), "LOC")
        doc.add(rng.choice(self.road_words) + rng.choice(ROAD_KINDS), "LOC")
        doc.add(f"{rng.randint(1, 999)}号")
        building = rng.choice(BUILDINGS)
        if building:
            doc.add(
                building.replace("{w}", rng.choice(self.shop_words))
                .replace("{l}", rng.choice("ABCD"))
                .replace("{n1}", str(rng.randint(1, 30)))
            )
        if rng.random() < 0.6:
            doc.add(f"{rng.randint(1, 30)}{rng.randint(1, 20):02d}室")

    def org(self, doc, rng, field=None):
        """An organisation's name, tagged whole as the corpora tag it (a city prefix included)."""
        _, city, districts = rng.choice(PLACES)
        if field in FIELD_ORGS and rng.random() < 0.8:
            ending = rng.choice(FIELD_ORGS[field]).replace("{d}", rng.choice(districts))
            if "银行" in ending:
                head = rng.choice(["中国工商", "中国建设", "中国农业", "招商", city[:-1]])
                name = head + ending.replace("{d}", rng.choice(districts))
                if "分行" in ending or "支行" in ending:
                    name = head + "银行" + city + ending.split("银行", 1)[1]
            elif "人寿" in ending or "财产" in ending:
                name = rng.choice(self.shop_words) + ending
            elif "分局" in ending or "派出所" in ending:
                name = city + ending
            else:
                name = (city if rng.random() < 0.6 else rng.choice(districts)) + ending
            doc.add(name, "ORG")
            return
        prefix = city if rng.random() < 0.6 else ""
        doc.add(prefix + rng.choice(self.shop_words) + rng.choice(self.industries) + rng.choice(ORG_ENDINGS), "ORG")

    def name_list(self, doc, rng, k):
        sep = rng.choice(["、", "、", "，", " ", "；"])
        for i in range(k):
            if i:
                doc.add(sep)
            doc.add(self.person(rng), "PERSON")

    # ----------------------------------------------------------------------------- documents

    def labelled(self, rng):
        """A form: a title and label-value lines, one or two fields a line."""
        field = rng.choice(list(PERSON_LABELS))
        labels = PERSON_LABELS[field].split()
        doc = Doc()
        if rng.random() < 0.5:
            self.org(doc, rng, field)
        doc.add(rng.choice(TITLES[field]))
        doc.line()
        sep = rng.choice(SEPARATORS)  # one form, one way of writing its fields (mostly)
        fields = []
        for _ in range(rng.randint(4, 12)):
            r = rng.random()
            if r < 0.4:
                fields.append(("person", rng.choice(labels)))
            elif r < 0.5:
                fields.append(("address", rng.choice(ADDRESS_LABELS)))
            elif r < 0.58:
                fields.append(("org", rng.choice(ORG_FIELDS[field])))
            else:
                fields.append(("other", rng.choice(OTHER_FIELDS)))
        i = 0
        while i < len(fields):
            per_line = 2 if rng.random() < 0.3 and i + 1 < len(fields) else 1
            for j in range(per_line):
                kind, label = fields[i + j]
                if j:
                    doc.add(rng.choice(["  ", "    ", "\t", "；"]))
                s = sep if rng.random() < 0.85 else rng.choice(SEPARATORS)
                doc.add((label[0] if kind == "other" else label) + s)
                if kind == "person":
                    if rng.random() < 0.12:
                        self.name_list(doc, rng, rng.randint(2, 3))
                    else:
                        doc.add(self.person(rng), "PERSON")
                    if rng.random() < 0.1:
                        doc.add(rng.choice(["（签字）", "（盖章）", "（签名）", "（手印）"]))
                elif kind == "address":
                    self.address(doc, rng)
                elif kind == "org":
                    self.org(doc, rng, field)
                else:
                    doc.add(self.fill(rng, rng.choice(label[1])))
            doc.line()
            i += per_line
        return doc.result()

    def roster(self, rng):
        """A table of people: tab-separated columns under a header row."""
        doc = Doc()
        doc.add(rng.choice(["员工花名册", "通讯录", "值班表", "工资表", "报名表", "学生名单", "参会人员名单", ""]))
        doc.line()
        name_col = rng.choice(["姓名", "员工姓名", "学生姓名", "联系人", "名字"])
        columns = ["性别", "部门", "职务", "手机", "电话", "身份证号", "地址", "英文名", "工号", "备注", "实发工资"]
        extra = rng.sample(columns, 4)
        cols = ["序号", name_col] + extra if rng.random() < 0.7 else [name_col] + extra
        doc.add("\t".join(cols))
        doc.line()
        other = FIELD_VALUES
        for row in range(rng.randint(3, 12)):
            for c, col in enumerate(cols):
                if c:
                    doc.add("\t")
                if col == "序号":
                    doc.add(str(row + 1))
                elif col == name_col:
                    doc.add(self.person(rng), "PERSON")
                elif col == "英文名":
                    doc.add(rng.choice(self.names.western_given), "PERSON")
                elif col == "地址":
                    self.address(doc, rng, full=rng.random() < 0.5)
                elif col in ("手机", "电话"):
                    doc.add(self.fill(rng, "1{n1}{n9}"))
                elif col == "身份证号":
                    doc.add(self.fill(rng, other["身份证号"][0]))
                elif col == "实发工资":
                    doc.add(self.fill(rng, "{n4}.00"))
                elif col == "备注":
                    doc.add(rng.choice(["", "", "试用期", "已离职", "组长"]))
                else:
                    doc.add(self.fill(rng, rng.choice(other[col])))
            doc.line()
        return doc.result()

    def nickname(self, doc, rng):
        """A chat name: a full name, a Latin name, or a surname with a title (王总, 老刘: the surname is
        the name, as the news tag 张先生), or an invented handle that is no name."""
        r = rng.random()
        if r < 0.45:
            doc.add(self.person(rng), "PERSON")
        elif r < 0.6:
            doc.add(self.names.latin(rng), "PERSON")
        elif r < 0.8:
            s = self.names.surname(rng)[0]
            if rng.random() < 0.5:
                doc.add(rng.choice(["老", "小"]))
                doc.add(s, "PERSON")
            else:
                doc.add(s, "PERSON")
                doc.add(rng.choice(["总", "哥", "姐", "经理", "老师", "工", "律师", "医生", "主任"]))
        else:
            doc.add(rng.choice(["晴天", "快乐每一天", "阳光", "追梦人", "A-销售部", "一路向北", "小太阳", "静待花开"]))

    def chat(self, rng):
        """A group chat log: a name (and time) at the head of each message."""
        doc = Doc()
        if rng.random() < 0.5:
            doc.add(rng.choice(["项目群", "业主群", "家长群", "销售部工作群", "聊天记录"]))
            doc.line()
        people = []
        for _ in range(rng.randint(2, 5)):
            d = Doc()
            self.nickname(d, rng)
            people.append(d)
        style = rng.randint(0, 2)
        for _ in range(rng.randint(4, 14)):
            who = rng.choice(people)
            base = len(doc.chars)
            doc.chars.extend(who.chars)
            doc.ents.extend((base + s, base + e, t) for s, e, t in who.ents)
            hh, mm = rng.randint(8, 22), rng.randint(0, 59)
            if style == 0:
                doc.add(f" {hh}:{mm:02d}")
                doc.line()
            elif style == 1:
                doc.add(rng.choice(["：", ": ", "："]))
            else:
                day = f"20{rng.randint(19, 25)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"
                doc.add(f" {day} {hh}:{mm:02d}:{rng.randint(0, 59):02d}")
                doc.line()
            text = rng.choice(CHAT_LINES)
            while "{p}" in text:
                a, b = text.split("{p}", 1)
                doc.add(a)
                doc.add(self.person(rng) if rng.random() < 0.6 else rng.choice(self.names.western_given), "PERSON")
                text = b
            doc.add(text)
            doc.line()
        return doc.result()

    def email(self, rng):
        """An e-mail: header lines, a greeting to a name, a body, a signature with name, company and phone."""
        doc = Doc()
        english = rng.random() < 0.3
        for label in rng.sample(["发件人", "收件人", "抄送", "From", "To", "cc"], rng.randint(1, 3)):
            doc.add(label + rng.choice(["：", ": ", ":"]))
            if label in ("抄送", "cc") and rng.random() < 0.5:
                self.name_list(doc, rng, 2)
            else:
                doc.add(self.names.latin(rng) if english else self.person(rng), "PERSON")
            if rng.random() < 0.4:
                doc.add(f" <{rng.choice(self.names.syllables)}{rng.randint(1, 99)}@example.com>")
            doc.line()
        greeting = self.names.latin(rng).split()[0] if english else self.person(rng)
        if english:
            doc.add(rng.choice(["Dear ", "Hi ", "Hello "]))
            doc.add(greeting, "PERSON")
            doc.add(",")
        else:
            doc.add(rng.choice(["尊敬的", "", "亲爱的"]))
            doc.add(greeting, "PERSON")
            doc.add(rng.choice(["：", "，您好！", "老师：", "先生："]))
        doc.line()
        doc.add(rng.choice(ENGLISH_LINES if english else MAIL_LINES))
        doc.line()
        doc.line()
        if english:
            doc.add(rng.choice(["Best regards,", "Regards,", "Thanks,", "Cheers,"]))
            doc.line()
            doc.add(self.names.latin(rng), "PERSON")
        else:
            doc.add(rng.choice(["此致\n敬礼！", "祝好！", "谢谢！", "顺颂商祺"]))
            doc.line()
            doc.add(self.person(rng), "PERSON")
        doc.line()
        if rng.random() < 0.6:
            doc.add(rng.choice(FIELD_VALUES["职务"]) + " | " if rng.random() < 0.5 else "")
            self.org(doc, rng)
            doc.line()
        doc.add(rng.choice(["手机：", "Tel: ", "电话 ", "M: "]) + self.fill(rng, "13{n9}"))
        doc.line()
        if rng.random() < 0.5:
            doc.add("地址：")
            self.address(doc, rng)
        return doc.result()

    def minutes(self, rng):
        """Minutes: attendees, then numbered lines that begin with a name."""
        doc = Doc()
        doc.add(rng.choice(["会议纪要", "周例会记录", "项目推进会纪要"]))
        doc.line()
        doc.add(f"时间：20{rng.randint(19, 25)}年{rng.randint(1, 12)}月{rng.randint(1, 28)}日")
        doc.line()
        doc.add(rng.choice(["主持人：", "主持："]))
        doc.add(self.person(rng), "PERSON")
        doc.add(rng.choice(["  记录人：", "\t记录：", "；记录人"]))
        doc.add(self.person(rng), "PERSON")
        doc.line()
        doc.add(rng.choice(["参会人员：", "出席：", "参会人："]))
        self.name_list(doc, rng, rng.randint(3, 6))
        doc.line()
        for k in range(rng.randint(2, 6)):
            doc.add(rng.choice([f"{k + 1}. ", f"{k + 1}、", f"（{k + 1}）", f"{k + 1}."]))
            doc.add(self.person(rng), "PERSON")
            doc.add(rng.choice(MINUTES_TASKS) + rng.choice(["。", "；", ""]))
            doc.line()
        return doc.result()

    def statement(self, rng):
        """The parties of a judgment or a contract: a name, sex, birth, and where the person lives."""
        doc = Doc()
        roles = rng.sample(PERSON_LABELS["court"].split()[:11], rng.randint(2, 4))
        for role in roles:
            doc.add(role + rng.choice(["：", "", "："]))
            doc.add(self.person(rng), "PERSON")
            if rng.random() < 0.3:
                doc.add("，")
                self.org(doc, rng)
                doc.add(rng.choice(["律师", "员工", "法定代表人"]))
            else:
                born = f"19{rng.randint(50, 99)}年{rng.randint(1, 12)}月{rng.randint(1, 28)}日"
                doc.add(f"，{rng.choice(['男', '女'])}，{born}出生，")
                doc.add(rng.choice(FIELD_VALUES["民族"]) + "，住")
                self.address(doc, rng)
            doc.add("。")
            doc.line()
        return doc.result()

    KINDS = ("labelled", "labelled", "labelled", "roster", "chat", "email", "minutes", "statement")

    def document(self, rng):
        return getattr(self, rng.choice(self.KINDS))(rng)


def documents(n, seed, names=None):
    """n form-like documents (chars, entities), the same for the same seed."""
    rng = random.Random(seed)
    f = Forms(names)
    return [f.document(rng) for _ in range(n)]


def bio_lines(chars, ents):
    """A document in the corpora's format: character, TAB, tag; a blank line after each of its lines."""
    tags = ["O"] * len(chars)
    for s, e, t in ents:
        tags[s] = "B-" + t
        for i in range(s + 1, e):
            tags[i] = "I-" + t
    out = []
    for c, tag in zip(chars, tags):
        out.append("\n" if c == "\n" else f"{c}\t{tag}\n")
    return "".join(out) + "\n\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--count", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument(
        "--write",
        metavar="FILE",
        help="write the documents as a BIO corpus (a line of a document per sentence), "
        "for example to measure a model on forms of a seed it was not trained with",
    )
    args = ap.parse_args()
    if args.write:
        with open(args.write, "w", encoding="utf-8") as f:
            for chars, ents in documents(args.count, args.seed):
                f.write(bio_lines(chars, ents))
        return
    for chars, ents in documents(args.count, args.seed):
        text = "".join(chars)
        print(text)
        print("  " + " ".join(f"[{text[s:e]}]{t}" for s, e, t in ents))
        print("-" * 40)


if __name__ == "__main__":
    main()
