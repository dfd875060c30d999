# SPDX-License-Identifier: Apache-2.0
# Sourced by tools/run, tools/test and bench/cli/compare.py: installs the Debian packages the
# build (velmora_setup) or the comparison benchmark (velmora_setup_bench) needs, and only when
# one of them is missing, so a second run touches nothing.

velmora_packages=(
    build-essential cmake ninja-build pkg-config   # compiler and build
    qt6-base-dev qt6-base-dev-tools libgl-dev      # Qt 6 Widgets and its tools (moc, rcc)
    fonts-dejavu-core                              # text metrics for the headless window tests
    googletest libgtest-dev libgmock-dev           # unit tests
    libbenchmark-dev                               # benchmarks
    libisal-dev                                    # gzip input of velmora-cli (ISA-L inflate)
    zlib1g-dev                                     # gzip test data of the CLI tests (deflate)
    libceres-dev                                   # velmora-fit: bounded, robust least squares
    librdkit-dev                                   # structures (SMILES) through RDKit
    help2man                                       # velmora-cli's man page, made from --help
    desktop-file-utils appstream                   # validation of the desktop entry and metainfo
    clang libclang-rt-14-dev                       # libFuzzer for the reader's fuzz target
    clang-format-14                                # the formatting gate (tools/check-format)
    python3                                        # the SVG checks, the docs' examples (tests)
    librsvg2-bin                                   # rsvg-convert: the gel test renders its SVG
    python3-dev pybind11-dev                       # the velmora Python package (python/)
    python3-numpy python3-pandas                   # its arrays and frames
    python3-pytest python3-dask python3-distributed  # its tests, Dask's among them
    r-base-core r-cran-rcpp                        # the velmora R package (r/)
    r-cran-testthat r-cran-jsonlite r-bioc-biostrings  # its tests, AAStringSet among them
)

# The peers and tools bench/cli/compare.py times velmora-cli against; not needed to build.
velmora_bench_packages=(
    emboss                                         # EMBOSS iep, a peer
    python3-biopython                              # Biopython's ProteinAnalysis, a peer
    time                                           # /usr/bin/time, peak memory of each run
    gzip pigz                                      # the gzip floor and the compressed proteome
    isal                                           # igzip, ISA-L's own floor for gzip input
    gcc                                            # the peptides' floor, a plain C program
)

# The web page (the `web` preset, tools/web) and its browser tests: Debian's emscripten, which
# runs on node, and chromium, which the tests drive headless. puppeteer-core comes from the npm
# registry, pinned by tests/web/package-lock.json, and brings no browser of its own.
velmora_web_packages=(
    emscripten                                     # C++ to WebAssembly, with embind
    nodejs                                         # emscripten's linker and the browser tests
    chromium                                       # the browser the tests drive, headless
)

# What tools/package needs beside the build: lintian, which checks the packages it makes.
velmora_package_packages=(
    lintian
)

# velmora_install_missing PACKAGE...: installs those of the packages not installed yet.
velmora_install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

velmora_setup() {
    velmora_install_missing "${velmora_packages[@]}"
}

velmora_setup_web() {
    velmora_install_missing "${velmora_web_packages[@]}"
    # Some machines have node with its npm from elsewhere; Debian's npm only where there is none.
    if ! command -v npm >/dev/null 2>&1; then
        velmora_install_missing npm
    fi
    local tests
    tests="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/web" && pwd)"
    if [ ! -f "$tests/node_modules/.package-lock.json" ] ||
        [ "$tests/package-lock.json" -nt "$tests/node_modules/.package-lock.json" ]; then
        echo "Installing the browser tests' npm packages (tests/web/package-lock.json)"
        (cd "$tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    fi
}

velmora_setup_package() {
    velmora_install_missing "${velmora_package_packages[@]}"
}

velmora_setup_bench() {
    velmora_install_missing "${velmora_bench_packages[@]}"
}

# Parallel jobs of the builds and tests: VELMORA_JOBS when set (a shared machine), else all cores.
velmora_jobs() {
    if [ -n "${VELMORA_JOBS:-}" ]; then
        echo "$VELMORA_JOBS"
    else
        nproc 2>/dev/null || echo 2
    fi
}
