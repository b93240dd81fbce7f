#!/usr/bin/env bash
# End-to-end timing of `dotgen halftone` on an A4 page at 1440x720 (11906 x 8417 px):
# PNG decode, colour conversion, halftoning and writing the planes and the preview.
# Builds nothing; runs the host of an existing build N times and prints the median
# wall time and the median halftone time taken from the host's summary line.
#
#   bench/host_end_to_end.sh [-n RUNS] [-c CHART.png] [-o OUTDIR] BUILD_DIR [-- OPTIONS]
#
# The chart is written with BUILD_DIR/tools/make_chart when it does not exist yet
# (default BUILD_DIR/a4-chart.png). Every run writes into the same OUTDIR (default a
# fresh folder under /tmp, removed at the end), so each run replaces the planes of the
# one before, as repeated runs by hand do. OPTIONS replace the default halftone
# options "--res 1440x720 --bits 2 --inks 15".
set -euo pipefail

usage() {
  sed -n '7p' "$0" | sed 's/^#   /usage: /' >&2
  exit 2
}

runs=5
chart=""
out=""
while getopts "n:c:o:h" opt; do
  case "$opt" in
    n) runs="$OPTARG" ;;
    c) chart="$OPTARG" ;;
    o) out="$OPTARG" ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
build="$1"
shift
options=(--res 1440x720 --bits 2 --inks 15)
if [ $# -gt 0 ]; then
  [ "$1" = "--" ] && shift
  options=("$@")
fi
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "host_end_to_end: -n takes a positive number" >&2; exit 2; }

dotgen="$build/tools/dotgen"
make_chart="$build/tools/make_chart"
[ -x "$dotgen" ] || { echo "host_end_to_end: no $dotgen; build the dotgen_cli target first" >&2; exit 1; }
chart="${chart:-$build/a4-chart.png}"
if [ ! -e "$chart" ]; then
  [ -x "$make_chart" ] || { echo "host_end_to_end: no $make_chart to write the chart" >&2; exit 1; }
  echo "writing the A4 chart to $chart"
  "$make_chart" "$chart" 11906 8417
fi
if [ -z "$out" ]; then
  out="$(mktemp -d /tmp/dotgen-e2e.XXXXXX)"
  trap 'rm -rf "$out"' EXIT
fi

# The median of the numbers on stdin, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

walls=()
halftones=()
for ((i = 1; i <= runs; i++)); do
  start=$(date +%s%N)
  summary="$("$dotgen" halftone "$chart" -o "$out" "${options[@]}")"
  end=$(date +%s%N)
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  # "time 3.41 s (image 1.60 s, halftone 2.61 s: 38.4 Mpixel/s), context ... bytes"
  halftone=$(sed -n 's/^time .*halftone \([0-9.]*\) s.*/\1/p' <<<"$summary")
  [ -n "$halftone" ] || { echo "host_end_to_end: no summary line in:" >&2; echo "$summary" >&2; exit 1; }
  echo "run $i: wall $wall s, halftone $halftone s"
  walls+=("$wall")
  halftones+=("$halftone")
done
head -n 1 <<<"$summary"
wall=$(printf '%s\n' "${walls[@]}" | median)
halftone=$(printf '%s\n' "${halftones[@]}" | median)
awk -v n="$runs" -v w="$wall" -v h="$halftone" 'BEGIN {
  printf "median of %d runs: wall %.2f s, halftone %.2f s (%.0f%% of the wall time)\n", n, w, h, 100 * h / w }'
