# SPDX-License-Identifier: Apache-2.0
# Run by CPack on the staged files of each package before it is built: man pages and the
# changelog compressed as Debian expects (gzip -9n, no time stamp), the copyright file added,
# shared objects stripped.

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

    # What CPack does not strip, not being a target of its own: the R package's shared object,
    # installed with the folder R CMD INSTALL laid out.
    file(GLOB_RECURSE objects LIST_DIRECTORIES false ${root}/lib/R/site-library/*.so)
    foreach(object IN LISTS objects)
        execute_process(COMMAND strip --strip-unneeded --remove-section=.comment
                                --remove-section=.note ${object} RESULT_VARIABLE status)
        if(status)
            message(FATAL_ERROR "strip ${object} failed: ${status}")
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
