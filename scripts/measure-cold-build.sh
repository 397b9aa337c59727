#!/usr/bin/env bash
# Measures the CPU a cold build costs (no compiler cache, a fresh build folder), whatever else
# the machine is doing: the user+sys seconds of every compile and link, summed by kind, and of
# the whole build. A 2-core wall time is about the whole CPU divided by 2.
#   scripts/measure-cold-build.sh [build folder] [cmake arguments...]   (-DTOLVANE_TEST_BUILD=ON: as CI builds)
#   JOBS=2 (default) compile jobs; SOURCE=<folder> measures another checkout; TARGET=<target>
#   builds only that target (TARGET=tolvane: the libraries and the program, no tests).
#   scripts/measure-cold-build.sh --report <build folder>   prints the figures of a finished build
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

report() {
  local dir=$1
  echo "== $dir"
  grep -E 'User time|System time|Elapsed' "$dir/measure-build.time" | sed 's/^\s*/  /' || true
  python3 - "$dir" <<'EOF'
import sys, collections
d = sys.argv[1]
kinds = collections.defaultdict(lambda: [0.0, 0])
def kind(out):
    if out.endswith('.gch'): return 'precompiled headers'
    if 'mocs_compilation' in out: return 'moc objects'
    if 'qrc_' in out: return 'resources'
    if out.endswith('.o'):
        return 'test objects' if out.startswith('tests/') else 'program and library objects'
    if out.endswith('.a'): return 'archives'
    if out.startswith('tests/'): return 'test links'
    return 'other links'
rows = []
for line in open(f'{d}/measure-commands.log'):
    parts = line.split()
    if len(parts) < 4: continue
    user, sys_, wall, out = float(parts[0]), float(parts[1]), float(parts[2]), parts[3]
    k = kinds[kind(out)]; k[0] += user + sys_; k[1] += 1
    rows.append((user + sys_, out))
total = sum(v[0] for v in kinds.values())
print(f"  {'kind':30} {'count':>6} {'cpu s':>9}")
for name, (cpu, n) in sorted(kinds.items(), key=lambda x: -x[1][0]):
    print(f"  {name:30} {n:6d} {cpu:9.0f}")
print(f"  {'commands in all':30} {sum(v[1] for v in kinds.values()):6d} {total:9.0f}")
print("  most costly:")
for cpu, out in sorted(rows, reverse=True)[:12]:
    print(f"    {cpu:7.1f}  {out}")
EOF
  local user sys
  user=$(awk -F': ' '/User time/{print $2}' "$dir/measure-build.time")
  sys=$(awk -F': ' '/System time/{print $2}' "$dir/measure-build.time")
  python3 -c "u,s=$user,$sys; print(f'  build cpu {u+s:.0f} s; on 2 cores about {(u+s)/2/60:.1f} min')"
}

if [ "${1:-}" = "--report" ]; then
  report "$2"
  exit 0
fi

src=${SOURCE:-$here}
dir=${1:-/tmp/cold-build-$$}
shift || true
jobs=${JOBS:-2}
rm -rf "$dir"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# Every compile and link goes through this, which notes its CPU seconds and its output.
cat >"$dir/measure-cpu.sh" <<EOF
#!/bin/sh
out=unknown; prev=
for a in "\$@"; do [ "\$prev" = "-o" ] && out=\$a; prev=\$a; done
exec /usr/bin/time -a -o "$dir/measure-commands.log" -f "%U %S %e \$out" "\$@"
EOF
chmod +x "$dir/measure-cpu.sh"
export CCACHE_DISABLE=1
cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$dir/measure-cpu.sh" -DCMAKE_CXX_LINKER_LAUNCHER="$dir/measure-cpu.sh" "$@" \
  >"$dir/measure-configure.log"
(cd "$dir" && nice -n 10 /usr/bin/time -o measure-build.time -v ninja -j "$jobs" ${TARGET:-} >measure-build.log)
report "$dir"
