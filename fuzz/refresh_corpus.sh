#!/usr/bin/env bash
# Refreshes the corpora in fuzz/corpus/: each fuzzer runs from its corpus, the seeds and the
# regression inputs, then all of it is merged into a new corpus of the inputs that add coverage,
# which replaces the old one. Commit the result: CI starts every run from it.
#   refresh_corpus.sh BUILD_FUZZ OSTREL [SECONDS per target, default 300] [TARGET...]
# BUILD_FUZZ is a build configured with -DOSTREL_FUZZ=ON (see .ci/run), OSTREL the program that
# makes the seed streams.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 ostrel=$2 seconds=${3:-300}
shift $(($# < 3 ? $# : 3))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(decoder encoder decoder_api encoder_api); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash fuzz/make_seeds.sh "$ostrel" "$work/seeds"
for target in "${targets[@]}"; do
  mkdir -p "$work/$target" "$work/$target.merged" "fuzz/corpus/$target"
  inputs=("fuzz/corpus/$target" "$work/seeds/$target")
  if [ -d "tests/regressions/$target" ]; then inputs+=("tests/regressions/$target"); fi
  bash fuzz/fuzz_target.sh "$build" "$target" "$seconds" "$work/$target" "${inputs[@]}"
  "$build/fuzz/${target}_fuzz" -merge=1 -close_fd_mask=3 "$work/$target.merged" \
    "$work/$target" "${inputs[@]}" 2>&1 | grep -E '^MERGE-OUTER: [0-9]+ new files' || true
  rm -rf "fuzz/corpus/$target"
  mv "$work/$target.merged" "fuzz/corpus/$target"
  echo "$target: $(find "fuzz/corpus/$target" -type f | wc -l) inputs in fuzz/corpus/$target"
done
