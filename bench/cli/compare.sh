#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times velmora-cli against the floor (cat, zcat) and its peers (EMBOSS iep, Biopython) on a
# synthetic proteome, and prints seconds, MB/s, records/s, the ratio to velmora-cli and peak
# memory. A report, not a test: slow figures are printed, never turned into a failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)

usage() {
    cat <<EOF
Usage: bench/cli/compare.sh [OPTION]...
Time velmora-cli, cat, zcat, EMBOSS iep and Biopython on a synthetic proteome.

  --cli PATH       velmora-cli to time (default: build/release/cli/velmora-cli)
  --runs N         best of N runs for each command (default 3)
  --sample N       time iep and Biopython on the first N records only and extrapolate
                   their seconds to the whole file (the output marks those rows)
  --quick          a 20,000-record proteome (about 10 MB), for trying the script out
  --records N      records in the proteome (default 200000, or 20000 with --quick)
  --seed N         seed of the generator (default 20240917)
  --data DIR       where the generated proteome is kept and reused (default build/bench)
  --threads N      thread count of the multi-threaded runs (default: nproc)
  -h, --help       this text

Needs emboss, python3-biopython, time and gzip from Debian (pigz is used when present);
missing ones are installed with apt-get, through sudo when not root.
EOF
}

die() {
    echo "compare.sh: $*" >&2
    exit 2
}

cli=""
runs=3
sample=0
quick=0
records=""
seed=20240917
data_dir="$repo/build/bench"
cores=$(nproc 2>/dev/null || echo 1)

while [ $# -gt 0 ]; do
    arg=$1
    value=""
    case $arg in
        --*=*) value=${arg#*=}; arg=${arg%%=*} ;;
    esac
    case $arg in
        --cli | --runs | --sample | --records | --seed | --data | --threads)
            if [ -z "$value" ]; then
                [ $# -ge 2 ] || die "$arg needs a value"
                value=$2
                shift
            fi
            ;;
    esac
    case $arg in
        --cli) cli=$value ;;
        --runs) runs=$value ;;
        --sample) sample=$value ;;
        --records) records=$value ;;
        --seed) seed=$value ;;
        --data) data_dir=$value ;;
        --threads) cores=$value ;;
        --quick) quick=1 ;;
        -h | --help) usage; exit 0 ;;
        *) die "unknown option '$1' (see --help)" ;;
    esac
    shift
done

for pair in "runs:$runs" "sample:$sample" "seed:$seed" "threads:$cores" "records:${records:-1}"; do
    [[ ${pair#*:} =~ ^[0-9]+$ ]] || die "--${pair%%:*} wants a whole number, not '${pair#*:}'"
done
[ "$runs" -ge 1 ] || die "--runs must be at least 1"
[ "$cores" -ge 1 ] || die "--threads must be at least 1"
if [ -z "$records" ]; then
    records=200000
    [ "$quick" -eq 1 ] && records=20000
fi
[ "$records" -ge 1 ] || die "--records must be at least 1"
if [ "$sample" -ge "$records" ]; then
    sample=0
fi

# --- tools -------------------------------------------------------------------------------
# Debian's python3 is the one python3-biopython installs into, whatever python3 is on PATH.
python=/usr/bin/python3
missing=()
command -v iep >/dev/null 2>&1 || missing+=(emboss)
{ [ -x "$python" ] && "$python" -c 'import Bio' 2>/dev/null; } || missing+=(python3-biopython)
[ -x /usr/bin/time ] || missing+=(time)
command -v gzip >/dev/null 2>&1 || missing+=(gzip)
command -v pigz >/dev/null 2>&1 || missing+=(pigz)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing from Debian: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

if [ -z "$cli" ]; then
    cli="$repo/build/release/cli/velmora-cli"
fi
if [ ! -x "$cli" ]; then
    die "no velmora-cli at $cli: build it (tools/run, or cmake --preset release && cmake --build build/release --target velmora-cli) or pass --cli PATH"
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

# --- proteome ----------------------------------------------------------------------------
# The generator's own hash is part of the name, so a changed generator never reuses old data.
mkdir -p "$data_dir"
data_dir=$(cd "$data_dir" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
# An interrupted generation leaves no .part file behind to be mistaken for data.
trap 'rm -rf "$work"; rm -f "$data_dir"/*.part.$$' EXIT
generator_id=$(sha1sum "$here/make_proteome.py" | cut -c1-8)
fasta="$data_dir/proteome-$records-seed$seed-$generator_id.fa"
gzipped="$fasta.gz"

if [ ! -s "$fasta" ]; then
    echo "Generating $fasta ..."
    "$python" "$here/make_proteome.py" --records "$records" --seed "$seed" --output "$fasta.part.$$"
    mv "$fasta.part.$$" "$fasta"
fi
if [ ! -s "$gzipped" ] || [ "$gzipped" -ot "$fasta" ]; then
    echo "Compressing to $gzipped ..."
    # Plain gzip -6: the deflate stream most .fasta.gz files out there carry.
    gzip -6 -n -c "$fasta" >"$gzipped.part.$$"
    mv "$gzipped.part.$$" "$gzipped"
fi
peer_input=$fasta
if [ "$sample" -gt 0 ]; then
    peer_input="$data_dir/proteome-$records-seed$seed-$generator_id.first$sample.fa"
    if [ ! -s "$peer_input" ] || [ "$peer_input" -ot "$fasta" ]; then
        awk -v n="$sample" '/^>/ && ++c > n { exit } { print }' "$fasta" >"$peer_input.part.$$"
        mv "$peer_input.part.$$" "$peer_input"
    fi
fi

file_bytes=$(stat -c %s "$fasta")
gz_bytes=$(stat -c %s "$gzipped")
file_records=$(grep -c '^>' "$fasta")
peer_bytes=$(stat -c %s "$peer_input")
peer_records=$(grep -c '^>' "$peer_input")
cat "$fasta" "$gzipped" "$peer_input" >/dev/null # into the page cache before any timing

# --- measurement -------------------------------------------------------------------------
labels=()
seconds=()
peaks=()
notes=()
commands=()

# measure LABEL CMD...: best wall time of $runs runs and the highest peak RSS (KiB) of them.
measure() {
    local label=$1
    shift
    local best="" peak=0 i t0 t1 rc kib
    printf '  %-46s' "$label" >&2
    for ((i = 0; i < runs; i++)); do
        t0=$EPOCHREALTIME
        rc=0
        /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>"$work/err" || rc=$?
        t1=$EPOCHREALTIME
        if [ "$rc" -ne 0 ]; then
            echo " failed (exit $rc): $(head -c 300 "$work/err")" >&2
            labels+=("$label"); seconds+=(""); peaks+=(""); notes+=("failed, exit $rc")
            commands+=("$(printf '%q ' "$@")")
            return 0
        fi
        best=$(awk -v a="$t0" -v b="$t1" -v best="$best" \
            'BEGIN { s = b - a; if (best == "" || s < best) best = s; printf "%.6f", best }')
        kib=$(tail -n 1 "$work/mem")
        [ "$kib" -gt "$peak" ] && peak=$kib
    done
    printf ' %9.3f s\n' "$best" >&2
    labels+=("$label"); seconds+=("$best"); peaks+=("$peak"); notes+=("")
    commands+=("$(printf '%q ' "$@")")
}

peer_scale=$(awk -v f="$file_bytes" -v p="$peer_bytes" 'BEGIN { printf "%.9f", f / p }')

echo "Checking velmora-cli's output before timing it ..." >&2
check_ok=1
"$cli" --set EMBOSS --threads 1 "$fasta" >"$work/one.tsv" || { echo "  velmora-cli failed on $fasta" >&2; check_ok=0; }
rows=$(($(wc -l <"$work/one.tsv") - 1))
[ "$rows" -eq "$file_records" ] || { echo "  $rows rows for $file_records records" >&2; check_ok=0; }
"$cli" --set EMBOSS --threads "$cores" "$fasta" >"$work/many.tsv" || check_ok=0
cmp -s "$work/one.tsv" "$work/many.tsv" || { echo "  --threads $cores output differs from --threads 1" >&2; check_ok=0; }
"$cli" --set EMBOSS --threads "$cores" "$gzipped" >"$work/gz.tsv" || check_ok=0
cmp -s "$work/one.tsv" "$work/gz.tsv" || { echo "  gzip input gives other rows than the plain file" >&2; check_ok=0; }
rm -f "$work"/*.tsv

echo "Timing (best of $runs) ..." >&2
measure "cat (the floor)" cat "$fasta"
measure "velmora-cli, 1 set, 1 thread" "$cli" --set EMBOSS --threads 1 "$fasta"
reference=$((${#labels[@]} - 1))
measure "velmora-cli, all 7 sets, 1 thread" "$cli" --set all --threads 1 "$fasta"
measure "velmora-cli, 1 set, $cores threads" "$cli" --set EMBOSS --threads "$cores" "$fasta"
measure "velmora-cli, all 7 sets, $cores threads" "$cli" --set all --threads "$cores" "$fasta"
# Thread scaling: powers of two up to the core count, and the core count itself.
scaling_counts=()
for ((n = 1; n < cores; n *= 2)); do scaling_counts+=("$n"); done
scaling_counts+=("$cores")
scaling_one=()
scaling_all=()
for n in "${scaling_counts[@]}"; do
    if [ "$n" -eq 1 ]; then
        scaling_one+=("$reference")
        scaling_all+=($((reference + 1)))
    elif [ "$n" -eq "$cores" ]; then
        scaling_one+=($((reference + 2)))
        scaling_all+=($((reference + 3)))
    else
        measure "velmora-cli, 1 set, $n threads" "$cli" --set EMBOSS --threads "$n" "$fasta"
        scaling_one+=($((${#labels[@]} - 1)))
        measure "velmora-cli, all 7 sets, $n threads" "$cli" --set all --threads "$n" "$fasta"
        scaling_all+=($((${#labels[@]} - 1)))
    fi
done

measure "zcat .gz (the gzip floor)" zcat "$gzipped"
zcat_row=$((${#labels[@]} - 1))
if command -v pigz >/dev/null 2>&1; then
    measure "pigz -dc .gz" pigz -dc "$gzipped"
fi
measure "velmora-cli .gz, 1 set, 1 thread" "$cli" --set EMBOSS --threads 1 "$gzipped"
gz_one_row=$((${#labels[@]} - 1))
measure "velmora-cli .gz, 1 set, $cores threads" "$cli" --set EMBOSS --threads "$cores" "$gzipped"
gz_many_row=$((${#labels[@]} - 1))
iep_command=(iep -sequence "fasta::$peer_input" -outfile /dev/null -auto)
bio_command=("$python" "$here/biopython_pi.py" "$peer_input")
measure "EMBOSS iep" "${iep_command[@]}"
iep_row=$((${#labels[@]} - 1))
measure "Biopython ProteinAnalysis" "${bio_command[@]}"
bio_row=$((${#labels[@]} - 1))
if [ "$sample" -gt 0 ]; then
    # Extrapolate the per-byte cost only: the start-up (Python's imports above all) is paid
    # once, so it is timed on a one-record file and kept out of the scaling.
    echo "  start-up of the peers, on one record:" >&2
    tiny="$work/one-record.fa"
    awk '/^>/ && ++c > 1 { exit } { print }' "$fasta" >"$tiny"
    measure "EMBOSS iep, one record" "${iep_command[@]/"$peer_input"/"$tiny"}"
    iep_startup=${seconds[-1]}
    measure "Biopython, one record" "${bio_command[@]/"$peer_input"/"$tiny"}"
    bio_startup=${seconds[-1]}
    for pair in "$iep_row:$iep_startup" "$bio_row:$bio_startup"; do
        row=${pair%%:*}
        t0=${pair#*:}
        if [ -n "${seconds[$row]}" ] && [ -n "$t0" ]; then
            seconds[row]=$(awk -v s="${seconds[$row]}" -v t0="$t0" -v k="$peer_scale" \
                'BEGIN { d = s - t0; if (d < 0) d = 0; printf "%.6f", t0 + d * k }')
            notes[row]="*"
        fi
    done
    # The one-record runs served the extrapolation; they are no row of the table.
    for ((j = 0; j < 2; j++)); do
        unset 'labels[-1]' 'seconds[-1]' 'peaks[-1]' 'notes[-1]' 'commands[-1]'
    done
fi

# --- report ------------------------------------------------------------------------------
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
rate() { awk -v x="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.1f", x / s; else printf "inf" }'; }
ref_s=${seconds[$reference]}

echo
echo "velmora-cli benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores available, best of $runs run$([ "$runs" -eq 1 ] || echo s)"
# Other work on the machine shows in the figures; the load says how much there was.
echo "load:        $(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null || echo unknown) (1, 5, 15 min) at the end of the timing"
echo "velmora-cli: $cli"
echo "             $("$cli" --version 2>/dev/null | head -n 1 || true), built $(date -u -r "$cli" '+%Y-%m-%d %H:%M:%S UTC')"
echo "proteome:    $fasta"
echo "             $file_records records, $(mb "$file_bytes") MB; gzip -6: $(mb "$gz_bytes") MB"
if [ "$sample" -gt 0 ]; then
    echo "sample:      iep and Biopython ran on the first $peer_records records ($(mb "$peer_bytes") MB);"
    echo "             rows marked * give their seconds extrapolated to the whole file (start-up"
    echo "             timed on one record, plus the sample's cost per byte times the file's size)"
    echo "             and the peak memory of the sample run"
fi
if [ "$check_ok" -eq 1 ]; then
    echo "check:       one row per record; same rows with 1 and $cores threads, and from the .gz"
else
    echo "check:       FAILED (see above); the figures below are of a program that is wrong"
fi
echo "MB/s and records/s are of the uncompressed FASTA, for the .gz rows too (1 MB = 10^6 bytes);"
echo "'x velmora' is the row's seconds over those of velmora-cli with 1 set and 1 thread."
echo
printf '%-44s %9s %9s %11s %10s %9s\n' "command" "seconds" "MB/s" "records/s" "x velmora" "peak MiB"
for i in "${!labels[@]}"; do
    s=${seconds[$i]}
    if [ -z "$s" ]; then
        printf '%-44s %9s\n' "${labels[$i]}" "${notes[$i]}"
        continue
    fi
    awk -v l="${labels[$i]}${notes[$i]:+ ${notes[$i]}}" -v s="$s" -v b="$file_bytes" \
        -v r="$file_records" -v ref="$ref_s" -v k="${peaks[$i]}" 'BEGIN {
            printf "%-44s %9.3f %9.1f %11.0f %10s %9.1f\n", l, s, b / 1e6 / s, r / s,
                (ref > 0 ? sprintf("%.2f", s / ref) : "-"), k / 1024 }'
done

echo
echo "goals"
velmora_peak=0
for i in "${!labels[@]}"; do
    case ${labels[$i]} in
        velmora-cli*) [ -n "${peaks[$i]}" ] && [ "${peaks[$i]}" -gt "$velmora_peak" ] && velmora_peak=${peaks[$i]} ;;
    esac
done
goal() { # WHAT FIGURE MET(0/1)
    printf '  %-52s %-26s %s\n' "$1" "$2" "$( [ "$3" -eq 1 ] && echo met || echo 'NOT met')"
}
cmp_ge() { awk -v a="$1" -v b="$2" 'BEGIN { print (a != "" && a + 0 >= b + 0) ? 1 : 0 }'; }
cmp_gt() { awk -v a="$1" -v b="$2" 'BEGIN { print (a != "" && a + 0 > b + 0) ? 1 : 0 }'; }
cmp_lt() { awk -v a="$1" -v b="$2" 'BEGIN { print (a != "" && a + 0 < b + 0) ? 1 : 0 }'; }
one_rate=$(rate "$(awk -v b="$file_bytes" 'BEGIN { print b / 1e6 }')" "$ref_s")
all_rate=$(rate "$(awk -v b="$file_bytes" 'BEGIN { print b / 1e6 }')" "${seconds[$((reference + 1))]}")
iep_ratio=$(rate "${seconds[$iep_row]:-0}" "$ref_s")
bio_ratio=$(rate "${seconds[$bio_row]:-0}" "$ref_s")
goal "1 set, 1 thread: at least 1000 MB/s" "$one_rate MB/s" "$(cmp_ge "$one_rate" 1000)"
goal "all 7 sets, 1 thread: at least 400 MB/s" "$all_rate MB/s" "$(cmp_ge "$all_rate" 400)"
goal "over 70 times EMBOSS iep" "${iep_ratio}x" "$(cmp_gt "$iep_ratio" 70)"
goal "over 130 times Biopython" "${bio_ratio}x" "$(cmp_gt "$bio_ratio" 130)"
goal ".gz, 1 thread: faster than zcat alone" \
    "$(printf '%.3f s vs %.3f s' "${seconds[$gz_one_row]:-0}" "${seconds[$zcat_row]:-0}")" \
    "$(cmp_lt "${seconds[$gz_one_row]}" "${seconds[$zcat_row]}")"
goal ".gz, $cores threads: faster than zcat alone" \
    "$(printf '%.3f s vs %.3f s' "${seconds[$gz_many_row]:-0}" "${seconds[$zcat_row]:-0}")" \
    "$(cmp_lt "${seconds[$gz_many_row]}" "${seconds[$zcat_row]}")"
goal "peak memory under 16 MiB (every velmora-cli run)" \
    "$(awk -v k="$velmora_peak" 'BEGIN { printf "%.1f MiB", k / 1024 }')" \
    "$(cmp_lt "$velmora_peak" 16384)"
echo "  throughput by thread count (MB/s):"
line_one="    1 set:    "
line_all="    all sets: "
for j in "${!scaling_counts[@]}"; do
    line_one+=$(printf '%5s: %-8s' "${scaling_counts[$j]}" "$(rate "$(mb "$file_bytes")" "${seconds[${scaling_one[$j]}]:-0}")")
    line_all+=$(printf '%5s: %-8s' "${scaling_counts[$j]}" "$(rate "$(mb "$file_bytes")" "${seconds[${scaling_all[$j]}]:-0}")")
done
echo "${line_one%"${line_one##*[! ]}"}"
echo "${line_all%"${line_all##*[! ]}"}"

echo
echo "command lines (each with stdout to /dev/null, under /usr/bin/time -f %M)"
for i in "${!labels[@]}"; do
    printf '  %s\n' "${commands[$i]% }"
done
