# Shared by scripts/test and scripts/fuzz: the sanitizer build folders and how their
# programs run. Needs build.sh first.
# shellcheck shell=bash

SUPPRESSIONS="$ROOT/tests/sanitizers"

# sanitizer_build_dir address|thread
sanitizer_build_dir() {
    case "$1" in
        address) echo "$BUILD_DIR-asan" ;;
        thread) echo "$BUILD_DIR-tsan" ;;
        *) die "unknown sanitizer '$1' (address or thread)" ;;
    esac
}

# configure_sanitizer_build address|thread: clang-14, no benchmarks (timings mean nothing here).
configure_sanitizer_build() {
    local dir
    dir="$(sanitizer_build_dir "$1")"
    mkdir -p "$dir"
    configure "$dir" -DCMAKE_BUILD_TYPE=Release -DHALVEX_SANITIZER="$1" -DHALVEX_BUILD_BENCHMARKS=OFF \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
}

# Every finding stops the program with a stack; reports inside JUCE that are not ours are
# listed, with their reasons, in the suppression files.
export_sanitizer_options() {
    export ASAN_OPTIONS="detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="suppressions=$SUPPRESSIONS/ubsan.supp:print_stacktrace=1:halt_on_error=1"
    # JUCE's MessageManagerLock, taken on the message thread itself (its VST3 wrapper does so for
    # every instance), never releases its entry mutex and then destroys it locked. Each instance
    # leaves one more mutex held, until ThreadSanitizer's lock-order detector (64 held locks at
    # most) fails its own check and hangs; so neither that report nor that detector is used.
    export TSAN_OPTIONS="suppressions=$SUPPRESSIONS/tsan.supp:halt_on_error=1:report_destroy_locked=0:detect_deadlocks=0"
}
