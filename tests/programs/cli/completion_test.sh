#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The bash completion, driven as bash drives it, against the built velmora-cli (and
# velmora-fit, where it is built) and against a stand-in that has --list-sets.
#   completion_test.sh COMPLETION_SCRIPT VELMORA_CLI [VELMORA_FIT]
set -uo pipefail
script=$1
cli=$2
fit=${3:-}
source "$script"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/proteome.fasta" "$work/proteome.fasta.gz" "$work/plot.svg"

failures=0
# check EXPECTED WORD...: completes the last WORD and compares the sorted candidates.
check() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _velmora_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
    expected=$(tr ' ' '\n' <<<"$expected" | sort | tr '\n' ' ' | sed 's/ $//')
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '${*:2}' gave [$got], expected [$expected]"
        failures=$((failures + 1))
    fi
}
# contains WORD... -- WORDS...: the candidates include every one of the first words.
contains() {
    local wanted=()
    while [[ $1 != -- ]]; do wanted+=("$1"); shift; done
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _velmora_cli
    local w
    for w in "${wanted[@]}"; do
        # Not a pipe: grep -q stops reading at its match, and under pipefail printf's SIGPIPE
        # would then count as a miss.
        if ! grep -qxF -- "$w" <<<"$(printf '%s\n' "${COMPREPLY[@]}")"; then
            echo "FAIL: '${*:2}' lacks $w in [${COMPREPLY[*]}]"
            failures=$((failures + 1))
        fi
    done
}

# Options, from --help.
check "--format" "$cli" --fo
check "--threads" "$cli" --thr
contains --set --format --threads --help --version -s -- "$cli" -
# Formats, from the usage error's list.
check "json" "$cli" -f j
check "csv" "$cli" --format = c
check "--format=tsv" "$cli" --format=t
# Sets: every case, both spellings of the option, and 'all'.
contains EMBOSS Solomon all -- "$cli" -s ""
check "Solomon" "$cli" --set = so
check "Sillero" "$cli" -s SIL
check "--set=Rodwell" "$cli" --set=rod
# --show-set takes one scale of any case, so not 'all'; --gel-set one of the run's sets.
check "EMBOSS" "$cli" --show-set e
check "Solomon" "$cli" -s Solomon --gel-set ""
check "DTASelect Dawson" "$cli" -s solomon -s ALL --gel-set d
check "--gel-set=Grimsley" "$cli" -sgrimsley --gel-set=g
check "EMBOSS" "$cli" --gel-set ""
# A number gets nothing; a file name where one goes.
check "" "$cli" --threads ""
check "" "$cli" --step = ""
check "$work/plot.svg" "$cli" --plot "$work/plot"
check "$work/proteome.fasta $work/proteome.fasta.gz" "$cli" -s all "$work/prot"

if [[ -n $fit ]]; then
    check "--model" "$fit" --mo
    check "huber squared" "$fit" --loss ""
    check "--model=terminal" "$fit" --model=t
    check "json" "$fit" -f j
    # A name of one's own is no set name.
    check "" "$fit" --name ""
    check "$work/plot.svg" "$fit" -o "$work/pl"
fi

# A program with --list-sets: the first column below its header is the set names, and a
# --pk-file on the line adds its scale.
cat >"$work/fake-cli" <<'FAKE'
#!/bin/sh
case $1 in
--help) printf '  -s, --set=NAME  a set\n      --pk-file=FILE  a file\n      --exact     exact\n' ;;
--list-sets)
    printf 'name\tc_term\nAlpha\t3.6\nbeta\t3.1\n'
    [ "${2:-}" = --pk-file ] && [ -n "${3:-}" ] && printf 'mine\t3.3\n'
    [ "${2:-}" = --pk-file=mine.pk ] && printf 'mine\t3.3\n'
    ;;
*) echo "fake-cli: unknown pK set; valid names: Wrong" >&2; exit 2 ;;
esac
FAKE
chmod +x "$work/fake-cli"
check "Alpha beta all" "$work/fake-cli" --set ""
check "Alpha beta mine all" "$work/fake-cli" --pk-file mine.pk -s ""
check "Alpha beta mine all" "$work/fake-cli" --pk-file = mine.pk -s ""
check "mine" "$work/fake-cli" --pk-file=mine.pk --set = m
check "Alpha beta mine" "$work/fake-cli" --pk-file mine.pk --show-set ""
check "mine" "$work/fake-cli" --pk-file mine.pk --gel-set ""
check "beta mine" "$work/fake-cli" --pk-file mine.pk -s BETA --gel-set ""
check "--exact" "$work/fake-cli" --ex
# A program that cannot be run: no options to offer, and no error.
check "" "$work/missing-cli" --ex

if [[ $failures -gt 0 ]]; then
    exit 1
fi
echo "completion: all cases passed"
