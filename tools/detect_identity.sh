#!/usr/bin/env bash
# Records what `quorl-probe detect` finds in a fixed set of texts, so that a change meant only for
# speed or memory can be shown to leave every detection byte for byte as it was:
#
#   tools/detect_identity.sh record BUILD OUT   detect with BUILD's probe into the folder OUT
#   tools/detect_identity.sh compare OLD NEW    cmp every file of two such folders; exit 1 on a difference
#
# The texts: the People's Daily test split and both Weibo splits (one sentence per line), the generated
# corpus at 1 MB and 4 MB, and the three shapes (address rows, spaced names, digit rows) at 1 MB. Each is
# detected without the recogniser, without compaction, and with the shipped recogniser. Set
# IDENTITY_JOBS (default 3) to run that many probes at once.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
data=/work/shared/data/ner
jobs=${IDENTITY_JOBS:-3}

make_texts() {
    local build=$1 dir=$2
    mkdir -p "$dir"
    # Character-per-line corpora: the first field of each line is the character (Weibo adds a word
    # position digit after it), a blank line ends a sentence.
    zcat "$data/peoples_daily_test.txt.gz" | awk '{ if (NF == 0) { print line; line = "" } else line = line $1 }
        END { if (line != "") print line }' >"$dir/peoples_daily_test.txt"
    for split in dev train; do
        zcat "$data/weibo_$split.txt.gz" | awk -F'\t' '{ if ($0 ~ /^[[:space:]]*$/) { print line; line = "" }
            else { c = $1; sub(/[0-9]$/, "", c); line = line c } } END { if (line != "") print line }' \
            >"$dir/weibo_$split.txt"
    done
    "$build/bench/quorl-corpus" 1048576 >"$dir/corpus_1mb.txt"
    "$build/bench/quorl-corpus" 4194304 >"$dir/corpus_4mb.txt"
    for shape in addresses names digits; do
        "$build/bench/quorl-corpus" --shape "$shape" 1048576 >"$dir/shape_$shape.txt"
    done
}

record() {
    local build=$1 out=$2
    local probe=$build/tools/quorl-probe
    mkdir -p "$out"
    local texts
    texts=$(mktemp -d)
    trap 'rm -rf "$texts"' RETURN
    make_texts "$build" "$texts"
    local runs=()
    for f in "$texts"/*.txt; do
        local name
        name=$(basename "$f" .txt)
        runs+=("$f|$out/$name.no-model|--no-model")
        runs+=("$f|$out/$name.no-compact|--no-model --no-compact")
        runs+=("$f|$out/$name.model|--model $here/models/ner")
    done
    printf '%s\n' "${runs[@]}" | xargs -P "$jobs" -I{} bash -c '
        IFS="|" read -r input output options <<<"{}"
        # shellcheck disable=SC2086
        if ! "'"$probe"'" detect $options <"$input" >"$output" 2>"$output.err"; then
            echo "failed: $output (see $output.err)" >&2
            exit 1
        fi'
}

compare() {
    local old=$1 new=$2 bad=0
    for f in "$old"/*; do
        [[ $f == *.err ]] && continue
        local name
        name=$(basename "$f")
        if ! cmp -s "$f" "$new/$name"; then
            echo "differs: $name"
            bad=1
        else
            echo "same: $name ($(wc -l <"$f") spans)"
        fi
    done
    return $bad
}

case ${1:-} in
    record) record "$2" "$3" ;;
    compare) compare "$2" "$3" ;;
    *)
        echo "usage: $0 record BUILD OUT | compare OLD NEW" >&2
        exit 2
        ;;
esac
