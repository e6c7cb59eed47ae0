#!/usr/bin/env bash
# Sets up a new machine, builds, and runs the whole test suite headless; then runs the pure core's
# tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, and, when clang++ is
# present, each decoder fuzz target briefly from its regression inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --timeout 600

[ "${VISTREL_SKIP_SANITIZERS:-0}" = 1 ] && exit 0
core_tests=(settings/settings_tests batch/batch_tests imaging/imaging_tests
            capture/capture_tests browser/browser_tests run/run_tests app/app_rules_tests
            cli/cli_tests)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVISTREL_SANITIZE=ON \
  -DVISTREL_BENCHMARKS=OFF
cmake --build build-asan -j2 --target "${core_tests[@]##*/}"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for test in "${core_tests[@]}"; do
  echo "== $test (ASan + UBSan)"
  "build-asan/tests/$test" --gtest_brief=1
done

command -v clang++ > /dev/null || exit 0
fuzz_seconds=${VISTREL_FUZZ_SECONDS:-20}
CXX=clang++ cmake -S fuzz -B build-fuzz -G Ninja
cmake --build build-fuzz -j2
for format in bmp jpeg png; do
  echo "== ${format}_fuzz (${fuzz_seconds} s)"
  corpus=$(mktemp -d)
  regressions=fuzz/regressions/$format
  if [ -d "$regressions" ]; then
    # Each known crash once on its own, so a regression names its file.
    build-fuzz/${format}_fuzz "$regressions"/*
    cp "$regressions"/* "$corpus"/
  fi
  build-fuzz/${format}_fuzz -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/${format}- "$corpus"
  rm -rf "$corpus"
done
