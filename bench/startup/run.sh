#!/usr/bin/env bash
# Start-up cost of a packed hello-world against `java -cp app.jar Hello` on
# the same JDK: paired runs, alternating which goes first, median of each.
#
#   bench/startup/run.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a linux build (default build/linux) holding bin/zun-launcher
# and bin/zunpack.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/linux}
runs=${2:-61}
java_home=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$java_home/bin/javac" -d "$work/classes" "$here/Hello.java"
(cd "$work/classes" && "$java_home/bin/jar" cf "$work/app.jar" Hello.class)
"$build/bin/zunpack" -o "$work/hello" --target linux --template "$build/bin/zun-launcher" \
  --main Hello "$work/classes/Hello.class" >/dev/null

now() { date +%s%N; }
time_one() {
  local start end
  start=$(now); "$@" >/dev/null; end=$(now)
  echo $(( (end - start) / 1000 ))
}

# Warm the page cache and the JDK's class data sharing archive.
for _ in 1 2 3; do "$work/hello" >/dev/null; "$java_home/bin/java" -cp "$work/app.jar" Hello >/dev/null; done

packed=() plain=()
for i in $(seq 1 "$runs"); do
  if [ $((i % 2)) -eq 0 ]; then
    packed+=("$(time_one "$work/hello")")
    plain+=("$(time_one "$java_home/bin/java" -cp "$work/app.jar" Hello)")
  else
    plain+=("$(time_one "$java_home/bin/java" -cp "$work/app.jar" Hello)")
    packed+=("$(time_one "$work/hello")")
  fi
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mp=$(median "${packed[@]}")
mj=$(median "${plain[@]}")
# The ratio within each pair is less disturbed by the machine's drift than
# the two medians taken apart.
ratios=()
for i in "${!packed[@]}"; do
  ratios+=("$(awk -v p="${packed[$i]}" -v j="${plain[$i]}" 'BEGIN { printf "%.4f", p / j }')")
done
echo "runs: $runs"
echo "packed hello (median): ${mp} us"
echo "java -cp app.jar Hello (median): ${mj} us"
awk -v p="$mp" -v j="$mj" 'BEGIN { printf "ratio of the medians, packed/java: %.3f\n", p / j }'
echo "median of the paired ratios: $(median "${ratios[@]}")"
