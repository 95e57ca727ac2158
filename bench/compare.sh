#!/usr/bin/env bash
# Side-by-side comparison with an older commit: builds OLD_COMMIT in a git worktree and the
# current tree, both Release without sanitizers, then runs the end-to-end benchmark of each tree
# on its own demo databases, alternating old and new run by run, and prints every figure's median
# for both and the ratio old / new. Only ratios measured this way count on a shared machine.
#
#   bench/compare.sh OLD_COMMIT [--sizes 1000,10000,100000] [--runs 1000:5,10000:5,100000:3]
#                    [--skip LIST] [--cores 0,1] [--work DIR] [--jobs 6]
#
# The current tree's bench/e2e is copied into the old worktree, so both sides measure with the
# same program built against their own module, hostsim and hvhost.
set -euo pipefail

if [[ $# -lt 1 || $1 == -h || $1 == --help ]]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
old=$1
shift
sizes=1000,10000,100000
runs=1000:5,10000:5,100000:3
skip=
cores=0,1
jobs=6
work=/tmp/hv-bench-compare
while [[ $# -gt 0 ]]; do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --skip) skip=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

src=$(cd "$(dirname "$0")/.." && pwd)
oldsha=$(git -C "$src" rev-parse --verify "$old^{commit}")
newsha=$(git -C "$src" rev-parse HEAD)
dirty=$(git -C "$src" status --porcelain --untracked-files=no | head -1)
oldtree=$work/tree-${oldsha:0:12}
mkdir -p "$work"

if [[ ! -d $oldtree ]]; then
  git -C "$src" worktree add --detach "$oldtree" "$oldsha" >/dev/null
fi
# The benchmark program of the current tree, in the old tree's bench folder (replaced each time).
rm -rf "$oldtree/bench/e2e"
cp -r "$src/bench/e2e" "$oldtree/bench/e2e"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
build() {  # tree builddir
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHV_SANITIZE=OFF -DHV_BUILD_TESTS=OFF \
    "${launcher[@]}" >/dev/null
  cmake --build "$2" -j"$jobs" --target bench_e2e hvhost hvScjyPayTaxReceiptsView >/dev/null
}
echo "building old ${oldsha:0:12} in $work/build-old" >&2
build "$oldtree" "$work/build-old"
echo "building new ${newsha:0:12}${dirty:+ (with uncommitted changes)} in $work/build-new" >&2
build "$src" "$work/build-new"

export QT_QPA_PLATFORM=offscreen
results=$work/results
rm -rf "$results"
mkdir -p "$results"
IFS=, read -ra sizelist <<<"$sizes"
runsof() {  # size -> runs
  local r
  for r in ${runs//,/ }; do [[ ${r%%:*} == "$1" ]] && { echo "${r##*:}"; return; }; done
  echo 1
}
for size in "${sizelist[@]}"; do
  n=$(runsof "$size")
  for ((i = 1; i <= n; i++)); do
    for side in old new; do
      echo "size $size run $i/$n: $side" >&2
      args=(--sizes "$size" --runs "$size:1" --cache "$work/cache-$side" --tsv "$results/$side-$size-$i.tsv")
      [[ -n $skip ]] && args+=(--skip "$skip")
      taskset -c "$cores" "$work/build-$side/bin/bench_e2e" "${args[@]}" >"$results/$side-$size-$i.log" 2>&1 ||
        echo "  ($side run reported a failure: $results/$side-$size-$i.log)" >&2
    done
  done
done

python3 - "$results" "${oldsha:0:12}" "${newsha:0:12}${dirty:+ (dirty)}" <<'EOF'
import collections, glob, os, statistics, sys
results, oldname, newname = sys.argv[1:4]
vals = collections.defaultdict(list)
for path in glob.glob(os.path.join(results, '*.tsv')):
    side = os.path.basename(path).split('-')[0]
    for line in open(path, encoding='utf-8'):
        f = line.rstrip('\n').split('\t')
        if len(f) == 3:
            vals[(f[0], int(f[1]), side)].append(float(f[2]))
figures = sorted({(k[0], k[1]) for k in vals}, key=lambda k: (k[1], k[0]))
def fmt(v, name):
    if v is None: return '-'
    if name.endswith('.rows') or name.endswith('_mb'): return '%.0f' % v
    return '%.0f' % v if v >= 100 else '%.1f' % v if v >= 10 else '%.2f' % v
print('old = %s, new = %s; medians in ms (rows and MB as counted); ratio = old / new' % (oldname, newname))
print()
print('| persons | figure | old | new | old / new |')
print('|---:|---|---:|---:|---:|')
for name, size in figures:
    o = vals.get((name, size, 'old')); n = vals.get((name, size, 'new'))
    mo = statistics.median(o) if o else None; mn = statistics.median(n) if n else None
    ratio = '-' if name.endswith('.rows') or not mo or not mn or mn <= 0 else '%.2f×' % (mo / mn)
    print('| %d | %s | %s | %s | %s |' % (size, name, fmt(mo, name), fmt(mn, name), ratio))
EOF
