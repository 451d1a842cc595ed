# Installs the build into a scratch prefix, checks what is there, and builds
# the library example (examples/) against it twice, through the CMake
# package and through pkg-config; each build must expand a file that the
# installed tool compressed back to the original. Also checks that the
# README's example is the file that was built.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCONFIG=... -DVERSION=...
#         -DBINDIR=... -DLIBDIR=... -DINCLUDEDIR=... -DMANDIR=... -DDATAROOTDIR=... (relative)
#         -DGENERATOR=... -DMAKE_PROGRAM=... -DCXX=... [-DCXX_FLAGS=...]
#         [-DPKG_CONFIG=...] [-DTOOLCHAIN_FILE=... -DEMULATOR=...]
#         [-DWINDOWS=ON] [-DPYTHON=... -DPYTHON_DIR=... (relative)] -P InstallTest.cmake
#
# With PYTHON, the Python module is installed too, in PYTHON_DIR: that
# interpreter imports it from there and expands the same file.

cmake_minimum_required(VERSION 3.25)

set(PREFIX ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

# Programs built for another system run under its emulator (a list with
# "|" for ";", to pass as one argument).
string(REPLACE "|" ";" RUN_PROGRAM "${EMULATOR}")

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --config ${CONFIG})

# What an installation holds. The headers are the public ones only.
if(WINDOWS)
  set(EXPECTED ${BINDIR}/TarnZip.dll ${BINDIR}/tarnzip.exe ${LIBDIR}/libtarnzip.a)
  set(ABSENT ${LIBDIR}/libTarnZip.dll.a)
  set(EXE .exe)
else()
  set(EXPECTED ${BINDIR}/tarnzip ${LIBDIR}/libtarnzip.a ${LIBDIR}/libTarnZip.so
      ${DATAROOTDIR}/bash-completion/completions/tarnzip)
  set(ABSENT)
  set(EXE)
endif()
list(APPEND EXPECTED ${INCLUDEDIR}/tarnzip/tarnzip.h ${MANDIR}/man1/tarnzip.1 ${LIBDIR}/pkgconfig/tarnzip.pc
     ${LIBDIR}/cmake/TarnZip/TarnZipConfig.cmake ${LIBDIR}/cmake/TarnZip/TarnZipConfigVersion.cmake
     ${LIBDIR}/cmake/TarnZip/TarnZipTargets.cmake)
foreach(file IN LISTS EXPECTED)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file IN LISTS ABSENT)
  if(EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "installed, but must not be: ${file}")
  endif()
endforeach()
file(GLOB_RECURSE headers RELATIVE ${PREFIX}/${INCLUDEDIR} ${PREFIX}/${INCLUDEDIR}/*)
list(SORT headers)
if(NOT headers STREQUAL "tarnzip/history.h;tarnzip/stream.h;tarnzip/tarnzip.h")
  message(FATAL_ERROR "installed headers are ${headers}; only the public tarnzip/ headers may be")
endif()
file(READ ${PREFIX}/${MANDIR}/man1/tarnzip.1 manpage)
if(NOT manpage MATCHES "^\\.TH TARNZIP 1")
  message(FATAL_ERROR "tarnzip.1 is not a man page")
endif()

# The README shows the example as it is built here.
file(READ ${SOURCE_DIR}/examples/expand_history.cpp example)
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "```cpp\n${example}```" at)
if(at LESS 0)
  message(FATAL_ERROR "README.md does not show examples/expand_history.cpp as it is")
endif()

# A history file, compressed by the installed tool.
string(REPEAT "01/05/2025 12:00:00 tag.level 21.5 OK\n" 4000 history)
file(WRITE ${WORK_DIR}/0A250105.hst "${history}")
run("the installed tool" ${RUN_PROGRAM} ${PREFIX}/${BINDIR}/tarnzip${EXE} compress -q 0A250105.hst)

# The installed tool finds the installed plug-in, and says so.
run("tarnzip locale" ${RUN_PROGRAM} ${PREFIX}/${BINDIR}/tarnzip${EXE} locale)
if(WINDOWS)
  set(plugin "${BINDIR}[/\\]TarnZip\\.dll")
else()
  set(plugin "${LIBDIR}/libTarnZip\\.so")
endif()
if(NOT RUN_OUTPUT MATCHES "plug-in used: +[^\n]*${plugin} \\(the installation's\\)")
  message(FATAL_ERROR "the installed tool did not find the installed plug-in:\n${RUN_OUTPUT}")
endif()

function(check_example how program)
  run("${how}: the example" ${RUN_PROGRAM} ${program} 0A250105.hsz ${how}.hst)
  if(NOT RUN_OUTPUT MATCHES "LZW Compression, 152000 bytes of data")
    message(FATAL_ERROR "${how}: the example printed: ${RUN_OUTPUT}")
  endif()
  file(READ ${WORK_DIR}/${how}.hst expanded)
  if(NOT expanded STREQUAL history)
    message(FATAL_ERROR "${how}: the example's output differs from the original")
  endif()
endfunction()

# 1. find_package(TarnZip) from the prefix, and from nowhere else.
set(configure_args -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/with-cmake -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
if(CXX_FLAGS)
  list(APPEND configure_args "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
endif()
if(MAKE_PROGRAM)
  list(APPEND configure_args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
if(TOOLCHAIN_FILE)
  # The toolchain confines searches to the target's root: the package is
  # named by its folder instead.
  list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DTarnZip_DIR=${PREFIX}/${LIBDIR}/cmake/TarnZip)
else()
  list(APPEND configure_args -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${PREFIX})
endif()
run("configuring the example" ${CMAKE_COMMAND} ${configure_args})
file(STRINGS ${WORK_DIR}/with-cmake/CMakeCache.txt found REGEX "^TarnZip_DIR:")
string(REGEX REPLACE "^TarnZip_DIR:[A-Z]+=" "" found "${found}")
if(NOT found STREQUAL "${PREFIX}/${LIBDIR}/cmake/TarnZip")
  message(FATAL_ERROR "the example found another TarnZip: ${found}")
endif()
run("building the example" ${CMAKE_COMMAND} --build ${WORK_DIR}/with-cmake)
check_example(cmake ${WORK_DIR}/with-cmake/expand_history${EXE})

# The tour of docs/library.md: a stream read in pieces, and a pipe.
set(tour ${WORK_DIR}/with-cmake/library_tour${EXE})
run("the tour's pieces" ${RUN_PROGRAM} ${tour} pieces 0A250105.hsz)
if(NOT RUN_OUTPUT MATCHES "152000 bytes of data\n4000 lines")
  message(FATAL_ERROR "the tour's pieces printed: ${RUN_OUTPUT}")
endif()
# A container archived as it stands through the Reader that looked at it,
# and removed: expanding the archive gives it back.
file(COPY_FILE ${WORK_DIR}/0A250105.hsz ${WORK_DIR}/archived.hsz)
run("the tour's archive" ${RUN_PROGRAM} ${tour} archive archived.hsz)
run("the tour's archive, read back" ${RUN_PROGRAM} ${tour} pieces archived.hsz.tz)
file(SIZE ${WORK_DIR}/0A250105.hsz packed_size)
if(EXISTS ${WORK_DIR}/archived.hsz OR NOT RUN_OUTPUT MATCHES "${packed_size} bytes of data")
  message(FATAL_ERROR "the tour's archive kept its source or changed it: ${RUN_OUTPUT}")
endif()
if(NOT WINDOWS)
  execute_process(COMMAND ${tour} unpipe INPUT_FILE ${WORK_DIR}/0A250105.hsz OUTPUT_FILE ${WORK_DIR}/piped.hst
                  RESULT_VARIABLE rc)
  file(READ ${WORK_DIR}/piped.hst piped)
  if(NOT rc EQUAL 0 OR NOT piped STREQUAL history)
    message(FATAL_ERROR "the tour's unpipe failed (${rc}) or changed the data")
  endif()
endif()

# 2. pkg-config, seeing only the prefix.
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  run("pkg-config" ${PKG_CONFIG} --modversion tarnzip)
  string(STRIP "${RUN_OUTPUT}" version)
  if(NOT version STREQUAL VERSION)
    message(FATAL_ERROR "tarnzip.pc names version ${version}, the project ${VERSION}")
  endif()
  run("pkg-config" ${PKG_CONFIG} --cflags tarnzip)
  separate_arguments(cflags UNIX_COMMAND "${RUN_OUTPUT}")
  run("pkg-config" ${PKG_CONFIG} --libs tarnzip)
  separate_arguments(libs UNIX_COMMAND "${RUN_OUTPUT}")
  separate_arguments(extra UNIX_COMMAND "${CXX_FLAGS}")
  if(WINDOWS)
    # As the toolchain links: no runtime DLLs to carry.
    list(APPEND extra -static -static-libgcc -static-libstdc++)
  endif()
  run("compiling the example with pkg-config" ${CXX} -std=c++17 ${extra} ${cflags}
      ${SOURCE_DIR}/examples/expand_history.cpp -o ${WORK_DIR}/expand_history_pc${EXE} ${libs})
  check_example(pkgconfig ${WORK_DIR}/expand_history_pc${EXE})
endif()

# 3. The Python package, imported from the prefix by the interpreter it was
# built for.
if(PYTHON)
  foreach(file __init__.py __init__.pyi py.typed history.py)
    if(NOT EXISTS ${PREFIX}/${PYTHON_DIR}/tarnzip/${file})
      message(FATAL_ERROR "not installed: ${PYTHON_DIR}/tarnzip/${file}")
    endif()
  endforeach()
  set(ENV{PYTHONPATH} ${PREFIX}/${PYTHON_DIR})
  file(WRITE ${WORK_DIR}/import_check.py [=[
import sys
import tarnzip
with open("0A250105.hst", "rb") as plain, open("0A250105.hsz", "rb") as packed:
    assert tarnzip.decompress(packed.read()) == plain.read()
assert tarnzip.read_header("0A250105.hsz").codec is tarnzip.Codec.LZW
print(tarnzip.__file__)
]=])
  run("the installed Python module" ${PYTHON} ${WORK_DIR}/import_check.py)
  string(STRIP "${RUN_OUTPUT}" imported)
  if(NOT imported STREQUAL "${PREFIX}/${PYTHON_DIR}/tarnzip/__init__.py")
    message(FATAL_ERROR "the installed Python module was not the one imported: ${imported}")
  endif()
  unset(ENV{PYTHONPATH})
endif()
