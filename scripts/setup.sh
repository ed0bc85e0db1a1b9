# SPDX-License-Identifier: MIT
# Sourced by ./run and ./test: installs the Debian packages that the build and the tests need
# (only those missing), then configures and builds in Release. Quick when nothing changed. The
# helpers at the end build and run the reliability checks of ./test (see README).

vellora_packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libenchant-2-dev
    fonts-dejavu-core
    xvfb xauth xdotool x11-xkb-utils x11-utils dbus-daemon openbox
    hunspell-en-gb hunspell-en-us
    desktop-file-utils appstream groff-base python3
    acl attr
    e2fsprogs libcap2-bin mount
    clang libclang-rt-14-dev llvm-14
)

vellora_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

vellora_build() {
    local build_dir=$1
    shift
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    fi
    cmake --build "$build_dir" --parallel "$(nproc)"
}

# The whole project and its tests once more, with AddressSanitizer and UndefinedBehaviorSanitizer.
vellora_build_sanitized() {
    local build_dir=$1
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORA_SANITIZE=ON >/dev/null
    fi
    cmake --build "$build_dir" --parallel "$(nproc)"
}

# Runs a command under the sanitizer options with which any report fails it: AddressSanitizer and
# UndefinedBehaviorSanitizer stop at the first error, and LeakSanitizer reports every leak at exit
# except the few inside Qt itself that tests/sanitizers/lsan.supp names.
vellora_with_sanitizer_options() {
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 \
        "$@"
}

# The libFuzzer target of the article file layer, in a small build of its own with clang.
vellora_build_fuzzer() {
    local build_dir=$1
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S tests/fuzz -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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
