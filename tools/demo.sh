#!/usr/bin/env bash
# Runs the main job on a built-in sample; completed as the programs grow.
set -euo pipefail
build=${1:-build}
echo "Built in $build."
