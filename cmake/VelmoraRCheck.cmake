# SPDX-License-Identifier: Apache-2.0
# cmake -DR=R -DSOURCE=r -DWORK=dir -DBUILD=build-tree -DMAKEVARS=file -P this: builds the R
# package's source tarball as R CMD build makes it and checks it with R CMD check --no-manual,
# installed from the tarball against this build tree's libraries. Fails on an ERROR or a
# WARNING; the NOTEs are shown.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{VELMORA_BUILD_DIR} ${BUILD})
set(ENV{R_MAKEVARS_USER} ${MAKEVARS})
# The build's own job count is not R's to take; the objects are few, and make may run them
# side by side.
set(ENV{MAKEFLAGS} -j4)
execute_process(COMMAND ${R} CMD build ${SOURCE} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
file(GLOB tarball ${WORK}/velmora_*.tar.gz)
if(status OR NOT tarball)
    message(FATAL_ERROR "R CMD build failed:\n${log}")
endif()
execute_process(COMMAND ${R} CMD check --no-manual ${tarball} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
message("${log}")
if(status OR NOT log MATCHES "\nStatus: " OR log MATCHES "\nStatus: [^\n]*(ERROR|WARNING)")
    message(FATAL_ERROR "R CMD check found an ERROR or a WARNING (above)")
endif()
