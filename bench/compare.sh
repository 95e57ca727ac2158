#!/usr/bin/env bash
# Side-by-side comparison with older commits: builds each OLD_COMMIT in a git worktree and the
# current tree, all Release without sanitizers, then runs the end-to-end benchmark of each tree
# on the same demo databases, taking the trees in turn run by run, and prints every figure's
# median (and range) for each and the ratio old / new. Only ratios measured this way count on a
# shared machine.
#
#   bench/compare.sh OLD_COMMIT[,OLD_COMMIT2] [--sizes 1000,10000,100000[,1000000]] [--runs 1000:5,10000:5,100000:3]
#                    [--skip LIST] [--cores 2,3] [--today 2026-12-20] [--clicks 10]
#                    [--work DIR] [--jobs 5]
#
# The current tree's bench/e2e is copied into the old worktree, so both sides measure with the
# same program built against their own module, hostsim and hvhost. The databases are generated
# once, by the current tree's hostsim on the fixed day, and read by both; a run fails when a view
# shows no rows or other rows in the two trees. Without --cores the two least busy cores are
# taken (said at the start). 1,000,000 persons runs once unless --runs says otherwise.
set -euo pipefail

if [[ $# -lt 1 || $1 == -h || $1 == --help ]]; then
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
old=$1
shift
sizes=1000,10000,100000
runs=1000:5,10000:5,100000:3,1000000:1
skip=
cores=
today=2026-12-20
clicks=10
jobs=5
work=/tmp/hv-bench-compare
while [[ $# -gt 0 ]]; do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --skip) skip=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --today) today=$2; shift 2 ;;
    --clicks) clicks=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

src=$(cd "$(dirname "$0")/.." && pwd)
IFS=, read -ra oldlist <<<"$old"
oldshas=()
for o in "${oldlist[@]}"; do oldshas+=("$(git -C "$src" rev-parse --verify "$o^{commit}")"); done
newsha=$(git -C "$src" rev-parse HEAD)
dirty=$(git -C "$src" status --porcelain --untracked-files=no | head -1)
mkdir -p "$work"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
build() {  # tree builddir
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHV_SANITIZE=OFF -DHV_BUILD_TESTS=OFF \
    "${launcher[@]}" >/dev/null
  cmake --build "$2" -j"$jobs" --target bench_e2e hvhost hvScjyPayTaxReceiptsView >/dev/null
}
# Sides: old0, old1, ... and new, each with its tree and build folder.
sides=()
for k in "${!oldshas[@]}"; do
  sha=${oldshas[$k]}
  oldtree=$work/tree-${sha:0:12}
  if [[ ! -d $oldtree ]]; then
    git -C "$src" worktree add --detach "$oldtree" "$sha" >/dev/null
  fi
  # The benchmark program of the current tree, in the old tree's bench folder (replaced each time).
  rm -rf "$oldtree/bench/e2e"
  cp -r "$src/bench/e2e" "$oldtree/bench/e2e"
  echo "building old ${sha:0:12} in $work/build-${sha:0:12}" >&2
  build "$oldtree" "$work/build-${sha:0:12}"
  ln -sfn "build-${sha:0:12}" "$work/build-old$k"
  sides+=("old$k")
done
sides+=(new)
echo "building new ${newsha:0:12}${dirty:+ (with uncommitted changes)} in $work/build-new" >&2
build "$src" "$work/build-new"

export QT_QPA_PLATFORM=offscreen

# The two cores that were least busy over the last second, unless chosen.
if [[ -z $cores ]]; then
  cores=$(python3 - <<'EOF'
import time
def read():
    out = {}
    for line in open('/proc/stat'):
        f = line.split()
        if f[0].startswith('cpu') and f[0] != 'cpu':
            v = list(map(int, f[1:]))
            out[int(f[0][3:])] = (v[3] + v[4], sum(v))
    return out
a = read(); time.sleep(1); b = read()
idle = sorted(b, key=lambda c: -((b[c][0] - a[c][0]) / max(1, b[c][1] - a[c][1])))
print(','.join(str(c) for c in sorted(idle[:2])))
EOF
)
fi
echo "pinned to cores $cores, day $today, $clicks clicks of 查询 per view" >&2

# One set of databases for both sides, made by the current tree's generator on the fixed day
# (kept per generator and day for the next run).
gen=$(git -C "$src" hash-object hostsim/hs_DemoData.cpp | cut -c1-12)
cache=$work/db-$today-$gen
"$work/build-new/bin/bench_e2e" --prepare --sizes "$sizes" --cache "$cache" --today "$today" >/dev/null

results=$work/results
rm -rf "$results"
mkdir -p "$results"
IFS=, read -ra sizelist <<<"$sizes"
runsof() {  # size -> runs
  local r
  for r in ${runs//,/ }; do [[ ${r%%:*} == "$1" ]] && { echo "${r##*:}"; return; }; done
  echo 1
}
failed=0
for size in "${sizelist[@]}"; do
  n=$(runsof "$size")
  for ((i = 1; i <= n; i++)); do
    for side in "${sides[@]}"; do
      echo "size $size run $i/$n: $side" >&2
      args=(--sizes "$size" --runs "$size:1" --cache "$cache" --today "$today" --clicks "$clicks" --cores "$cores"
            --tsv "$results/$side-$size-$i.tsv")
      [[ -n $skip ]] && args+=(--skip "$skip")
      "$work/build-$side/bin/bench_e2e" "${args[@]}" >"$results/$side-$size-$i.log" 2>&1 || {
        echo "  ($side run reported a failure: $results/$side-$size-$i.log)" >&2
        failed=1
      }
    done
  done
done

names=()
for sha in "${oldshas[@]}"; do names+=("${sha:0:12}"); done
names+=("${newsha:0:12}${dirty:+ (dirty)}")
python3 - "$results" "$cores" "$today" "${names[@]}" <<'EOF' || failed=1
import collections, glob, os, statistics, sys
results, cores, today = sys.argv[1:4]
names = sys.argv[4:]
sides = ['old%d' % k for k in range(len(names) - 1)] + ['new']
vals = collections.defaultdict(list)
for path in glob.glob(os.path.join(results, '*.tsv')):
    side = os.path.basename(path).split('-')[0]
    for line in open(path, encoding='utf-8'):
        f = line.rstrip('\n').split('\t')
        if len(f) >= 3:
            vals[(f[0], int(f[1]), side)].append(float(f[2]))
figures = sorted({(k[0], k[1]) for k in vals}, key=lambda k: (k[1], k[0]))
def fmt(v, name):
    if v is None: return '-'
    if name.endswith('.digest'): return '%x' % int(v)
    if name.endswith('.rows') or name.endswith('_mb'): return '%.0f' % v
    return '%.0f' % v if v >= 100 else '%.1f' % v if v >= 10 else '%.2f' % v
def spread(v, name):
    if not v or len(v) < 2: return ''
    return ' (%s–%s)' % (fmt(min(v), name), fmt(max(v), name))
print('; '.join('%s = %s' % (s, n) for s, n in zip(sides, names)) +
      '; cores %s, day %s; medians in ms (rows and MB as counted), range over the runs in brackets;'
      ' ratio = old / new' % (cores, today))
print()
print('| persons | figure | ' + ' | '.join(sides) + ' | ' + ' | '.join('%s / new' % s for s in sides[:-1]) + ' |')
print('|---:|---|' + '---:|' * (2 * len(sides) - 1))
problems = []
for name, size in figures:
    counted = name.endswith('.rows') or name.endswith('.digest')
    cells, ratios, seen = [], [], []
    mn = statistics.median(vals[(name, size, 'new')]) if vals.get((name, size, 'new')) else None
    for s in sides:
        v = vals.get((name, size, s))
        m = statistics.median(v) if v else None
        cells.append(fmt(m, name) + spread(v, name))
        seen.append(v)
        if s != 'new':
            ratios.append('-' if counted or not m or not mn or mn <= 0 else '%.2f×' % (m / mn))
    print('| %d | %s | %s | %s |' % (size, name, ' | '.join(cells), ' | '.join(ratios)))
    if counted:
        if any(not v for v in seen): problems.append('%s at %d: missing on a side' % (name, size))
        elif len({x for v in seen for x in v}) != 1: problems.append('%s at %d: %s' % (name, size, seen))
        elif name.endswith('.rows') and mn <= 0: problems.append('%s at %d: no rows' % (name, size))
if problems:
    print('\nRows differ between the trees or runs, or are missing:', file=sys.stderr)
    for p in problems: print('  ' + p, file=sys.stderr)
    sys.exit(1)
EOF
exit $failed
