#!/usr/bin/env bash
# Runs a command while every core is busy, as on a machine that builds or renders meanwhile:
#   tools/busy.sh [-n N] COMMAND [ARGS...]
# Starts N processes (default: the cores this shell may use, `nproc`) that spin at normal
# priority, runs the command, then stops those processes by their ids; exits with the command's
# status.
set -u
usage() { echo "usage: $0 [-n N] COMMAND [ARGS...]" >&2; exit 2; }
n=$(nproc)
case "${1:-}" in
  -h|--help) echo "usage: $0 [-n N] COMMAND [ARGS...]"; exit 0 ;;
  -n) [[ "${2:-}" =~ ^[0-9]+$ ]] || usage; n=$2; shift 2 ;;
esac
[ $# -gt 0 ] || usage
spinners=()
for _ in $(seq "$n"); do
  ( trap 'exit 0' TERM; while :; do :; done ) &
  spinners+=($!)
done
stop() { kill "${spinners[@]}" 2>/dev/null; wait "${spinners[@]}" 2>/dev/null; }
trap stop EXIT
"$@"
