#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages of this build tree with CPack, unpacks each into a temporary root
# with dpkg -x and checks it there: its control fields, its file list against <package>.files,
# the installed programs and completion, and that lintian reports no error.
# Nothing may be installed outside the packages' components, where no package would carry it.
#   package_test.sh CMAKE CPACK BUILD_DIR VERSION PACKAGE...
set -uo pipefail
cmake=$1
cpack=$2
build=$3
version=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack failed"
    exit 1
fi

"$cmake" --install "$build" --component Unspecified --prefix "$work/unspecified" >/dev/null 2>&1
if [[ -d $work/unspecified ]] && [[ -n $(find "$work/unspecified" \( -type f -o -type l \)) ]]; then
    fail "installed in no package's component: $(cd "$work/unspecified" && find . \( -type f -o -type l \) | tr '\n' ' ')"
fi

debs=()
for package in "$@"; do
    deb=("$work/out/${package}_${version}_"*.deb)
    if [[ ${#deb[@]} -ne 1 || ! -f ${deb[0]} ]]; then
        fail "$package: no ${package}_${version}_*.deb among: $(ls "$work/out")"
        continue
    fi
    deb=${deb[0]}
    debs+=("$deb")

    [[ $(dpkg-deb -f "$deb" Package) == "$package" ]] || fail "$package: Package field is $(dpkg-deb -f "$deb" Package)"
    [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$package: Version field is $(dpkg-deb -f "$deb" Version)"
    depends=$(dpkg-deb -f "$deb" Depends)
    # dpkg-shlibdeps ran: the C library is there with a version.
    [[ $depends == *"libc6 (>= "* ]] || fail "$package: Depends lacks libc6: '$depends'"

    root="$work/root/$package"
    mkdir -p "$root"
    dpkg -x "$deb" "$root" || { fail "$package: dpkg -x failed"; continue; }
    (cd "$root" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort) >"$work/$package.got"
    grep -v '^#' "$here/$package.files" | LC_ALL=C sort >"$work/$package.want"
    if ! diff -u "$work/$package.want" "$work/$package.got" >"$work/$package.diff"; then
        fail "$package: file list differs from $package.files (- expected, + packaged):"
        tail -n +3 "$work/$package.diff"
    fi
    zcat "$root/usr/share/doc/$package/changelog.gz" 2>/dev/null | head -n 1 |
        grep -qF "($version)" || fail "$package: the changelog's latest entry is not version $version"
done

cli_root="$work/root/velmora-cli"
if [[ -d $cli_root ]]; then
    cli="$cli_root/usr/bin/velmora-cli"
    first=$("$cli" --version 2>&1 | head -n 1)
    [[ $first == "velmora-cli (Velmora) $version" ]] || fail "installed velmora-cli --version says '$first'"
    rows=$(printf '>p\nACDEFGHIKLMNPQRSTVWY\n' | "$cli" 2>&1)
    [[ $(wc -l <<<"$rows") -eq 2 && $rows == *$'\n'p$'\t'20$'\t'* ]] ||
        fail "installed velmora-cli computed: $rows"
    [[ $(dpkg-deb -f "$work/out/velmora-cli_${version}_"*.deb Depends) != *libqt* ]] ||
        fail "velmora-cli depends on Qt"
    # The installed completion, where bash-completion looks for it, completes the installed program.
    reply=$(bash -c 'source "$1"; COMP_WORDS=("$2" --fo); COMP_CWORD=1; _velmora_cli; echo "${COMPREPLY[*]}"' \
        _ "$cli_root/usr/share/bash-completion/completions/velmora-cli" "$cli")
    [[ $reply == "--format" ]] || fail "installed completion of '--fo' gave '$reply'"
fi

python_root="$work/root/python3-velmora"
if [[ -d $python_root ]]; then
    depends=$(dpkg-deb -f "$work/out/python3-velmora_${version}_"*.deb Depends)
    for needed in python3-numpy python3-pandas "python3 (>= "; do
        [[ $depends == *"$needed"* ]] || fail "python3-velmora: Depends lacks $needed: '$depends'"
    done
    # The unpacked package, as Debian's interpreter finds it in dist-packages.
    got=$(cd "$work" && PYTHONPATH="$python_root/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
        'import velmora; print(velmora.__version__, velmora.__file__, velmora.residues(["ACDEFGHIKLMNPQRSTVWY"])[0])' 2>&1)
    [[ $got == "$version $python_root/usr/lib/python3/dist-packages/velmora/__init__.py 20" ]] ||
        fail "installed velmora package: $got"
fi

r_root="$work/root/r-cran-velmora"
if [[ -d $r_root ]]; then
    depends=$(dpkg-deb -f "$work/out/r-cran-velmora_${version}_"*.deb Depends)
    for needed in "r-base-core (>= " r-cran-rcpp r-api-4.0; do
        [[ $depends == *"$needed"* ]] || fail "r-cran-velmora: Depends lacks $needed: '$depends'"
    done
    # The unpacked package, loaded from where Debian's R finds its packages.
    got=$(cd "$work" && Rscript -e "library(velmora, lib.loc = '$r_root/usr/lib/R/site-library')" \
        -e 'cat(format(packageVersion("velmora")), find.package("velmora"), residues("ACDEFGHIKLMNPQRSTVWY"), format(pI("ACDEFGHIKLMNPQRSTVWY"), digits = 6), "\n")' 2>&1)
    [[ $got == "$version $r_root/usr/lib/R/site-library/velmora 20 7.35693 " ]] ||
        fail "installed velmora R package: $got"
fi

if command -v lintian >/dev/null 2>&1 && [[ ${#debs[@]} -gt 0 ]]; then
    lintian --no-tag-display-limit "${debs[@]}" >"$work/lintian.log" 2>&1
    grep -E '^[WE]: ' "$work/lintian.log"
    if grep -q '^E: ' "$work/lintian.log"; then
        fail "lintian reports errors (above)"
    fi
fi

if [[ $failures -gt 0 ]]; then
    exit 1
fi
echo "packages: $* checked"
