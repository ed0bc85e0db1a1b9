# SPDX-License-Identifier: MIT
# Sourced by ./run, ./install and ./test: installs the Debian packages that are missing, then
# configures and builds in Release. Quick when nothing changed. The helpers at the end build and run
# the reliability checks of ./test (see HACKING.md).

# What building and running the editor need; ./run and ./install install these alone. The font is
# the text area's first choice of monospaced face. Ninja runs the builds of these scripts: it starts
# each step as soon as what it needs is there, with no make process per target; make stays for a
# folder configured by hand with CMake's default generator.
vellora_packages=(
    cmake g++ make ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libenchant-2-dev libssl-dev
    fonts-dejavu-core
)

# What ./test needs besides: X servers, a window manager and key tools for the tests on X, the
# desktop's validators for the install test, access lists and attributes for the save tests, and
# clang with its sanitizer and fuzzer runtime and symbolizer for the reliability checks.
vellora_test_packages=(
    xvfb xauth xdotool x11-xkb-utils x11-utils dbus-daemon openbox
    hunspell-en-gb hunspell-en-us
    desktop-file-utils appstream groff-base python3
    acl attr
    e2fsprogs libcap2-bin mount
    clang libclang-rt-14-dev llvm-14
)

vellora_install_packages() {
    # One query for all of them. It fails when dpkg has never heard of one of them, which then is
    # missing like one that is not installed.
    local installed
    installed=$({ dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true; } |
        awk '$NF == "installed" { print $1 }')
    local missing=()
    local package
    for package in "$@"; do
        grep -qxF "$package" <<<"$installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures BUILD_DIR in Release once (with Ninja; a folder that make built before stays with make),
# then builds the targets named after it, or all of them.
vellora_build() {
    local build_dir=$1
    shift
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
}

# The whole project and its tests once more, with AddressSanitizer and UndefinedBehaviorSanitizer;
# not the benchmarks, which only the Release build needs to compile. Built with clang, whose
# sanitizer runtime the fuzz targets use too, at -O1 with line tables only (-g1) rather than
# RelWithDebInfo's -O2 -g: a report needs no more than files and lines for its stack, and the tests
# compile in a third of the time that g++ takes at -O2 -g.
vellora_build_sanitized() {
    local build_dir=$1
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S . -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
            -DVELLORA_SANITIZE=ON -DVELLORA_BENCHMARKS=OFF >/dev/null
    fi
    cmake --build "$build_dir" --parallel "$(nproc)"
}

# Runs a command under the sanitizer options with which any report fails it: AddressSanitizer and
# UndefinedBehaviorSanitizer stop at the first error, and LeakSanitizer reports every leak at exit
# except the few inside Qt itself that tests/sanitizers/lsan.supp names.
#
# intercept_tls_get_addr=0: clang 14's runtime guesses the bounds of a library's thread-local block
# (the X libraries that Qt loads at run time have some) from a header that today's glibc no longer
# writes, and when the block happens to sit 16 bytes into a page it reads garbage bounds. The leak
# check at exit then crashes in its own tracer ("Tracer caught signal 11"), after the test passed,
# in about half the runs of a program on X. Without the guess those blocks are still scanned as
# heap blocks that the thread's static TLS points to, so no leak is hidden: a wrong guess could only
# add reports, and the run shows none.
vellora_with_sanitizer_options() {
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:intercept_tls_get_addr=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 \
        "$@"
}

# The libFuzzer target of the article file layer, in a small build of its own with clang.
vellora_build_fuzzer() {
    local build_dir=$1
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S tests/fuzz -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build_dir" --parallel "$(nproc)"
}

# Runs a fuzz target (fuzz_articlefile, fuzz_draftjournal) from its seed corpus in tests/fuzz
# (corpus, corpus-draftjournal), which it only reads: what it finds goes to a scratch folder, and a
# failing input to the build folder. Further arguments go to libFuzzer, e.g. -runs=20000 or
# -max_total_time=300.
vellora_run_fuzzer() {
    local build_dir=$1
    local target=$2
    shift 2
    local corpus=tests/fuzz/corpus
    [ "$target" = fuzz_articlefile ] || corpus=tests/fuzz/corpus-${target#fuzz_}
    local found
    found=$(mktemp -d)
    local status=0
    "$build_dir/$target" -seed=1 -print_final_stats=1 -artifact_prefix="$build_dir/" "$@" \
        "$found" "$corpus" || status=$?
    rm -rf "$found"
    return $status
}
