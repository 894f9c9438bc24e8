#!/usr/bin/env python3
"""The scorer lines a masked copy up with its original and judges each value as a reader of the copy
would (standard library only)."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import score  # noqa: E402


def truth_of(text):
    with tempfile.NamedTemporaryFile("w", suffix=".truth", encoding="utf-8", delete=False) as f:
        f.write(text)
    try:
        return score.read_truth(f.name)
    finally:
        Path(f.name).unlink()


class Align(unittest.TestCase):
    def test_placeholders_stand_for_their_originals(self):
        original = "姓名：张三，电话13800001111，张三签字"
        masked = "姓名：[人名1]，电话[手机号1]，[人名1]签字"
        entries = {"[人名1]": "张三", "[手机号1]": "13800001111"}
        got = score.align(original, masked, entries)
        expected = [("张三", "[人名1]"), ("13800001111", "[手机号1]"), ("张三", "[人名1]")]
        self.assertEqual([(original[s:e], p) for s, e, p in got], expected)

    def test_a_bracket_in_the_text_is_no_placeholder(self):
        original = "[注]王五"
        masked = "[注][人名1]"
        got = score.align(original, masked, {"[人名1]": "王五"})
        self.assertEqual([(s, e) for s, e, _ in got], [(3, 5)])

    def test_a_copy_the_walk_cannot_follow_is_diffed(self):
        # A placeholder the mapping does not know: the changed stretch is still found.
        original = "联系人：李四，谢谢"
        masked = "联系人：***，谢谢"
        got = score.align(original, masked, {})
        self.assertEqual([original[s:e] for s, e, _ in got], ["李四"])

    def test_a_placeholders_digits_do_not_line_up_with_the_value(self):
        # Re-laid text (a PDF's copy) cannot be walked; the diff must not match the "1" of "[手机号1]"
        # with the phone number's first digit.
        original = "电话 13912345678 姓名 王五⏎备注"
        masked = "姓名 [人名1]\n电话 [手机号1]\n备注"
        entries = {"[人名1]": "王五", "[手机号1]": "13912345678"}
        got = score.align(original, masked, entries)
        hidden = set()
        for s, e, _ in got:
            hidden.update(range(s, e))
        phone = original.index("139")
        self.assertTrue(all(k in hidden for k in range(phone, phone + 11)), got)


class Judge(unittest.TestCase):
    def judge(self, original, masked, entries, truth):
        return score.score_document("d", original, score.align(original, masked, entries), truth_of(truth))

    def test_whole_partly_and_missed(self):
        cases = [
            # (what the copy shows, the status of 张三丰)
            ("[人名1]到场", {"[人名1]": "张三丰"}, "whole"),
            ("[人名1]丰到场", {"[人名1]": "张三"}, "partly"),
            ("张三丰到场", {}, "missed"),
        ]
        for masked, entries, status in cases:
            with self.subTest(masked=masked):
                res = self.judge("张三丰到场", masked, entries, "Person 张三丰\n")
                self.assertEqual(res.values[0][2], status)
                self.assertEqual(res.safe, status == "whole")

    def test_every_occurrence_counts(self):
        original = "甲方：王芳。王芳签字。"
        masked = "甲方：[人名1]。王芳签字。"
        res = self.judge(original, masked, {"[人名1]": "王芳"}, "Person 王芳\n")
        self.assertEqual(res.values[0][2], "missed")

    def test_white_space_inside_a_value_need_not_be_masked(self):
        original = "审判员 易　敏\n"
        masked = "审判员 [人名1]　[人名2]\n"
        res = self.judge(original, masked, {"[人名1]": "易", "[人名2]": "敏"}, "Person 易　敏\n")
        self.assertEqual(res.values[0][2], "whole")

    def test_false_hits(self):
        cases = [
            # (copy, mapping, truth, false hits)
            ("[人名1]（盖章）", {"[人名1]": "王芳"}, "Person 王芳\nkeep 盖章\n", 0),
            # a value swallowed a seal word
            ("[人名1]", {"[人名1]": "王芳（盖章）"}, "Person 王芳\nkeep 盖章\n", 1),
            ("王芳（[人名1]）", {"[人名1]": "盖章"}, "~Person 王芳\n", 1),  # no value there at all
            ("王芳（盖章）[日期1]", {"[日期1]": "5月"}, "~Person 王芳\n", 0),  # dates are masked in bulk
            ("[人名1]（盖章）", {"[人名1]": "王芳"}, "~Person 王芳\n", 0),  # a may-value masked
        ]
        for masked, entries, truth, n in cases:
            original = "王芳（盖章）" + ("5月" if "日期" in masked else "")
            with self.subTest(masked=masked):
                self.assertEqual(len(self.judge(original, masked, entries, truth).false_hits), n)

    def test_truth_lines(self):
        t = truth_of("# a comment\nPerson 张 三\n~Org 工商银行\nkeep 盖章\nAddress 一行\\n二行\n")
        self.assertEqual(t.hide, [("Person", "张 三"), ("Address", "一行\n二行")])
        self.assertEqual(t.may, [("Org", "工商银行")])
        self.assertEqual(t.keep, ["盖章"])
        with self.assertRaises(ValueError):
            truth_of("Person\n")


class Corpus(unittest.TestCase):
    def test_every_truth_text_is_in_its_document(self):
        for folder in score.SETS.values():
            for doc in sorted(folder.glob("*.txt")):
                text = doc.read_text(encoding="utf-8")
                truth = score.read_truth(doc.with_suffix(".truth"))
                for _, value in truth.hide + truth.may:
                    self.assertIn(value, text, doc.name)
                for phrase in truth.keep:
                    self.assertIn(phrase, text, doc.name)


if __name__ == "__main__":
    unittest.main()
