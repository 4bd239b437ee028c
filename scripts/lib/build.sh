# Shared by the scripts: one place that knows how the tree is configured and built.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${HALVEX_BUILD_DIR:-$ROOT/build}"

# Compiler cache outside the clone, shared by every clone and build folder.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/halvex/ccache}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# The sanitizer builds carry line tables, for which ccache would key every object on its build
# folder: a new clone would compile JUCE again. Reports may then name another clone's folder.
export CCACHE_NOHASHDIR=1

die() { echo "$(basename "$0"): $*" >&2; exit 1; }

jobs() { nproc 2>/dev/null || echo 2; }

# configure DIR [cmake options...]
configure() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -Wno-dev "$@" >"$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log" >&2; die "configuring $dir failed (log above)"; }
}

# build DIR [targets...]
build() {
    local dir="$1"; shift
    cmake --build "$dir" --parallel "$(jobs)" ${1:+--target "$@"} || die "building in $dir failed"
}

# What the release artefacts are made of.
RELEASE_TARGETS=(HalvexDelay_VST3 HalvexDelay_LV2 HalvexDelay_CLAP HalvexDelay_Standalone halvex)

# The 64-bit ARM build, cross-compiled: the release's programs only, sharing the compiler cache.
ARM64_BUILD_DIR="$BUILD_DIR-arm64"

# configure_arm64 DIR [cmake options...]
configure_arm64() {
    local dir="$1"; shift
    configure "$dir" --toolchain "$ROOT/cmake/Aarch64Linux.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DHALVEX_BUILD_TESTS=OFF -DHALVEX_BUILD_BENCHMARKS=OFF "$@"
}
