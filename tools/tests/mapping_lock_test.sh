#!/usr/bin/env bash
# Runs of `quorl-probe mask --mapping F` that overlap in time take turns on F: every run's values end
# up in F under their own numbers, and each run's output restores from the final F.
set -u
probe="$1"
runs=8
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
map="$dir/映射表.qlmap"

for i in $(seq 1 $runs); do
    printf '联系人手机 138123456%02d，请回电。' "$i" >"$dir/in$i.txt"
done
pids=()
for i in $(seq 1 $runs); do
    "$probe" mask --mapping "$map" <"$dir/in$i.txt" >"$dir/out$i.txt" 2>"$dir/err$i.txt" &
    pids+=($!)
done
status=0
for i in $(seq 1 $runs); do
    if ! wait "${pids[$((i - 1))]}"; then
        echo "run $i failed: $(cat "$dir/err$i.txt")"
        status=1
    fi
done
[ $status -eq 0 ] || exit 1

for i in $(seq 1 $runs); do
    phone=$(printf '138123456%02d' "$i")
    if ! grep -q "\"$phone\"" "$map"; then
        echo "lost update: $phone is not in the mapping file"
        cat "$map"; echo
        status=1
    fi
    if grep -q "$phone" "$dir/out$i.txt"; then
        echo "run $i did not mask $phone: $(cat "$dir/out$i.txt")"
        status=1
    fi
    restored=$("$probe" restore --mapping "$map" <"$dir/out$i.txt")
    if [ "$restored" != "$(cat "$dir/in$i.txt")" ]; then
        echo "run $i restores as: $restored"
        status=1
    fi
done
[ $status -eq 0 ] && echo "all $runs runs kept"
exit $status
