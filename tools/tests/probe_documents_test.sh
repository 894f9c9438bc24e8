#!/usr/bin/env bash
# The probe's document commands on their failure roads:
#   * `export FILE OUT --mapping M` leaves no masked copy behind when M cannot be written (a copy whose
#     mapping is lost could never be restored); with a writable M both are written and the copy restores;
#   * `redact` of a document without pages is refused with the application's message and writes nothing;
#   * the recogniser's uncertain hits are masked only with --strict, as the window and the batch mask
#     them only in strict mode (MODEL: the test recogniser, for which 王测 is an uncertain name).
set -u
probe="$1"
model="$2"
dir=$(mktemp -d)
trap 'chmod -R u+w "$dir"; rm -rf "$dir"' EXIT
chmod 755 "$dir"
printf '联系人张伟，手机 13812345678。\n' >"$dir/in.txt"
mkdir "$dir/out" "$dir/locked"
chmod 777 "$dir/out"
# M's folder takes no new files, so M cannot be written; its lock file is there already.
touch "$dir/locked/m.qlmap.lock"
chmod 666 "$dir/locked/m.qlmap.lock"
chmod 555 "$dir/locked"
chmod 644 "$dir/in.txt"

# Folder permissions do not hold for root: the run without them is made as nobody.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
if ((${#as_user[@]})) && ! "${as_user[@]}" test -x "$probe"; then
    # The build tree is out of nobody's reach (a clone under a private home): this part cannot run.
    echo "skipping the unwritable-mapping case: nobody cannot run $probe"
elif "${as_user[@]}" "$probe" export "$dir/in.txt" "$dir/out/out.txt" --mapping "$dir/locked/m.qlmap" >/dev/null 2>"$dir/err"; then
    echo "export succeeded although its mapping could not be written"
    exit 1
else
    if [ -e "$dir/out/out.txt" ]; then
        echo "a masked copy was left without its mapping: $(cat "$dir/out/out.txt")"
        exit 1
    fi
    grep -q "cannot write mapping file" "$dir/err" || { echo "unexpected failure: $(cat "$dir/err")"; exit 1; }
fi

"$probe" export "$dir/in.txt" "$dir/out.txt" --mapping "$dir/m.qlmap" >/dev/null || exit 1
if grep -q 13812345678 "$dir/out.txt"; then
    echo "the copy is not masked: $(cat "$dir/out.txt")"
    exit 1
fi
"$probe" restore-file "$dir/out.txt" "$dir/back.txt" --mapping "$dir/m.qlmap" >/dev/null || exit 1
cmp -s "$dir/in.txt" "$dir/back.txt" || { echo "restored as: $(cat "$dir/back.txt")"; exit 1; }

if "$probe" redact "$dir/in.txt" "$dir/redacted.pdf" >/dev/null 2>"$dir/err"; then
    echo "a text file was blacked out"
    exit 1
fi
grep -q "只有 PDF、扫描件和图片可以导出涂黑版" "$dir/err" || { echo "unexpected failure: $(cat "$dir/err")"; exit 1; }
[ ! -e "$dir/redacted.pdf" ] || { echo "redact wrote a file"; exit 1; }
printf '今天王测来了，手机 13812345678。\n' >"$dir/doubt.txt"
for strict in "" --strict; do
    "$probe" export "$dir/doubt.txt" "$dir/unsure$strict.txt" --model "$model" $strict >/dev/null || exit 1
    expected="今天王测来了，手机 [手机号1]。"
    [ -n "$strict" ] && expected="今天[人名1]来了，手机 [手机号1]。"
    [ "$(cat "$dir/unsure$strict.txt")" = "$expected" ] || { echo "export $strict: $(cat "$dir/unsure$strict.txt")"; exit 1; }
done
echo "no copy without its mapping; no blacked-out copy of a text; uncertain hits masked in strict mode only"
