#!/usr/bin/env bash
# Installs what is missing, builds every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)

# Every C++ file follows .clang-format; a difference fails before anything is built.
unformatted=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror 2>&1 | grep -oE '^[^:]+:[0-9]+' | cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "These files differ from .clang-format (run clang-format -i on them):" >&2
  echo "$unformatted" >&2
  exit 1
fi

# Every library folder includes only the folders below it (the table in CONTRIBUTING.md): here
# what needs no build, after each build below what the compiler opened.
python3 scripts/check_layers.py

configure() {  # configure <build dir> <cmake options...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

configure build/asan -DVEXA_SANITIZE=ON -DVEXA_WERROR=ON
cmake --build build/asan -j "$jobs"
python3 scripts/check_layers.py --build build/asan
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 600

# The threaded tests once more under ThreadSanitizer.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
configure build/tsan -DVEXA_TSAN=ON -DVEXA_WERROR=ON
cmake --build build/tsan -j "$jobs" --target vexa_tsan_tests
python3 scripts/check_layers.py --build build/tsan
ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 600 -L tsan

# Both programs once more under clang, warnings as errors: it warns where gcc does not. The
# build shares the fuzz targets' configuration, so the libraries below are compiled once for both.
CC=clang CXX=clang++ configure build/fuzz -DVEXA_BUILD_FUZZ=ON -DVEXA_BUILD_TESTS=OFF -DVEXA_WERROR=ON
cmake --build build/fuzz --target vexa-orvella vexa_console_client -j "$jobs"
python3 scripts/check_layers.py --build build/fuzz

# Bounded fuzzing under clang's libFuzzer, VEXA_FUZZ_SECONDS split over the targets: the protocol
# decoder and server state model 30 %, the settings-file loader and the adb output parsers 20 %
# each, the update document reader and the TGA decoder 15 % each.
fuzz_seconds=${VEXA_FUZZ_SECONDS:-80}
if [ "$fuzz_seconds" -gt 0 ]; then
  fuzzers=(protocol_fuzzer settings_file_fuzzer adb_output_fuzzer update_document_fuzzer tga_image_fuzzer)
  cmake --build build/fuzz --target "${fuzzers[@]}" -j "$jobs"
  rm -rf build/fuzz/corpus build/fuzz/artifacts && mkdir -p build/fuzz/artifacts
  python3 fuzz/make_corpus.py build/fuzz/corpus
  fuzz() {  # fuzz <fuzzer> <percent of the seconds> <libFuzzer options...>
    local name=$1 seconds=$(( (fuzz_seconds * $2 + 99) / 100 ))
    shift 2
    build/fuzz/fuzz/"$name" -max_total_time="$seconds" -artifact_prefix=build/fuzz/artifacts/"$name"- \
      "$@" build/fuzz/corpus/"$name" > build/fuzz/"$name".log 2>&1 \
      || { tail -n 60 build/fuzz/"$name".log; echo "$name failed" >&2; exit 1; }
    echo "$name: $(grep -E '^#[0-9]+[[:space:]]+DONE' build/fuzz/"$name".log || true)"
  }
  fuzz protocol_fuzzer 30 -max_len=16384
  # The loader prints every dropped name and failed chunk: the fuzzer's own output stays.
  fuzz settings_file_fuzzer 20 -max_len=4096 -close_fd_mask=3
  fuzz adb_output_fuzzer 20 -max_len=8192
  fuzz update_document_fuzzer 15 -max_len=8192
  fuzz tga_image_fuzzer 15 -max_len=8192
fi
