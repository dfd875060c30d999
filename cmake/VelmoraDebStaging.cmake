# SPDX-License-Identifier: Apache-2.0
# Run by CPack on the staged files of each package before it is built: man pages and the
# changelog compressed as Debian expects (gzip -9n, no time stamp), the copyright file added.

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    set(root ${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX})
    if(NOT IS_DIRECTORY ${root})
        continue()
    endif()

    file(GLOB_RECURSE pages LIST_DIRECTORIES false ${root}/share/man/*)
    foreach(page IN LISTS pages)
        if(NOT page MATCHES "\\.gz$")
            execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE status)
            if(status)
                message(FATAL_ERROR "gzip ${page} failed: ${status}")
            endif()
        endif()
    endforeach()

    set(doc ${root}/share/doc/${package})
    file(MAKE_DIRECTORY ${doc})
    file(COPY_FILE ${CPACK_VELMORA_COPYRIGHT} ${doc}/copyright)
    file(COPY_FILE ${CPACK_VELMORA_CHANGELOG} ${doc}/changelog)
    execute_process(COMMAND gzip -9nf ${doc}/changelog RESULT_VARIABLE status)
    if(status)
        message(FATAL_ERROR "gzip ${doc}/changelog failed: ${status}")
    endif()
endforeach()
