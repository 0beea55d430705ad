#!/usr/bin/env bash
# Start-up cost of a packed hello-world against `java -cp app.jar Hello` on
# the same JDK: the wall time from starting the process to the end of main
# (Hello prints that moment), and to the process's exit; paired runs,
# alternating which goes first, medians of each and of the paired ratios.
#
#   bench/startup/run.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a linux build (default build/linux) holding bin/zun-launcher
# and bin/zunpack.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/linux}
runs=${2:-61}
java_home=${JAVA_HOME:-$(sed -n 's/^ZUN_JDK_HOME:PATH=//p' "$build/CMakeCache.txt")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$java_home/bin/javac" -d "$work/classes" "$here/Hello.java"
(cd "$work/classes" && "$java_home/bin/jar" cf "$work/app.jar" Hello.class)
"$build/bin/zunpack" -o "$work/hello" --target linux --template "$build/bin/zun-launcher" \
  --main Hello "$work/classes/Hello.class" >/dev/null

now() { date +%s%N; }
# Prints "microseconds to the end of main" and "microseconds to exit".
time_one() {
  local start end out
  start=$(now); out=$("$@"); end=$(now)
  echo "$(( $(tail -n 1 <<<"$out") - start / 1000 )) $(( (end - start) / 1000 ))"
}

# Warm the page cache and the JDK's class data sharing archive.
for _ in 1 2 3; do "$work/hello" >/dev/null; "$java_home/bin/java" -cp "$work/app.jar" Hello >/dev/null; done

packed=() plain=() packedExit=() plainExit=()
for i in $(seq 1 "$runs"); do
  if [ $((i % 2)) -eq 0 ]; then
    read -r p pe <<<"$(time_one "$work/hello")"
    read -r j je <<<"$(time_one "$java_home/bin/java" -cp "$work/app.jar" Hello)"
  else
    read -r j je <<<"$(time_one "$java_home/bin/java" -cp "$work/app.jar" Hello)"
    read -r p pe <<<"$(time_one "$work/hello")"
  fi
  packed+=("$p"); plain+=("$j"); packedExit+=("$pe"); plainExit+=("$je")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The ratio within each pair is less disturbed by the machine's drift than
# the two medians taken apart.
paired() {
  local -n a=$1 b=$2
  local i r=()
  for i in "${!a[@]}"; do r+=("$(awk -v p="${a[$i]}" -v j="${b[$i]}" 'BEGIN { printf "%.4f", p / j }')"); done
  median "${r[@]}"
}
report() {
  local what=$1 mp mj
  mp=$(median "${!2}"); mj=$(median "${!3}")
  echo "$what: packed ${mp} us, java ${mj} us, ratio of the medians $(awk -v p="$mp" -v j="$mj" 'BEGIN { printf "%.3f", p / j }'), median of the paired ratios $(paired "$4" "$5")"
}
echo "runs: $runs"
report "to the end of main" 'packed[@]' 'plain[@]' packed plain
report "to the process's exit" 'packedExit[@]' 'plainExit[@]' packedExit plainExit
