"""Word-lexicon features of the recogniser: which dictionary words begin, continue or end at a token.

The dictionary is the word list of Debian's python3-jieba (dict.txt: word, frequency, part-of-speech
tag; MIT licence), about 350,000 words. Each word of 2 to MAX_LEN characters whose characters are all
single tokens of the model's vocabulary is stored in a fixed table under a hash of its token ids, with
the tag groups it belongs to (person name, place, organisation, other word) and a fingerprint of its
hash. The table ships inside the model as a constant; the network computes the same hash of every
n-gram of the ids inside the graph (model.py), so the runtime still feeds plain token ids.

Hash of the ids x1..xn: h = x1, then h = (h * HASH_MUL + x) mod HASH_MOD for each next id (below
2^62 in int64 throughout). The slot is h mod TABLE_SIZE; the fingerprint (h // TABLE_SIZE) mod
FP_LEVELS. A table entry is fingerprint * 16 + group flags (int16; 0 = empty). An n-gram counts as a
word only when its slot's fingerprint is its own, so a text's n-gram that is no word lands on a word's
entry about once in (FP_LEVELS / load) tries: at a load of 8 %, once in 25,000.
"""

import os

import numpy as np

DICT_PATH = "/usr/lib/python3/dist-packages/jieba/dict.txt"
HASH_MUL = 1000003
HASH_MOD = 4398046511093  # the largest prime below 2^42
TABLE_BITS = 22
TABLE_SIZE = 1 << TABLE_BITS
FP_LEVELS = 2048  # fingerprint * 16 + flags stays below 2^15
MAX_LEN = 8
# Lengths 2, 3 and 4 have features of their own; longer words share the last bucket.
BUCKETS = 4
ROLES = 3  # the word begins here, continues here, ends here
GROUPS = ["person", "place", "organisation", "other"]
N_FEATURES = BUCKETS * ROLES * len(GROUPS)
# jieba's tags: nr person name, nrt transliterated name, nrfg a person's full name; ns place; nt
# organisation; any other tag is an ordinary word.
GROUP_OF_TAG = {"nr": 0, "nrt": 0, "nrfg": 0, "ns": 1, "nt": 2}


def bucket(length):
    return min(length, 5) - 2


def word_hash(ids):
    h = ids[0]
    for x in ids[1:]:
        h = (h * HASH_MUL + x) % HASH_MOD
    return h


def read_dictionary(path=DICT_PATH):
    """(word, frequency, tag) lines of a jieba-style dictionary."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            word, freq = parts[0], int(parts[1])
            tag = parts[2] if len(parts) > 2 else ""
            out.append((word, freq, tag))
    return out


def build_table(vocab, path=DICT_PATH):
    """The int16 table of the dictionary's words over a vocabulary's token ids, and a record of it."""
    import corpus as C

    entries = {}  # slot -> [fingerprint, flags, frequency]
    words = kept = merged = displaced = 0
    for word, freq, tag in read_dictionary(path):
        words += 1
        if not 2 <= len(word) <= MAX_LEN:
            continue
        ids = []
        for c in word:
            if c in C.WHITE_SPACE or C.is_ascii_alnum(c):
                break
            i = vocab.ids.get(C.lower_char(c))
            if i is None or i < len(C.SPECIALS):
                break
            ids.append(i)
        if len(ids) != len(word):
            continue
        kept += 1
        h = word_hash(ids)
        slot, fp = h % TABLE_SIZE, (h // TABLE_SIZE) % FP_LEVELS
        flag = 1 << GROUP_OF_TAG.get(tag, 3)
        e = entries.get(slot)
        if e is None:
            entries[slot] = [fp, flag, freq]
        elif e[0] == fp:
            # Same fingerprint: one word in two tag groups, or (rarely) two words read as one.
            e[1] |= flag
            e[2] = max(e[2], freq)
            merged += 1
        else:
            # Two words in one slot: the more frequent keeps it.
            displaced += 1
            if freq > e[2]:
                entries[slot] = [fp, flag, freq]
    table = np.zeros(TABLE_SIZE, dtype=np.int16)
    for slot, (fp, flags, _) in entries.items():
        table[slot] = fp * 16 + flags
    record = {
        "dictionary": os.path.basename(path),
        "words": words,
        "words_in_vocabulary_2_to_8_chars": kept,
        "slots_used": len(entries),
        "merged_same_fingerprint": merged,
        "displaced": displaced,
        "table": f"int16 x {TABLE_SIZE}",
        "load": round(len(entries) / TABLE_SIZE, 4),
    }
    return table, record
