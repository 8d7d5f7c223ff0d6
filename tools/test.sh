#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   ZORV_BUILD_DIR  build folder (default: build)
#   ZORV_SANITIZE=1 build with AddressSanitizer and UndefinedBehaviorSanitizer
#   ZORV_WERROR=ON  fail the build on a compiler warning (CI sets it). Off by
#                   default: a compiler that warns where ours does not should
#                   not stop a new user's build before any test has run.
#   ZORV_BUILD_ONLY=1  build, and run no test
set -eu
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/deps.sh"
build=${ZORV_BUILD_DIR:-$top/build}
san=OFF
if [ "${ZORV_SANITIZE:-0}" = 1 ]; then
  san=ON
  # Fatal-error tests end the process with objects still alive, and the X and
  # font libraries keep their caches to the end: leak reports would be noise.
  # By default the sanitizer clears the shadow of a large block (each open
  # file's 512 KB buffer) by mapping fresh pages over it: the tests that open
  # thousands of files ran several times slower than with memset, which
  # clears it as well. What the sanitizer finds is the same.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:clear_shadow_mmap_threshold=1073741824}
fi
cmake -S "$top" -B "$build" -G Ninja -DZORV_SANITIZE=$san -DZORV_WERROR=${ZORV_WERROR:-OFF} >/dev/null
cmake --build "$build"
[ "${ZORV_BUILD_ONLY:-0}" = 1 ] && exit 0
cd "$build"
# Two tests a processor: most of an X test is waiting for its server and its
# program, and one a processor left half of the processors idle.
ctest -j"$((2 * $(nproc)))" --output-on-failure --timeout 600
