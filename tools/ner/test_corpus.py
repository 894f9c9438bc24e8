#!/usr/bin/python3
"""Checks of the training pipeline's corpus reading, tokeniser and decoder (standard library only), and
of the network's word-lexicon features (only where numpy and torch are installed: tools/ner/setup).

The tokeniser and decoder must behave as the product's runtime does, or the model learns on tokens and
labels it never sees at run time."""

import gzip
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus as C  # noqa: E402


class Tokenizer(unittest.TestCase):
    def setUp(self):
        self.vocab = C.Vocab(
            C.SPECIALS
            + ["h", "##e", "##l", "##o", "w", "##r", "##d", "a", "##b", "##c", "##1", "##2", "##3", "张", "ａ", "abc"]
        )

    def pieces(self, text):
        return [
            (self.vocab.tokens[i] if i < len(self.vocab) else i, s, e) for i, s, e in self.vocab.tokenize(list(text))
        ]

    def test_cases(self):
        cases = [
            # Whitespace yields nothing; a run is lower-cased and split longest first.
            ("He Wo", [("h", 0, 1), ("##e", 1, 2), ("w", 3, 4), ("##o", 4, 5)]),
            # Letters followed by digits form one run; "abc" is found whole before single pieces.
            ("abc123", [("abc", 0, 3), ("##1", 3, 4), ("##2", 4, 5), ("##3", 5, 6)]),
            # A rest of a run that no piece matches becomes one [UNK] to the run's end.
            ("hxyz", [("h", 0, 1), ("[UNK]", 1, 4)]),
            # Full-width A is one token, looked up lower-cased; an unknown CJK character is [UNK].
            ("Ａ张李", [("ａ", 0, 1), ("张", 1, 2), ("[UNK]", 2, 3)]),
            ("\u3000 \t", []),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(self.pieces(text), want)


class Labels(unittest.TestCase):
    def test_entities_survive_labels_and_decoding(self):
        chars = list("张三在北京的公司工作")
        ents = [(0, 2, "PERSON"), (3, 5, "LOC"), (6, 7, "ORG")]
        vocab = C.Vocab.build([(chars, ents)])
        toks = vocab.tokenize(chars)
        labels = C.token_labels(toks, ents)
        self.assertEqual(
            [C.LABELS[i] for i in labels][:7], ["B-PERSON", "E-PERSON", "O", "B-LOC", "E-LOC", "O", "S-ORG"]
        )
        self.assertEqual(C.decode(toks, labels), ents)

    def test_decoder_follows_the_runtime(self):
        toks = [(0, i, i + 1) for i in range(4)]
        L = C.LABEL_ID
        cases = [
            ([L["I-ORG"], L["I-ORG"], 0, 0], [(0, 2, "ORG")]),  # I after O opens an entity
            ([L["B-ORG"], L["I-LOC"], 0, 0], [(0, 1, "ORG"), (1, 2, "LOC")]),
            ([L["S-ORG"], L["I-ORG"], 0, 0], [(0, 1, "ORG"), (1, 2, "ORG")]),
            ([L["E-PERSON"], 0, 0, 99], [(0, 1, "PERSON")]),  # an id past the labels reads as O
        ]
        for ids, want in cases:
            with self.subTest(ids=ids):
                self.assertEqual(C.decode(toks, ids), want)

    def test_windows(self):
        self.assertEqual(C.windows(254), [(0, 254)])
        self.assertEqual(C.windows(255), [(0, 254), (238, 255)])

    def test_stretches_follow_the_runtime(self):
        # A document's windows restart after a blank line or after a line break that follows the end
        # of a sentence; a line without one runs on into the next (CR LF is one break).
        vocab = C.Vocab(C.SPECIALS + list("张三李四。"))
        cases = [
            ("张三\n李四", [(0, 4)]),
            ("张三。\n李四", [(0, 3), (3, 5)]),
            ("张三\n\n李四", [(0, 2), (2, 4)]),
            ("张三\r\n李四", [(0, 4)]),
            ("张三\r\n\r\n李四", [(0, 2), (2, 4)]),
            ("张三。李四", [(0, 5)]),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                chars = list(text)
                self.assertEqual(C.stretches(chars, vocab.tokenize(chars)), want)
        chars = list("张" * 300 + "。\n" + "李" * 10)
        self.assertEqual(C.runtime_windows(chars, vocab.tokenize(chars)), [(0, 254), (238, 301), (301, 311)])

    def test_spans_are_cut_at_line_breaks(self):
        chars = list("张三\n 李四。")
        self.assertEqual(
            C.cut_at_line_breaks(chars, [(0, 5, "PERSON"), (3, 6, "ORG")]),
            [(0, 2, "PERSON"), (4, 5, "PERSON"), (3, 6, "ORG")],
        )

    def test_augmented_sentences_keep_their_entities(self):
        import random

        sent = (list("我和张三在北京住了５年"), [(2, 4, "PERSON"), (5, 7, "LOC")])
        chars, ents = C.swap_names(sent, ["欧阳修文"], random.Random(1), 1.0)
        self.assertEqual([("".join(chars[s:e]), t) for s, e, t in ents], [("欧阳修文", "PERSON"), ("北京", "LOC")])
        self.assertEqual(C.ascii_forms(sent), (list("我和张三在北京住了5年"), sent[1]))

    def test_joined_documents_keep_their_entities(self):
        sents = [(list("张三"), [(0, 2, "PERSON")]), (list("在北京"), [(1, 3, "LOC")])]
        self.assertEqual(C.joined(sents, [1, 0]), (list("在北京\n张三"), [(1, 3, "LOC"), (4, 6, "PERSON")]))


class Reading(unittest.TestCase):
    def test_formats(self):
        text = (
            "李0\tB-PER.NAM\n明1\tI-PER.NAM\n他0\tB-PER.NOM\n在0\tO\n京0\tB-GPE.NAM\n\n"
            "新 I-ORG\n华 I-ORG\n社 I-ORG\n和 O\n中 B-LOC\n\n"
        )
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "c.txt.gz")
            with gzip.open(path, "wt", encoding="utf-8") as f:
                f.write(text)
            got = C.read_corpus(path)
        self.assertEqual(
            got,
            [
                (list("李明他在京"), [(0, 2, "PERSON"), (4, 5, "LOC")]),
                (list("新华社和中"), [(0, 3, "ORG"), (4, 5, "LOC")]),
            ],
        )


class DataFolder(unittest.TestCase):
    def test_flag_then_environment_then_default(self):
        saved = os.environ.pop(C.DATA_ENV, None)
        try:
            cases = [("/given", "/env", "/given"), (None, "/env", "/env"), (None, None, C.DEFAULT_DATA)]
            for given, env, want in cases:
                if env is None:
                    os.environ.pop(C.DATA_ENV, None)
                else:
                    os.environ[C.DATA_ENV] = env
                self.assertEqual(C.data_folder(given), want, (given, env))
        finally:
            os.environ.pop(C.DATA_ENV, None)
            if saved is not None:
                os.environ[C.DATA_ENV] = saved

    def test_paths(self):
        with tempfile.TemporaryDirectory() as d:
            corpus = os.path.join(d, "set.txt")
            open(corpus, "w").close()
            self.assertEqual(C.data_path("set.txt", d), corpus)
            self.assertEqual(C.data_path(corpus, "/elsewhere"), corpus)  # a path is kept as it is
            with self.assertRaises(SystemExit) as missing:
                C.data_path("other.txt", d)
            self.assertIn("--data DIR or $QUORL_NER_DATA", str(missing.exception))


try:
    import numpy  # noqa: F401
    import torch
except ImportError:
    torch = None


@unittest.skipUnless(torch is not None, "numpy and torch are not installed (tools/ner/setup)")
class Lexicon(unittest.TestCase):
    """The flags the network computes from token ids (the ONNX graph's computation) are the dictionary's
    words found in the text directly."""

    DICTIONARY = [
        "北京 100 ns",
        "北京大学 50 nt",
        "张三丰 5 nr",
        "张三 3 nr",
        "中国人民银行 10 nt",
        "银行 50 n",
        "中国 80 ns",
        "中国 20 n",  # one word in two groups
        "北x 9 n",  # ASCII letters are word pieces, not characters: never stored
        "北鲲 9 n",  # 鲲 is not in the vocabulary: never stored
        "我 9 r",
        "一二三四五六七八九 1 m",
    ]  # single characters and words over 8: never stored

    def test_flags_are_the_words_found_in_the_text(self):
        import lexicon as LX
        from model import Recogniser

        text = "北京大学的张三丰在中国人民银行见了北京的北鲲张三"
        vocab = C.Vocab(C.SPECIALS + sorted(set(text) - {"鲲"}) + ["x", "我"] + list("一二三四五六七八九"))
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "dict.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(self.DICTIONARY) + "\n")
            table, record = LX.build_table(vocab, path)
        self.assertEqual(record["words_in_vocabulary_2_to_8_chars"], 8)
        model = Recogniser(len(vocab), len(C.LABELS), channels=8, lexicon=True)
        model.lex_table.copy_(torch.from_numpy(table))
        ids = [C.CLS] + [i for i, _, _ in vocab.tokenize(list(text))] + [C.SEP]
        got = model.lexicon_features(torch.tensor([ids]))[0].numpy()

        groups = {}
        for line in self.DICTIONARY[:8]:
            word, _, tag = line.split()
            groups.setdefault(word, set()).add(LX.GROUP_OF_TAG.get(tag, 3))
        want = numpy.zeros((len(ids), LX.N_FEATURES), dtype=numpy.float32)
        padded = "#" + text + "#"  # [CLS] and [SEP]
        for i in range(len(padded)):
            for length in range(2, LX.MAX_LEN + 1):
                for g in groups.get(padded[i : i + length], ()):
                    at = LX.bucket(length) * LX.ROLES * len(LX.GROUPS)
                    want[i, at + g] = 1
                    want[i + length - 1, at + 2 * len(LX.GROUPS) + g] = 1
                    for k in range(i + 1, i + length - 1):
                        want[k, at + len(LX.GROUPS) + g] = 1
        self.assertEqual(int(want.sum()), 27)  # the fixture holds what it should
        numpy.testing.assert_array_equal(got, want)


if __name__ == "__main__":
    unittest.main()
