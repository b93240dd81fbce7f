#!/usr/bin/env bash
# End-to-end timing of `dotgen halftone` on an A4 page at 1440x720 (11906 x 8417 px):
# PNG decode, colour conversion, halftoning and writing the planes and the preview.
# Builds nothing; runs the host of an existing build N times and prints the median
# wall time and the median halftone time taken from the host's summary line.
#
#   bench/host_end_to_end.sh [-n RUNS] [-c CHART.png] [-g GREY.png] [-o OUTDIR] [-X] BUILD_DIR [-- OPTIONS]
#
# Two jobs run in turn, N times each: the classic job on the A4 chart, and the
# extended job (--doc extended --res 1440x720 --bits 2, eight inks) on an A4 grey
# picture, the chart's grey; the last lines compare their median wall times per
# pixel. -X leaves the extended job out. The pictures are written with
# BUILD_DIR/tools/make_chart when they do not exist yet (default BUILD_DIR/a4-chart.png
# and BUILD_DIR/a4-grey.png). Every run writes into the same OUTDIR (default a fresh
# folder under /tmp, removed at the end), so each run replaces the planes of the one
# before, as repeated runs by hand do. OPTIONS replace the default options of the
# classic job, "--res 1440x720 --bits 2 --inks 15".
set -euo pipefail

usage() {
  sed -n '7p' "$0" | sed 's/^#   /usage: /' >&2
  exit 2
}

runs=5
chart=""
grey=""
out=""
extended=1
while getopts "n:c:g:o:Xh" opt; do
  case "$opt" in
    n) runs="$OPTARG" ;;
    c) chart="$OPTARG" ;;
    g) grey="$OPTARG" ;;
    o) out="$OPTARG" ;;
    X) extended=0 ;;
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
extended_options=(--doc extended --res 1440x720 --bits 2)
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "host_end_to_end: -n takes a positive number" >&2; exit 2; }

dotgen="$build/tools/dotgen"
make_chart="$build/tools/make_chart"
[ -x "$dotgen" ] || { echo "host_end_to_end: no $dotgen; build the dotgen_cli target first" >&2; exit 1; }

# Writes picture $1 with make_chart's pattern $2 unless it exists.
picture() {
  [ -e "$1" ] && return 0
  [ -x "$make_chart" ] || { echo "host_end_to_end: no $make_chart to write $1" >&2; exit 1; }
  echo "writing the A4 $2 to $1"
  "$make_chart" "$1" 11906 8417 "$2"
}
chart="${chart:-$build/a4-chart.png}"
grey="${grey:-$build/a4-grey.png}"
picture "$chart" chart
[ "$extended" = 1 ] && picture "$grey" grey-chart
if [ -z "$out" ]; then
  out="$(mktemp -d /tmp/dotgen-e2e.XXXXXX)"
  trap 'rm -rf "$out"' EXIT
fi

# The median of the numbers on stdin, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One timed run of the host: sets wall, halftone (empty when the summary has no time
# line) and summary.
timed_run() {
  local start end
  start=$(date +%s%N)
  summary="$("$dotgen" halftone "$@" -o "$out")"
  end=$(date +%s%N)
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  # "time 3.41 s (image 1.60 s, halftone 2.61 s: 38.4 Mpixel/s), context ... bytes"
  halftone=$(sed -n 's/^time .*halftone \([0-9.]*\) s.*/\1/p' <<<"$summary")
  pixels=$(sed -n '1s/^page \([0-9]*\)x\([0-9]*\) px.*/\1 \2/p' <<<"$summary" | awk '{ print $1 * $2 }')
}

walls=()
halftones=()
ext_walls=()
ext_halftones=()
for ((i = 1; i <= runs; i++)); do
  timed_run "$chart" "${options[@]}"
  [ -n "$halftone" ] || { echo "host_end_to_end: no summary line in:" >&2; echo "$summary" >&2; exit 1; }
  line="run $i: wall $wall s, halftone $halftone s"
  walls+=("$wall")
  halftones+=("$halftone")
  classic_summary="$summary"
  classic_pixels="$pixels"
  if [ "$extended" = 1 ]; then
    timed_run "$grey" "${extended_options[@]}"
    line="$line; extended: wall $wall s, halftone ${halftone:-?} s"
    ext_walls+=("$wall")
    [ -n "$halftone" ] && ext_halftones+=("$halftone")
    ext_summary="$summary"
    ext_pixels="$pixels"
  fi
  echo "$line"
done
head -n 1 <<<"$classic_summary"
wall=$(printf '%s\n' "${walls[@]}" | median)
halftone=$(printf '%s\n' "${halftones[@]}" | median)
awk -v n="$runs" -v w="$wall" -v h="$halftone" 'BEGIN {
  printf "median of %d runs: wall %.2f s, halftone %.2f s (%.0f%% of the wall time)\n", n, w, h, 100 * h / w }'
[ "$extended" = 1 ] || exit 0

head -n 1 <<<"$ext_summary"
ext_wall=$(printf '%s\n' "${ext_walls[@]}" | median)
if [ ${#ext_halftones[@]} -gt 0 ]; then
  ext_halftone=$(printf '%s\n' "${ext_halftones[@]}" | median)
  awk -v n="$runs" -v w="$ext_wall" -v h="$ext_halftone" 'BEGIN {
    printf "extended, median of %d runs: wall %.2f s, halftone %.2f s (%.0f%% of the wall time)\n", n, w, h, 100 * h / w }'
else
  awk -v n="$runs" -v w="$ext_wall" 'BEGIN { printf "extended, median of %d runs: wall %.2f s\n", n, w }'
fi
awk -v cw="$wall" -v cp="$classic_pixels" -v ew="$ext_wall" -v ep="$ext_pixels" 'BEGIN {
  c = 1e9 * cw / cp; e = 1e9 * ew / ep
  printf "median wall time per pixel: classic %.1f ns, extended %.1f ns (extended / classic %.2f)\n", c, e, e / c }'
