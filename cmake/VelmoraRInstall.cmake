# SPDX-License-Identifier: Apache-2.0
# cmake -DSOURCE=r -DCOPY=dir -DLIBRARY=dir -DR=R -DBUILD=build-tree -DMAKEVARS=file -P this:
# copies the R package's source to COPY (no objects or Makevars of an install by hand in the
# source tree) and installs the copy into LIBRARY with R CMD INSTALL; its log is shown on failure.
file(REMOVE_RECURSE ${COPY})
file(COPY ${SOURCE}/ DESTINATION ${COPY}
     PATTERN "*.o" EXCLUDE PATTERN "*.so" EXCLUDE PATTERN "Makevars" EXCLUDE
     PATTERN "CMakeLists.txt" EXCLUDE)
file(MAKE_DIRECTORY ${LIBRARY})
set(ENV{VELMORA_BUILD_DIR} ${BUILD})
set(ENV{R_MAKEVARS_USER} ${MAKEVARS})
# The build's own job count is not R's to take; the objects are few, and make may run them
# side by side.
set(ENV{MAKEFLAGS} -j4)
execute_process(COMMAND ${R} CMD INSTALL --no-multiarch --library=${LIBRARY} ${COPY}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(status)
    message(FATAL_ERROR "R CMD INSTALL failed:\n${log}")
endif()
