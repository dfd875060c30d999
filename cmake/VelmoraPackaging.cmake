# SPDX-License-Identifier: Apache-2.0
# Debian packages through CPack, one per install component: `cli` becomes velmora-cli (the
# programs of cli/, their man pages and completion) and `window` becomes velmora (the window,
# its icon, desktop entry and metainfo). Each folder's install rules pick their component from
# CMAKE_INSTALL_DEFAULT_COMPONENT_NAME, set where the top-level CMakeLists adds the folder, so a
# new program in cli/ lands in velmora-cli without naming a component.
#
# `python` becomes python3-velmora (the velmora package of python/), `r` r-cran-velmora (the
# velmora package of r/, as R CMD INSTALL laid it out in the build tree).
#
#   tools/package     builds them with Debian's hardening flags and runs lintian on them

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "the Velmora developers")
set(CPACK_PACKAGE_CONTACT "the Velmora developers <velmora@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velmora.example.org/")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's synopsis is the first line of its own description below, not the project's.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_COMPONENTS_ALL cli)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME velmora-cli)
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "isoelectric point, mass and residue count of proteins in FASTA files
velmora-cli reads FASTA files, plain or gzip-compressed, and writes one row
per protein: its residue count, average mass and isoelectric point under one
or more of eighteen published pK scales, an electrostatic model fitted to
published peptide pIs, or a scale of one's own from a file, as TSV, CSV or
JSON. It can also print titration curves and draw them and a 2-D gel as SVG.
The figures are those of the Velmora window; the programs need no graphical
toolkit. velmora-fit calibrates a pK scale to measured isoelectric points and
writes it as a file velmora-cli reads.")
if(VELMORA_BUILD_GUI)
    list(APPEND CPACK_COMPONENTS_ALL window)
    set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME velmora)
    set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS velmora-cli)
    set(CPACK_COMPONENT_WINDOW_DESCRIPTION
        "isoelectric point, mass and residue count of a protein
Velmora is a small window for protein chemists: paste or load a one-letter
amino-acid sequence, choose one of seven sets of pK values and press
Calculate to append a report with the number of residues, the average mass
and the isoelectric point. The text, sequence and reports, can be saved.")
endif()

if(TARGET velmora_python)
    list(APPEND CPACK_COMPONENTS_ALL python)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-velmora)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    # dpkg-shlibdeps adds the C and C++ libraries the module links; the interpreter it is
    # built for and the modules it imports are ours to name.
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "python3 (>= ${VELMORA_PYTHON_VERSION}), python3 (<< ${VELMORA_PYTHON_NEXT_VERSION}), python3-numpy, python3-pandas")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-dask, python3-distributed")
    set(CPACK_COMPONENT_PYTHON_DESCRIPTION
        "isoelectric point, charge and mass of peptides in Python
The velmora module computes the isoelectric point, net charge, average and
monoisotopic mass and residue count of peptides and proteins under the
published pK scales of velmora-cli or one's own, with ProForma
modifications: for one sequence, for lists and numpy arrays of millions of
them on every core, or for pandas Series (and so inside Dask). table()
reads FASTA files, plain or gzip, into a pandas DataFrame, and fit()
calibrates a pK scale to measured isoelectric points. Its figures are
those of velmora-cli and velmora-fit.")
endif()

if(TARGET velmora_r)
    list(APPEND CPACK_COMPONENTS_ALL r)
    set(CPACK_DEBIAN_R_PACKAGE_NAME r-cran-velmora)
    set(CPACK_DEBIAN_R_PACKAGE_SECTION gnu-r)
    # dpkg-shlibdeps adds the C and C++ libraries the package links (R's own among them, found
    # where R keeps it); R's API and Rcpp, whose code the package calls through R, are ours to
    # name.
    set(CPACK_DEBIAN_R_PACKAGE_DEPENDS "r-base-core (>= 4.2), r-api-4.0, r-cran-rcpp")
    set(CPACK_DEBIAN_R_PACKAGE_SUGGESTS "r-bioc-biostrings")
    set(CPACK_COMPONENT_R_DESCRIPTION
        "isoelectric point, charge and mass of peptides in GNU R
The velmora package computes the isoelectric point, net charge, average and
monoisotopic mass and residue count of peptides and proteins under the
published pK scales of velmora-cli or one's own, with ProForma
modifications, for character vectors, factors and Biostrings' AAStringSets
of millions of sequences on every core. velmora_table() reads FASTA files,
plain or gzip, into a data frame, and velmora_fit() calibrates a pK scale to
measured isoelectric points. Its figures are those of velmora-cli and
velmora-fit.")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/lib/R/lib)
endif()

# Documentation Debian wants in every package, added to the staged files only, so that a plain
# `cmake --install` stays as it was.
set(CPACK_VELMORA_COPYRIGHT ${PROJECT_SOURCE_DIR}/packaging/copyright)
set(CPACK_VELMORA_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/VelmoraDebStaging.cmake)

include(CPack)
