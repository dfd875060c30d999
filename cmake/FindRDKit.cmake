# SPDX-License-Identifier: Apache-2.0
# Debian's librdkit-dev ships neither a CMake package nor a pkg-config file: its headers under
# include/rdkit, one shared library per module. Defines RDKit_FOUND, RDKit::RDKit (what
# velmora_structure links: SMILES and SMARTS, substructures, descriptors) and
# RDKit::FileParsers (sequence to structure, for the tests).
find_path(RDKit_INCLUDE_DIR GraphMol/GraphMol.h PATH_SUFFIXES rdkit)
set(_rdkit_modules RDGeneral GraphMol SmilesParse SubstructMatch Descriptors FileParsers)
set(_rdkit_libraries)
foreach(module IN LISTS _rdkit_modules)
    find_library(RDKit_${module}_LIBRARY NAMES RDKit${module})
    list(APPEND _rdkit_libraries RDKit_${module}_LIBRARY)
endforeach()
# RDKit's headers include Boost's.
find_path(RDKit_BOOST_INCLUDE_DIR boost/iostreams/tee.hpp)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(RDKit REQUIRED_VARS RDKit_INCLUDE_DIR RDKit_BOOST_INCLUDE_DIR
                                  ${_rdkit_libraries})

if(RDKit_FOUND AND NOT TARGET RDKit::RDKit)
    add_library(RDKit::RDKit INTERFACE IMPORTED GLOBAL)
    # Global: the tests link them too. Imported: the compiler takes its headers as system headers, whose warnings are not ours.
    set_target_properties(RDKit::RDKit PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${RDKit_INCLUDE_DIR};${RDKit_BOOST_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES
        "${RDKit_Descriptors_LIBRARY};${RDKit_SubstructMatch_LIBRARY};${RDKit_SmilesParse_LIBRARY};${RDKit_GraphMol_LIBRARY};${RDKit_RDGeneral_LIBRARY}")
    add_library(RDKit::FileParsers INTERFACE IMPORTED GLOBAL)
    set_target_properties(RDKit::FileParsers PROPERTIES
        INTERFACE_LINK_LIBRARIES "${RDKit_FileParsers_LIBRARY};RDKit::RDKit")
endif()
mark_as_advanced(RDKit_INCLUDE_DIR RDKit_BOOST_INCLUDE_DIR ${_rdkit_libraries})
