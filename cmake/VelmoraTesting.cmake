# SPDX-License-Identifier: Apache-2.0
# velmora_add_test(<target> [TIMEOUT <seconds>])
# Registers a test program with CTest. GUI tests need no display, and a test that waits for a
# dialog nobody answers must fail instead of hanging the run.
function(velmora_add_test target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        # File dialogs keep a history under the configuration folder: keep it in the build tree.
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config")
endfunction()

find_package(GTest REQUIRED)
include(GoogleTest)

# velmora_add_gtest(<target>): one CTest entry per GoogleTest case, listed when the tests run
# rather than at build time (so a sanitizer build never runs code while it links). A case keeps
# the name gtest gives it (its suite's name generator), never a printed value, so that names stay
# the same from run to run and `ctest -R` finds them.
function(velmora_add_gtest target)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX ${target}. NO_PRETTY_VALUES
        PROPERTIES TIMEOUT 120 ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()
