#!/usr/bin/env python3
"""How well the default masked copy hides the values of everyday documents.

Every document of the corpus (docs/, holdout/, unseen/, fresh/, fresh2/ and dev3p/) has a truth file beside
it (same name, .truth): one entry a line: a kind or a marker, one space or TAB, the text to the end
of the line (\\n and \\t stand for a line feed and a TAB; lines starting with # are comments):

    Person 张伟            a value that must be hidden (any kind name; it only groups the figures)
    ~Org 中国工商银行       a value that may be hidden or not: neither a leak nor a false hit
    keep 盖章              a phrase that must stay readable

For each document the scorer writes the masked copy with `quorl-probe export` (as the window and the
batch write it, with the shipped recogniser unless --model or --no-model says otherwise), reads the
original and the copy back with `quorl-probe open`, lines them up through the mapping the export
saved (placeholder -> original), and finds for every value whether each of its occurrences is hidden
whole, partly left (some of its characters readable, some masked) or missed (all readable). A value
counts as hidden whole only when every occurrence is; a document is safe to send when all its values
are. A false hit is a masked stretch that covers a keep phrase, or that covers no value of the truth
file and is no amount, date or number (the kinds masked in bulk by design).

    tools/everyday/score.py [--probe build/tools/quorl-probe] [--model DIR | --no-model]
                            [--set dev|holdout|unseen|fresh|fresh2|dev3a|dev3p|all] [--as txt|docx|xlsx|pdf] [--strict] [--details] [--json FILE]

Standard library only.
"""

import argparse
import concurrent.futures
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
SETS = {
    "dev": HERE / "docs",
    "holdout": HERE / "holdout",
    "unseen": HERE / "unseen",
    "fresh": HERE / "fresh",
    "fresh2": HERE / "fresh2",
    "dev3a": HERE / "dev3a",
    "dev3p": HERE / "dev3p",
    "fresh3": HERE / "fresh3",
    "fresh4": HERE / "fresh4",
    "fresh5": HERE / "fresh5",
    "fresh6": HERE / "fresh6",
    "fresh7": HERE / "fresh7",
    "fresh8": HERE / "fresh8",
    "fresh9": HERE / "fresh9",
    "fresh10": HERE / "fresh10",
}

# Placeholder labels of the kinds that are masked in bulk by design (amounts, dates, numbers): a mask
# of one of them outside the truth file's values is no false hit.
BULK_LABELS = {"金额", "日期", "数值"}
# The labels of the placeholders and the kind names they stand for.
LABEL_KINDS = {
    "人名": "Person",
    "手机号": "Phone",
    "座机": "Landline",
    "身份证": "IdNumber",
    "银行卡": "BankCard",
    "邮箱": "Email",
    "地址": "Address",
    "车牌": "LicensePlate",
    "护照": "Passport",
    "机构": "Org",
    "信用代码": "CreditCode",
    "IP": "Ip",
    "微信号": "WeChat",
    "QQ": "QQ",
    "案号": "CaseNo",
    "编号": "OtherId",
    "网址": "Url",
    "金额": "Money",
    "日期": "Date",
    "数值": "Number",
    "文号": "DocNo",
    "税号": "TaxId",
    "发票号": "Invoice",
    "保单号": "Policy",
    "病历号": "MedicalNo",
    "医保卡号": "SocialCard",
    "车架号": "Vin",
    "发动机号": "EngineNo",
    "不动产证号": "PropertyCert",
    "通行证": "Permit",
    "邮编": "Postcode",
    "年龄": "Age",
    "民族": "Ethnicity",
    "健康信息": "Health",
    "地区": "Region",
    "品牌": "Brand",
    "域名": "Domain",
    "执业证号": "LawyerLicense",
    "注册号": "BizRegNo",
    "职务": "Position",
    "项目": "Project",
    "产品": "Product",
    "账号": "Account",
    "自定义": "Custom",
}
WHITE = set(" \t\n\r\u3000\u00a0")


def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s) and s[i + 1] in "nt\\":
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[s[i + 1]])
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


@dataclass
class Truth:
    hide: list = field(default_factory=list)  # (kind, value)
    may: list = field(default_factory=list)  # (kind, value)
    keep: list = field(default_factory=list)  # phrase


def read_truth(path):
    truth = Truth()
    for n, line in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        parts = re.split(r"[ \t]", line, maxsplit=1)
        if len(parts) != 2:
            raise ValueError("%s:%d: no blank between the kind and the text" % (path, n))
        tag, text = parts
        text = unescape(text)
        if not text:
            raise ValueError("%s:%d: empty text" % (path, n))
        if tag == "keep":
            truth.keep.append(text)
        elif tag.startswith("~"):
            truth.may.append((tag[1:], text))
        else:
            truth.hide.append((tag, text))
    return truth


def align(original, masked, entries):
    """The masked stretches of `original`: a list of (start, end, placeholder), found by walking both
    texts, a placeholder of `entries` (placeholder -> original text) standing for its original. Falls
    back to a character diff when the walk cannot follow (a copy written in another form)."""
    keys = sorted(entries, key=len, reverse=True)
    stretches, i, j = [], 0, 0
    while j < len(masked):
        key = None
        if masked[j] in "[【［":
            key = next((k for k in keys if masked.startswith(k, j) and original.startswith(entries[k], i)), None)
        if key is not None:
            stretches.append((i, i + len(entries[key]), key))
            i += len(entries[key])
            j += len(key)
        elif i < len(original) and masked[j] == original[i]:
            i += 1
            j += 1
        elif masked[j] in WHITE:
            # A copy in another form may part its paragraphs or end its text with more or fewer blanks
            # and line breaks than the original read back: white space is no value's, so it is skipped.
            j += 1
        elif i < len(original) and original[i] in WHITE:
            i += 1
        else:
            return diff_align(original, masked, keys)
    while i < len(original) and original[i] in WHITE:
        i += 1
    if i != len(original):
        return diff_align(original, masked, keys)
    return stretches


OPAQUE = "\ue000"  # a character no document holds


def diff_align(original, masked, placeholders=()):
    """The changed stretches by a character diff. The copy's placeholders are opaque to it: a digit of
    "[手机号1]" would otherwise line up with a "1" of the phone number and read as left readable."""
    opaque = masked
    for key in placeholders:
        opaque = opaque.replace(key, OPAQUE * len(key))
    out = []
    matcher = difflib.SequenceMatcher(None, original, opaque, autojunk=False)
    for op, a0, a1, b0, b1 in matcher.get_opcodes():
        if op in ("replace", "delete") and a1 > a0:
            out.append((a0, a1, masked[b0:b1]))
    return out


def occurrences(text, value):
    out, p = [], text.find(value)
    while p >= 0:
        out.append((p, p + len(value)))
        p = text.find(value, p + len(value))
    return out


def label_of(placeholder):
    inner = placeholder.strip("[]【】［］ ")
    return inner.rstrip("0123456789")


@dataclass
class DocResult:
    name: str
    values: list = field(default_factory=list)  # (kind, value, status, readable text)
    false_hits: list = field(default_factory=list)  # (label, masked text, context)
    absent: list = field(default_factory=list)  # truth texts not found in the document
    error: str = ""

    @property
    def safe(self):
        return not self.error and all(v[2] == "whole" for v in self.values)


def score_document(name, original, stretches, truth):
    res = DocResult(name)
    hidden = [False] * len(original)
    for s, e, _ in stretches:
        for k in range(s, min(e, len(original))):
            hidden[k] = True
    covered = [False] * len(original)  # chars of a hide or may value
    for kind, value in truth.hide + truth.may:
        occ = occurrences(original, value)
        if not occ:
            res.absent.append(value)
        for s, e in occ:
            for k in range(s, e):
                covered[k] = True
    for kind, value in truth.hide:
        occ = occurrences(original, value)
        if not occ:
            continue
        status, readable = "whole", ""
        for s, e in occ:
            chars = [k for k in range(s, e) if original[k] not in WHITE]
            seen = [k for k in chars if not hidden[k]]
            if len(seen) == len(chars):
                status, readable = "missed", value
                break
            if seen and status == "whole":
                status = "partly"
                readable = "".join(original[k] if not hidden[k] else "▮" for k in range(s, e))
        res.values.append((kind, value, status, readable))
    keep_chars = [False] * len(original)
    for phrase in truth.keep:
        occ = occurrences(original, phrase)
        if not occ:
            res.absent.append(phrase)
        for s, e in occ:
            for k in range(s, e):
                keep_chars[k] = True
    for s, e, placeholder in stretches:
        label = label_of(placeholder)
        on_keep = any(keep_chars[s:e])
        on_value = any(covered[s:e])
        if on_keep or (not on_value and label not in BULK_LABELS):
            context = original[max(0, s - 8) : s] + "【" + original[s:e] + "】" + original[e : e + 8]
            res.false_hits.append((label, original[s:e], context.replace("\n", "⏎").replace("\t", "→")))
    return res


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def convert(src, fmt, workdir):
    """The document as a user would have it in `fmt`, made from the text by LibreOffice."""
    if fmt == "txt":
        return src
    home = Path(workdir) / "lo-profile"
    # A workbook is made as a user pastes a text into a sheet: each line a row, its TABs parting cells,
    # every cell text (as people format columns of identity and card numbers).
    text_columns = "/".join("%d/2" % c for c in range(1, 21))
    infilter = "CSV:9,34,76,1," + text_columns if fmt == "xlsx" else "Text (encoded):UTF8,LF,,,"
    if fmt == "xlsx":
        src = Path(shutil.copy(src, Path(workdir) / (src.stem + ".csv")))
    cmd = [
        "soffice",
        "-env:UserInstallation=file://%s" % home,
        "--headless",
        "--infilter=" + infilter,
        "--convert-to",
        fmt,
        "--outdir",
        str(workdir),
        str(src),
    ]
    r = run(cmd, timeout=300)
    out = Path(workdir) / (src.stem + "." + fmt)
    if r.returncode != 0 or not out.exists():
        raise RuntimeError("soffice could not convert %s: %s" % (src.name, r.stderr.strip()))
    return out


def probe_args(args):
    if args.no_model:
        return ["--no-model"]
    if args.model:
        return ["--model", args.model]
    return []


def score_one(path, args):
    truth = read_truth(path.with_suffix(".truth"))
    with tempfile.TemporaryDirectory(prefix="quorl-everyday-") as tmp:
        try:
            src = convert(path, args.as_format, tmp)
            # A PDF's masked copy is a Word document (its text re-laid), as the window writes it.
            out = Path(tmp) / ("masked" + (".docx" if src.suffix == ".pdf" else src.suffix))
            mapping = Path(tmp) / "mapping.json"
            cmd = [args.probe, "export", str(src), str(out), "--mapping", str(mapping)] + probe_args(args)
            if args.strict:
                cmd.append("--strict")
            r = run(cmd, timeout=600)
            if r.returncode != 0:
                raise RuntimeError("export failed: " + r.stderr.strip())
            # A PDF page without a text layer is read as the window reads it: recognised.
            ocr = ["--ocr"] if src.suffix == ".pdf" else []
            opened = run([args.probe, "open"] + ocr + [str(src)], timeout=600)
            back = run([args.probe, "open", str(out)], timeout=600)
            if opened.returncode != 0 or back.returncode != 0:
                raise RuntimeError("open failed: " + (opened.stderr + back.stderr).strip())
            entries = json.loads(mapping.read_text(encoding="utf-8")).get("entries", {})
        except (RuntimeError, subprocess.TimeoutExpired, json.JSONDecodeError) as e:
            res = DocResult(path.stem, error=str(e))
            res.values = [(k, v, "missed", v) for k, v in truth.hide]
            return res
    original, masked = opened.stdout, back.stdout
    return score_document(path.stem, original, align(original, masked, entries), truth)


def documents(which):
    names = list(SETS) if which == "all" else [which]
    return {n: sorted(SETS[n].glob("*.txt")) for n in names}


def table(results):
    per_kind = {}
    for r in results:
        for kind, _, status, _ in r.values:
            per_kind.setdefault(kind, {"whole": 0, "partly": 0, "missed": 0})[status] += 1
    false_kind = {}
    for r in results:
        for label, _, _ in r.false_hits:
            kind = LABEL_KINDS.get(label, label)
            false_kind[kind] = false_kind.get(kind, 0) + 1
    return per_kind, false_kind


def report(set_name, results, args, out):
    per_kind, false_kind = table(results)
    kinds = sorted(set(per_kind) | set(false_kind), key=lambda k: (-sum(per_kind.get(k, {}).values()), k))
    model = "rules only" if args.no_model else (args.model or "shipped model")
    print("everyday documents, %s set (%d documents), %s, as %s:" % (set_name, len(results), model, args.as_format))
    row = "  %-14s %6s %6s %6s %6s %7s %6s"
    print(row % ("kind", "values", "whole", "partly", "missed", "whole%", "false"))
    tot = {"whole": 0, "partly": 0, "missed": 0}
    for k in kinds:
        c = per_kind.get(k, {"whole": 0, "partly": 0, "missed": 0})
        n = sum(c.values())
        for s in tot:
            tot[s] += c[s]
        pct = "%.1f" % (100.0 * c["whole"] / n) if n else "-"
        print(row % (k, n, c["whole"], c["partly"], c["missed"], pct, false_kind.get(k, 0)))
    n = sum(tot.values())
    pct = "%.1f" % (100.0 * tot["whole"] / max(n, 1))
    print(row % ("all", n, tot["whole"], tot["partly"], tot["missed"], pct, sum(false_kind.values())))
    safe = sum(r.safe for r in results)
    print("  documents safe to send: %d of %d" % (safe, len(results)))
    for r in results:
        if r.error:
            print("  %s: %s" % (r.name, r.error))
        if r.absent:
            print("  %s: truth text not in the document: %s" % (r.name, " | ".join(r.absent)))
    if args.details:
        for r in results:
            leaks = [v for v in r.values if v[2] != "whole"]
            if not leaks and not r.false_hits:
                continue
            print("  -- %s" % r.name)
            for kind, value, status, readable in leaks:
                print("     %-7s %-10s %s  (readable: %s)" % (status, kind, value.replace("\n", "⏎"), readable))
            for label, text, context in r.false_hits:
                kind = LABEL_KINDS.get(label, label)
                print("     false   %-10s %s  in %s" % (kind, text.replace("\n", "⏎"), context))
    out[set_name] = {
        "documents": len(results),
        "safe": safe,
        "values": n,
        "whole": tot["whole"],
        "partly": tot["partly"],
        "missed": tot["missed"],
        "false_hits": sum(false_kind.values()),
        "per_kind": per_kind,
        "false_per_kind": false_kind,
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--probe", default=str(REPO / "build" / "tools" / "quorl-probe"))
    group = ap.add_mutually_exclusive_group()
    group.add_argument("--model", help="the recogniser's folder (default: the one the application ships)")
    group.add_argument("--no-model", action="store_true", help="rules only")
    ap.add_argument("--set", choices=list(SETS) + ["all"], default="all")
    ap.add_argument("--as", dest="as_format", choices=["txt", "docx", "xlsx", "pdf"], default="txt")
    ap.add_argument("--strict", action="store_true", help="mask the uncertain hits too (the window's strict mode)")
    ap.add_argument("--details", action="store_true", help="list every value left and every false hit")
    ap.add_argument("--docs", nargs="*", help="only these documents (names without .txt)")
    ap.add_argument("--json", help="write the figures to this file")
    ap.add_argument("--jobs", type=int, default=2)
    args = ap.parse_args()
    if not os.access(args.probe, os.X_OK):
        sys.exit("no quorl-probe at %s (build first, or give --probe)" % args.probe)
    if args.as_format != "txt" and not shutil.which("soffice"):
        sys.exit("--as %s needs LibreOffice (soffice)" % args.as_format)
    figures = {}
    for set_name, paths in documents(args.set).items():
        if args.docs:
            paths = [p for p in paths if p.stem in args.docs]
        if not paths:
            continue
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(lambda p: score_one(p, args), paths))
        report(set_name, results, args, figures)
    if args.json:
        Path(args.json).write_text(json.dumps(figures, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
