#!/usr/bin/env bash
# Builds the project as it stood at an earlier commit, in folders of its own, so that its
# benchmark programs can run beside this build's in the same session:
#   tools/build-at.sh COMMIT [FOLDER]
# Checks COMMIT out with `git worktree` into FOLDER (default /tmp/quillon-at-COMMIT), builds it
# there with the benchmark programs (RelWithDebInfo, as ./quillon.sh builds) and prints the build
# folder: FOLDER/build/bench/NAME is that commit's bench. A build already there is reused.
# `git worktree remove FOLDER` removes it again.
set -euo pipefail
case "${1:-}" in
  -h|--help) echo "usage: $0 COMMIT [FOLDER]"; exit 0 ;;
  "") echo "usage: $0 COMMIT [FOLDER]" >&2; exit 2 ;;
esac
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
commit=$(git -C "$top" rev-parse --short=12 "$1^{commit}")
dir=${2:-/tmp/quillon-at-$commit}
if [ ! -e "$dir/.git" ]; then
  git -C "$top" worktree add -q --detach "$dir" "$commit"
fi
if [ ! -x "$dir/build/quillon" ]; then
  cmake -S "$dir" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TESTS=OFF \
    -DQUILLON_BENCHMARKS=ON >"$dir/cmake.log" 2>&1
  cmake --build "$dir/build" -j"$(nproc)" >"$dir/build.log" 2>&1 \
    || { tail -n 20 "$dir/build.log" >&2; exit 1; }
fi
echo "$dir/build"
