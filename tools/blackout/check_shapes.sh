#!/bin/bash
# Blacks out every shape make_shapes.py wrote and reads each copy back as an attacker would: rendered
# with pdftoppm at 200 dpi, each page read by quorl-probe ocr and by tesseract (chi_sim+eng). Prints one
# line per shape: its pages and page sizes before and after, and every planted value either reader
# still finds (white space and full-width forms ignored). Exits 1 when a value is found or a copy
# loses or changes a page.
#
#   check_shapes.sh PROBE SHAPES_DIR OUT_DIR
set -u
probe=$1 shapes=$2 out=$3
mkdir -p "$out"
status=0

# Page sizes in points, one "W x H" per page.
sizes() { pdfinfo -f 1 -l 9999 "$1" 2>/dev/null | sed -n 's/^Page *[0-9]* size: *\([0-9.]*\) x \([0-9.]*\).*/\1x\2/p'; }
# A text without white space, full-width ASCII forms made ASCII, lower case.
flat() {
    python3 -c 'import sys
t = sys.stdin.read()
t = "".join(chr(ord(c) - 0xFEE0) if "\uff01" <= c <= "\uff5e" else c for c in t)
print("".join(t.split()).lower())'
}

for src in "$shapes"/*.pdf "$shapes"/*.tif; do
    [ -e "$src" ] || continue
    name=$(basename "${src%.*}")
    copy="$out/$name（涂黑）.pdf"
    if ! "$probe" redact "$src" "$copy" >"$out/$name.spans" 2>"$out/$name.log"; then
        echo "$name: refused: $(tail -1 "$out/$name.log")"
        continue
    fi
    pages_in=$(case "$src" in *.pdf) pdfinfo "$src" | sed -n 's/^Pages: *//p' ;; *) echo "?" ;; esac)
    pages_out=$(pdfinfo "$copy" | sed -n 's/^Pages: *//p')
    same_sizes=yes
    if [ "${src##*.}" = pdf ] && [ "$(sizes "$src")" != "$(sizes "$copy")" ]; then same_sizes=no status=1; fi
    rm -f "$out/$name"-page-*.png
    pdftoppm -r 200 -png "$copy" "$out/$name-page"
    probe_text="" tess_text=""
    for png in "$out/$name"-page-*.png; do
        probe_text+=$("$probe" ocr "$png" 2>/dev/null | sed -n '/^---$/,$p')
        tess_text+=$(OMP_THREAD_LIMIT=1 tesseract "$png" - -l chi_sim+eng 2>/dev/null)
    done
    probe_flat=$(printf '%s' "$probe_text" | flat)
    tess_flat=$(printf '%s' "$tess_text" | flat)
    leaks=""
    while read -r value; do
        [ -n "$value" ] || continue
        v=$(printf '%s' "$value" | flat)
        case "$probe_flat" in *"$v"*) leaks+=" probe:$value" status=1 ;; esac
        case "$tess_flat" in *"$v"*) leaks+=" tesseract:$value" status=1 ;; esac
    done <"$shapes/values.txt"
    printf '%s: pages %s -> %s, sizes kept: %s, %s; readable: %s\n' "$name" "$pages_in" "$pages_out" "$same_sizes" \
        "$(tail -1 "$out/$name.log" | sed 's/^quorl-probe: //')" "${leaks:-none}"
done
exit $status
