#!/usr/bin/env bash
# Runs one fuzzer for a while with the options CI and the corpus refresh share. New inputs go
# into the first corpus directory; a finding is written under build-fuzz/findings/ and fails the
# run.
#   fuzz_target.sh BUILD_FUZZ TARGET SECONDS CORPUS_DIR [MORE_INPUT_DIRS...]
set -euo pipefail
build=$1 target=$2 seconds=$3
shift 3
# The decoders' inputs stay at a few frames, so their minutes try many of them; the encoder needs
# a few frames of samples; the encoder API's calls are a few bytes each, its samples cycle.
declare -A max_len=([decoder]=4096 [decoder_api]=4096 [encoder]=16384 [encoder_api]=4096)
mkdir -p "$build/findings"
dirs=()
for dir in "$@"; do
  if [ -d "$dir" ]; then dirs+=("$dir"); fi
done
"$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=20 \
  -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
  -artifact_prefix="$build/findings/${target}-" "${dirs[@]}"
