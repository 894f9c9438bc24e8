"""Names for the recogniser's training data, drawn from the tables of name_tables.tsv.

The corpora hold a few thousand names, mostly with the frequent surnames of the news; the model then
reads a name with a rare or compound surname, a minority name or a name in Latin letters as ordinary
text. `Names` makes names of every form the tables allow, and `augment` puts them in place of the
person names of a training sentence (the same name of a sentence takes the same new one).
"""

import os

TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "name_tables.tsv")
MIDDLE_DOT = "·"


def read_tables(path=TABLES):
    """{table: [(written, latin), ...]} in the file's order."""
    tables = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            table, written, latin = (line.split("\t") + ["", ""])[:3]
            tables.setdefault(table, []).append((written, latin))
    return tables


def ascii_latin(s):
    """Pinyin as people type it in Latin letters (ü written yu, as in passports' Lyu)."""
    return s.replace("ü", "yu").replace("Ü", "Yu")


class Names:
    def __init__(self, path=TABLES):
        t = read_tables(path)
        self.common = t["surname_common"]
        self.single = t["surname_common"] + t["surname"]
        self.compound = t["surname_compound"]
        self.surnames = self.single + self.compound
        self.first_chars = {w for w, _ in self.surnames}
        self.male = [w for w, _ in t["given_male"]]
        self.female = [w for w, _ in t["given_female"]]
        self.neutral = [w for w, _ in t["given_any"]]
        self.minority = {k[len("minority_") :]: [w for w, _ in v] for k, v in t.items() if k.startswith("minority_")}
        self.syllables = [w for w, _ in t["latin_syllable"]]
        self.western_given = [w for w, _ in t["western_given"]]
        self.western_surname = [w for w, _ in t["western_surname"]]

    # ----------------------------------------------------------------------------------- parts

    def surname(self, rng, compound_rate=0.12):
        """(written, pinyin): a frequent surname about half of the time, else any of the tables."""
        r = rng.random()
        if r < compound_rate:
            return rng.choice(self.compound)
        if r < 0.55:
            return rng.choice(self.common)
        return rng.choice(self.single)

    def given(self, rng, length):
        pool = rng.choice((self.male, self.female))
        if length == 1:
            return rng.choice(pool)
        first = rng.choice(self.neutral) if rng.random() < 0.3 else rng.choice(pool)
        return first + rng.choice(pool)

    # ----------------------------------------------------------------------------------- names

    def chinese(self, rng, surname=None):
        """A Han name: a surname and one or two given characters (a compound surname mostly takes two)."""
        s, _ = surname or self.surname(rng)
        two = rng.random() < (0.8 if len(s) > 1 else 0.65)
        return s + self.given(rng, 2 if two else 1)

    def minority_name(self, rng):
        """A minority name as it is written in Chinese: Uyghur and Kazakh with the middle dot (often left
        out in forms), Tibetan and Yi as two parts run together, Mongolian of one part or two."""
        group = rng.choice(("uyghur", "uyghur", "tibetan", "mongolian", "kazakh", "yi"))
        m = self.minority
        dot = MIDDLE_DOT if rng.random() < 0.8 else ""
        if group == "uyghur":
            own = rng.choice(m["uyghur_male"] if rng.random() < 0.5 else m["uyghur_female"])
            return own if rng.random() < 0.2 else own + dot + rng.choice(m["uyghur_male"])
        if group == "kazakh":
            return rng.choice(m["kazakh"]) + dot + rng.choice(m["kazakh"] + m["uyghur_male"])
        if group == "tibetan":
            a, b = rng.sample(m["tibetan"], 2)
            return a + b if rng.random() < 0.85 else a
        if group == "mongolian":
            a, b = rng.sample(m["mongolian"], 2)
            return a if rng.random() < 0.65 else a + b
        return rng.choice(m["yi_clan"]) + rng.choice(m["yi_given"])

    def pinyin(self, rng):
        """A Han name in Latin letters: Chen Jie, ZHANG Wei, Xiaoming Wang, Ouyang Nana."""
        _, sur = self.surname(rng, compound_rate=0.06)
        sur = ascii_latin(sur)
        n = 1 if rng.random() < 0.45 else 2
        parts = [rng.choice(self.syllables) for _ in range(n)]
        given = "".join(parts).capitalize() if rng.random() < 0.85 else "-".join(p.capitalize() for p in parts)
        form = rng.random()
        if form < 0.45:
            return f"{sur} {given}"
        if form < 0.65:
            return f"{sur.upper()} {given}"
        if form < 0.85:
            return f"{given} {sur}"
        return f"{sur.upper()} {given.upper()}"

    def western(self, rng):
        """A Western name: a given name alone (Dear Anna) or with the surname (Peter Schmidt)."""
        g = rng.choice(self.western_given)
        return g if rng.random() < 0.3 else g + " " + rng.choice(self.western_surname)

    def latin(self, rng):
        return self.pinyin(rng) if rng.random() < 0.6 else self.western(rng)

    def person(self, rng, minority_rate=0.08, latin_rate=0.08):
        """Any person name: Han names most of the time, minority names and Latin-letter names at the given rates."""
        r = rng.random()
        if r < minority_rate:
            return self.minority_name(rng)
        if r < minority_rate + latin_rate:
            return self.latin(rng)
        return self.chinese(rng)

    # ------------------------------------------------------------------------- in the corpora

    def replacement(self, rng, old):
        """A new name of the form of `old`: a surname for a surname alone (老刘, 张先生), a Han name for a Han
        name, and for a name of another form (a transliteration) a minority or Latin-letter name, or the
        name itself."""
        if len(old) == 1:
            return self.surname(rng, compound_rate=0.15)[0]
        if 2 <= len(old) <= 4 and (old[0] in self.first_chars or old[:2] in self.first_chars):
            return self.person(rng, minority_rate=0.05, latin_rate=0.05)
        r = rng.random()
        if r < 0.5:
            return old
        return self.minority_name(rng) if r < 0.75 else self.latin(rng)


def augment(sentence, names, rng):
    """The sentence (chars, entities) with every person name replaced by a new one (`Names.replacement`);
    other entities and text stay. A name that occurs twice is replaced by the same new name."""
    chars, ents = sentence
    out, out_ents, pos = [], [], 0
    new_of = {}
    for s, e, t in sorted(ents):
        out.extend(chars[pos:s])
        old = "".join(chars[s:e])
        if t == "PERSON":
            if old not in new_of:
                new_of[old] = names.replacement(rng, old)
            name = list(new_of[old])
        else:
            name = chars[s:e]
        out_ents.append((len(out), len(out) + len(name), t))
        out.extend(name)
        pos = e
    out.extend(chars[pos:])
    return out, out_ents
