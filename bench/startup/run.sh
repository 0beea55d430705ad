#!/usr/bin/env bash
# Start-up cost of a packed hello-world against `java -cp app.jar Hello` on
# the same JDK: the wall time from starting the process to the end of main
# (Hello prints that moment), and to the process's exit, and the peak
# resident memory; paired runs, alternating which goes first (bench/lib.sh),
# medians of each and of the paired ratios.
#
#   bench/startup/run.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a linux build (default build/linux) holding bin/zun-launcher
# and bin/zunpack.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/linux}
runs=${2:-61}
source "$here/../lib.sh"
java_home=$(bench_java_home "$build")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$java_home/bin/javac" -d "$work/classes" "$here/Hello.java"
(cd "$work/classes" && "$java_home/bin/jar" cf "$work/app.jar" Hello.class)
"$build/bin/zunpack" -o "$work/hello" --target linux --template "$build/bin/zun-launcher" \
  --main Hello "$work/classes/Hello.class" >/dev/null

packed=("$work/hello")
plain=("$java_home/bin/java" -cp "$work/app.jar" Hello)
run_pairs "$runs" packed plain
report() {
  local what=$1 mp mj
  local -n a=$2 b=$3
  mp=$(median "${a[@]}"); mj=$(median "${b[@]}")
  echo "$what: packed ${mp}, java ${mj}, ratio of the medians $(awk -v p="$mp" -v j="$mj" 'BEGIN { printf "%.3f", p / j }'), median of the paired ratios $(paired_ratio "$2" "$3")"
}
echo "runs: $runs"
report "to the end of main (us)" A_MAIN B_MAIN
report "to the process's exit (us)" A_EXIT B_EXIT
report "peak resident memory (KB)" A_RSS B_RSS
