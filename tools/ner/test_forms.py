#!/usr/bin/python3
"""Checks of the recogniser's generated training data (standard library only): the name tables, the
names put in place of the corpora's names, and the form-like documents.

A wrong label here teaches the model a wrong span on every document it makes: an entity must be
exactly the name (never a label, a separator or a blank at its ends), survive the product's tokens
and decoder, and the same seed must give the same data."""

import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus as C  # noqa: E402
import forms as F  # noqa: E402
import names as N  # noqa: E402

NAMES = N.Names()


class Tables(unittest.TestCase):
    def test_rows_are_whole(self):
        tables = N.read_tables()
        seen = set()
        for table, rows in tables.items():
            for written, latin in rows:
                with self.subTest(table=table, written=written):
                    self.assertTrue(written and written == written.strip())
                    if table.startswith("surname"):
                        self.assertTrue(latin.isalpha(), latin)  # the pinyin Latin-letter names use
                        self.assertNotIn(written, seen)  # one surname, one row
                        seen.add(written)
                    if table == "surname_compound":
                        self.assertGreaterEqual(len(written), 2)

    def test_rare_and_compound_surnames_are_there(self):
        surnames = {w for w, _ in NAMES.surnames}
        rare = ["笪", "逄", "阚", "禚", "郦", "隗", "郄", "厍", "闫"]
        for s in rare + ["欧阳", "司马", "上官", "诸葛", "皇甫", "尉迟", "令狐", "呼延"]:
            with self.subTest(surname=s):
                self.assertIn(s, surnames)

    def test_names_of_every_form(self):
        rng = random.Random(7)
        made = {
            "minority": [NAMES.minority_name(rng) for _ in range(300)],
            "pinyin": [NAMES.pinyin(rng) for _ in range(300)],
            "han": [NAMES.chinese(rng) for _ in range(300)],
        }
        self.assertTrue(any(N.MIDDLE_DOT in n for n in made["minority"]))
        self.assertTrue(any(N.MIDDLE_DOT not in n and len(n) >= 4 for n in made["minority"]))
        for n in made["minority"]:
            self.assertFalse(n.startswith(N.MIDDLE_DOT) or n.endswith(N.MIDDLE_DOT), n)
        for n in made["pinyin"]:
            # Latin letters only, two words or a hyphenated given name: Chen Jie, ZHANG Wei, Xiao-Ming Wang.
            letters = n.replace(" ", "").replace("-", "")
            self.assertTrue(letters.isascii() and letters.isalpha(), n)
            self.assertEqual(len(n.split(" ")), 2, n)
        compound = [n for n in made["han"] if n[:2] in {w for w, _ in NAMES.compound}]
        self.assertTrue(compound)
        for n in made["han"]:
            self.assertTrue(2 <= len(n) <= 6, n)


class Augment(unittest.TestCase):
    def test_names_replaced_other_entities_kept(self):
        rng = random.Random(3)
        text = "张先生和李明在北京见到了李明的朋友奥尔布赖特。"
        ents = [(0, 1, "PERSON"), (4, 6, "PERSON"), (7, 9, "LOC"), (12, 14, "PERSON"), (17, 22, "PERSON")]
        for _ in range(50):
            chars, out = N.augment((list(text), ents), NAMES, rng)
            spans = ["".join(chars[s:e]) for s, e, _ in out]
            self.assertEqual([t for _, _, t in out], [t for _, _, t in ents])
            self.assertIn(spans[0], {w for w, _ in NAMES.surnames})  # a surname alone stays a surname
            self.assertEqual(spans[1], spans[3])  # one name, one new name
            self.assertEqual(spans[2], "北京")
            # The text between the entities is untouched.
            self.assertEqual("".join(chars[out[0][1] : out[1][0]]), "先生和")
            self.assertEqual("".join(chars[out[3][1] : out[4][0]]), "的朋友")
            self.assertEqual(chars[-1], "。")


class Documents(unittest.TestCase):
    def setUp(self):
        self.docs = F.documents(300, 11)

    def test_same_seed_same_documents(self):
        self.assertEqual(F.documents(20, 11), self.docs[:20])
        self.assertNotEqual(F.documents(20, 12), self.docs[:20])

    def test_entities_are_exactly_the_values(self):
        labels = {w for v in F.PERSON_LABELS.values() for w in v.split()}
        for chars, ents in self.docs:
            text = "".join(chars)
            last = 0
            for s, e, t in sorted(ents):
                span = text[s:e]
                with self.subTest(span=span, line=text[max(0, s - 10) : e + 10]):
                    self.assertIn(t, C.TYPES)
                    self.assertGreaterEqual(s, last)  # no overlap
                    self.assertEqual(span, span.strip())
                    self.assertFalse(set(span) & set("\n\t：:，、；|<>"))
                    if t == "PERSON":
                        self.assertNotIn(span, labels)
                        self.assertFalse(any(span.startswith(lab) for lab in labels if len(lab) > 2))
                last = e

    def test_every_kind_and_form_is_made(self):
        texts = ["".join(c) for c, _ in self.docs]
        persons = ["".join(c[s:e]) for c, ents in self.docs for s, e, t in ents if t == "PERSON"]
        self.assertTrue(any("\t" in t for t in texts))  # rosters
        self.assertTrue(any("1. " in t or "1、" in t for t in texts))  # minutes
        self.assertTrue(any("\nDear " in t or "Regards," in t for t in texts))  # e-mails in English
        self.assertTrue(any(N.MIDDLE_DOT in p for p in persons))
        self.assertTrue(any(" " in p for p in persons))  # Latin names
        self.assertTrue(any(t == "ORG" for _, ents in self.docs for _, _, t in ents))
        self.assertTrue(any(t == "LOC" for _, ents in self.docs for _, _, t in ents))

    def test_labels_survive_the_runtime_tokens(self):
        # The entities as the model is trained on them: token labels, decoded as the product decodes them.
        vocab = C.Vocab.build(self.docs)
        for chars, ents in self.docs[:100]:
            toks = vocab.tokenize(chars)
            self.assertEqual(sorted(C.decode(toks, C.token_labels(toks, ents))), sorted(ents))


if __name__ == "__main__":
    unittest.main()
