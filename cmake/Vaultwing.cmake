# Shared build rules: dependencies, warnings, sanitizers and the helpers that
# let each subsystem folder declare itself in one line.

find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)
pkg_check_modules(SDL_IMAGE REQUIRED IMPORTED_TARGET SDL_image)
pkg_check_modules(SDL_MIXER REQUIRED IMPORTED_TARGET SDL_mixer)
pkg_check_modules(SDL_NET REQUIRED IMPORTED_TARGET SDL_net)
pkg_check_modules(ODE REQUIRED IMPORTED_TARGET ode)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(LIBMD REQUIRED IMPORTED_TARGET libmd)
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(Threads REQUIRED)

# Replays must play back bit for bit, so nothing here may relax float rules.
add_compile_options(-Wall -Wextra)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  # SSE2 arithmetic everywhere: no x87 excess precision differences between builds.
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# The sanitizer builds need line tables for their stack traces, not full debug
# information, which costs much of their compile and link time.
if((VW_SANITIZE OR VW_TSAN) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-gline-tables-only\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
           "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# clang's own linker where it is installed (the test build installs it): it
# links the hundred-odd sanitized programs several times faster than the
# system's, which counts on a machine with two processors.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  find_program(VW_LLD ld.lld)
  if(VW_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(VW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Mesa's software driver, where this architecture keeps it: the drawing tests
# keep it loaded (preloaded under the sanitizers, see vw_tests), as do the
# programs the end-to-end tests start.
find_file(VW_SWRAST_DRI swrast_dri.so
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib/dri NO_DEFAULT_PATH)

if(VW_TSAN)
  if(VW_SANITIZE OR VW_FUZZ)
    message(FATAL_ERROR "VW_TSAN cannot be combined with VW_SANITIZE or VW_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # Without optimisation: this build only runs the threaded tests, which wait
  # on their threads, sockets and servers more than they compute. -O0 costs
  # them a fifth more processor time (12 s) and saves two fifths of the
  # build's compile; every access in the source is checked, none merged away.
  add_compile_options(-O0)
endif()

if(VW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VW_FUZZ needs clang (libFuzzer)")
  endif()
  # Coverage for the library code the fuzzers reach; the fuzzer main is linked per target.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(VW_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# Precompiled headers. ccache caches what is compiled with one only when told
# that its macros and time stamps may be taken as they are (test.sh sets
# that) and the header holds no time stamp.
set(VW_PCH_FLAGS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(VW_PCH_FLAGS "SHELL:-Xclang -fno-pch-timestamp")
endif()
# vw_add_pch(name HEADERS headers... [LIBS libs...] [OPTIONS options...])
# A target whose one job is a precompiled header of `headers` that other
# targets reuse (vw_reuse_pch): made with `libs` (for their include folders
# and definitions) and `options`, which must be those of the files that take
# it, and no definitions of its own, so that each taker's may come on top.
function(vw_add_pch name)
  cmake_parse_arguments(A "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  add_library(${name} STATIC ${VW_ROOT}/cmake/pch_anchor.cpp)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  target_precompile_headers(${name} PRIVATE ${A_HEADERS})
  target_compile_options(${name} PRIVATE ${VW_PCH_FLAGS} ${A_OPTIONS})
  # The sum ccache hashes in place of the header (cmake/pch_checksum.sh),
  # made before any file that takes the header is compiled (vw_reuse_pch
  # makes its taker depend on ${name}_sum): Ninja compiles a target's files
  # as soon as the header itself is made.
  set(pch_dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir)
  # Where the compiler's list of headers names files from: Ninja runs it in
  # the build's top folder, make in the target's.
  set(dep_base ${CMAKE_CURRENT_BINARY_DIR})
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(dep_base ${CMAKE_BINARY_DIR})
  endif()
  add_custom_command(OUTPUT ${pch_dir}/sum.stamp
    COMMAND ${CMAKE_COMMAND} -E env CXX=${CMAKE_CXX_COMPILER} ${VW_ROOT}/cmake/pch_checksum.sh
      ${pch_dir}/cmake_pch.hxx.pch ${pch_dir}/cmake_pch.hxx.pch.d ${CMAKE_BINARY_DIR}/compile_commands.json
      ${CMAKE_BINARY_DIR} ${dep_base}
    COMMAND ${CMAKE_COMMAND} -E touch ${pch_dir}/sum.stamp
    DEPENDS ${name} ${VW_ROOT}/cmake/pch_checksum.sh
    VERBATIM)
  add_custom_target(${name}_sum DEPENDS ${pch_dir}/sum.stamp)
endfunction()
# vw_reuse_pch(target pch): `target`'s files take the header of `pch`.
function(vw_reuse_pch target pch)
  target_precompile_headers(${target} REUSE_FROM ${pch})
  target_compile_options(${target} PRIVATE ${VW_PCH_FLAGS})
  add_dependencies(${target} ${pch}_sum)
endfunction()

# The standard library's, SDL's and OpenGL's headers, which are about two
# fifths of an unoptimised library file's compile, precompiled once for every
# library (vw_library_compile). The ThreadSanitizer build turns it on (test.sh):
# its files are compiled without optimisation, so reading headers is the
# larger part of their compile. The sanitized build compiles the same
# libraries without it, as the program's own build does, so a file that
# lacks an include of its own still fails there: the header includes these
# for every file that takes it.
option(VW_LIBRARY_PCH "Precompile the common system headers once for all the libraries" OFF)
if(VW_LIBRARY_PCH)
  vw_add_pch(vw_library_pch
    HEADERS <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <map> <memory> <set> <string> <vector>
            <functional> <sstream> <mutex> <chrono> <GL/gl.h> <SDL.h>
    LIBS PkgConfig::SDL OpenGL::GL)
endif()
# vw_library_compile(target): how a library's own files are compiled.
function(vw_library_compile target)
  if(TARGET vw_library_pch)
    vw_reuse_pch(${target} vw_library_pch)
  endif()
endfunction()

# vw_library(name [DIRS extra dirs...] [DEPS libs...])
# One static library from every .cpp in the current folder (and any extra folders).
function(vw_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(d ${A_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${more})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${VW_ROOT}/include)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    vw_library_compile(${name})
  else()
    # A subsystem whose first source has not arrived yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${VW_ROOT}/include)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# CTest lists a test program's tests when it first runs it after a build; on a
# loaded machine a sanitizer build's program can take longer than CMake's 5 s.
set(VW_TEST_DISCOVERY_TIMEOUT 120)

# How CTest runs a test program. 0 (the default, for working on the code): one
# CTest test per test, so `ctest -R` picks single tests and the summary lists
# each. N > 0 (test.sh): each program runs as N CTest tests, gtest's shards, so
# a sanitized process starts a few times per program instead of once per test
# (a third of a second each); every test still runs, a failing shard's output
# names the failed test, and test.sh counts the tests across shards. A
# program's shards take its tests in turn (test i goes to shard i mod N), so its
# long tests spread over them.
set(VW_TEST_SHARDS 0 CACHE STRING "CTest tests per test program (gtest shards); 0: one per test")

# CTest's processors, as many per real one as this says (test.sh: 2, with
# `ctest -j` twice the processors). A test that keeps a processor busy takes
# them all (vw_test_keeps_a_processor); an end-to-end test takes one: most of
# it is waiting on the program's clock (a journey keeps about 0.7 of a
# processor busy), so two run in the place of one busy test. 1: every test one
# processor, as CTest counts by default.
set(VW_TEST_PROCESSOR_SLOTS 1 CACHE STRING "CTest processors per real processor (test.sh: 2)")
function(vw_test_keeps_a_processor)
  set_tests_properties(${ARGN} PROPERTIES PROCESSORS ${VW_TEST_PROCESSOR_SLOTS})
endfunction()

# The file the sanitized build's test programs note the test files that start
# threads in, one a line (tests/support/thread_report.cpp); test.sh empties it
# before CTest and checks it after (scripts/threaded-files-check.sh).
set(VW_THREAD_REPORT ${CMAKE_BINARY_DIR}/threads-started.txt)

# The longest any one CTest test may run: a bound for a hang only, every step
# of every test waits on an event. A test's TIMEOUT property overrides the
# run's `ctest --timeout`, so each test gets this one (test.sh checks that no
# test has more, cmake/test_timeouts_check.cmake): a hung test ends the run
# within ten minutes, half of its whole budget on two processors.
set(VW_TEST_TIMEOUT 600)

# vw_register_gtests(target LABELS labels [SHARDS n] [PRELOAD modification] [TIMEOUT s] [COST c]
#                    [WAITING])
# Registers a gtest program with CTest: per test, or in shards as above. SHARDS
# overrides VW_TEST_SHARDS for a program whose tests are long (0 keeps it per test).
# WAITING: its tests mostly wait (on a program's clock) and take one CTest
# processor each, not a whole processor's.
function(vw_register_gtests target)
  cmake_parse_arguments(A "WAITING" "SHARDS;PRELOAD;TIMEOUT;COST" "LABELS" ${ARGN})
  set(timeout ${VW_TEST_TIMEOUT})
  if(A_TIMEOUT)
    if(A_TIMEOUT GREATER VW_TEST_TIMEOUT)
      message(FATAL_ERROR "vw_register_gtests(${target}): TIMEOUT ${A_TIMEOUT} is above the suite's bound of ${VW_TEST_TIMEOUT} s")
    endif()
    set(timeout ${A_TIMEOUT})
  endif()
  set(processors ${VW_TEST_PROCESSOR_SLOTS})
  if(A_WAITING)
    set(processors 1)
  endif()
  set(shards ${VW_TEST_SHARDS})
  if(DEFINED A_SHARDS AND VW_TEST_SHARDS GREATER 0)
    set(shards ${A_SHARDS})
  endif()
  if(shards GREATER 0)
    # In shards (test.sh), the sanitized programs note the test files that
    # start threads where test.sh checks them.
    set(environment "SDL_AUDIODRIVER=dummy")
    if(VW_SANITIZE)
      list(APPEND environment "VW_THREAD_REPORT=${VW_THREAD_REPORT}")
    endif()
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      set(t ${target}/shard-${i})
      add_test(NAME ${t} COMMAND ${target})
      set_tests_properties(${t} PROPERTIES LABELS "${A_LABELS}"
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}"
        TIMEOUT ${timeout} PROCESSORS ${processors})
      if(A_PRELOAD)
        set_tests_properties(${t} PROPERTIES ENVIRONMENT_MODIFICATION "${A_PRELOAD}")
      endif()
      if(A_COST)
        set_tests_properties(${t} PROPERTIES COST ${A_COST})
      endif()
    endforeach()
  else()
    set(props LABELS "${A_LABELS}" ENVIRONMENT "SDL_AUDIODRIVER=dummy" PROCESSORS ${processors} TIMEOUT ${timeout})
    if(A_PRELOAD)
      list(APPEND props ENVIRONMENT_MODIFICATION "${A_PRELOAD}")
    endif()
    if(A_COST)
      list(APPEND props COST ${A_COST})
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${VW_TEST_DISCOVERY_TIMEOUT}
      PROPERTIES ${props})
  endif()
endfunction()

# Test code itself is compiled without optimisation in the sanitized build (the
# ThreadSanitizer build is all -O0 already) and never with the fuzzers'
# coverage: a sanitized test file compiled 2 to 3 times slower at -O2 (test
# files were half of the build), the code under test (the libraries) keeps
# both, and no fuzz target links a test file. Every test target and the
# precompiled header they share take these options, which must match.
set(VW_TEST_COMPILE_OPTIONS "")
if(VW_SANITIZE)
  list(APPEND VW_TEST_COMPILE_OPTIONS -O0)
endif()
if(VW_FUZZ)
  list(APPEND VW_TEST_COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()
# The exception: drawing tests that measure whole frames pixel by pixel in
# their own code (vw_tests ... MEASURES_FRAMES). Unoptimised, that code was
# three quarters of the frontend's longest drawing test; the whole program took
# 387 s of processor time against 284 s at -O2 (for 35 s more compile), and a
# quarter less in a later run of the suite; in the other drawing programs it
# made no difference.
set(VW_OPTIMISED_TEST_COMPILE_OPTIONS ${VW_TEST_COMPILE_OPTIONS})
list(REMOVE_ITEM VW_OPTIMISED_TEST_COMPILE_OPTIONS -O0)

# A test file spends about half its compile reading gtest's headers: every test
# program reuses one precompiled copy of them (made by the target vw_test_pch
# in tests/support).
option(VW_TEST_PCH "Precompile gtest's headers once for all the test programs" ON)
# vw_test_compile(target [OPTIMISED]): how a test program's own files are
# compiled; OPTIMISED with VW_OPTIMISED_TEST_COMPILE_OPTIONS and the
# precompiled header made with them.
function(vw_test_compile target)
  cmake_parse_arguments(A "OPTIMISED" "" "" ${ARGN})
  set(options ${VW_TEST_COMPILE_OPTIONS})
  set(pch vw_test_pch)
  if(A_OPTIMISED)
    set(options ${VW_OPTIMISED_TEST_COMPILE_OPTIONS})
    if(TARGET vw_optimised_test_pch)
      set(pch vw_optimised_test_pch)
    endif()
  endif()
  target_compile_options(${target} PRIVATE ${options})
  if(VW_TEST_PCH AND TARGET ${pch})
    vw_reuse_pch(${target} ${pch})
  endif()
endfunction()

# vw_test_program(target LIBS libs... FILES files... [OPTIMISED]): a test
# program of this folder's files, its data folder this folder.
function(vw_test_program target)
  cmake_parse_arguments(A "OPTIMISED" "" "LIBS;FILES" ${ARGN})
  add_executable(${target} ${A_FILES})
  target_link_libraries(${target} PRIVATE vw_testsupport ${A_LIBS})
  target_compile_definitions(${target} PRIVATE VW_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(TARGET vw_thread_report)
    target_link_libraries(${target} PRIVATE vw_thread_report)
  endif()
  if(A_OPTIMISED)
    vw_test_compile(${target} OPTIMISED)
  else()
    vw_test_compile(${target})
  endif()
endfunction()

# vw_tests(name LIBS libs... [MEASURES_FRAMES] [WAITING] [THREADED files...])
# *_test.cpp -> <name>_tests (label unit); *_gltest.cpp -> <name>_gltests (label
# gl), compiled optimised with MEASURES_FRAMES (VW_OPTIMISED_TEST_COMPILE_OPTIONS).
# WAITING: the unit tests mostly wait (on sockets, servers, threads, timers)
# and take one CTest processor each, as an end-to-end test does; their shards
# are long, so they start before the other unit tests (after the drawing
# ones), beside the tests that keep processors busy, and never end the run.
# THREADED: the folder's test files whose tests start threads (every build
# lists them in threaded-test-files.txt; after the sanitized build's tests,
# scripts/threaded-files-check.sh fails for one that started a thread and is
# not marked). A race needs two threads, so the ThreadSanitizer
# build compiles and runs only these, as one program <name>_threaded_tests
# (target threaded_tests makes them all, threaded-tests.txt lists them for
# scripts/tsan-runs.sh).
function(vw_tests name)
  cmake_parse_arguments(A "MEASURES_FRAMES;WAITING" "" "LIBS;THREADED" ${ARGN})
  file(GLOB unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB gl CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_gltest.cpp)
  set(threaded)
  foreach(f ${A_THREADED})
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    if(NOT path IN_LIST unit AND NOT path IN_LIST gl)
      message(FATAL_ERROR "vw_tests(${name}): THREADED names ${f}, not a test file of this folder")
    endif()
    list(APPEND threaded ${path})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
    set_property(GLOBAL APPEND PROPERTY VW_THREADED_TEST_FILES ${rel})
  endforeach()
  if(VW_TSAN AND threaded)
    vw_test_program(${name}_threaded_tests LIBS ${A_LIBS} FILES ${threaded})
    set_property(GLOBAL APPEND PROPERTY VW_THREADED_TEST_PROGRAMS ${name}_threaded_tests)
  endif()
  if(unit)
    vw_test_program(${name}_tests LIBS ${A_LIBS} FILES ${unit})
    set(waiting "")
    if(A_WAITING)
      set(waiting WAITING COST 200)
    endif()
    vw_register_gtests(${name}_tests LABELS unit ${waiting})
  endif()
  if(gl)
    set(optimised "")
    if(A_MEASURES_FRAMES)
      set(optimised OPTIMISED)
    endif()
    vw_test_program(${name}_gltests LIBS ${A_LIBS} FILES ${gl} ${optimised})
    # Loaded at start, Mesa's software driver and LLVM keep their thread-local
    # data in the static block. Loaded later, that data is allocated per
    # thread, and clang 14's leak checker sometimes takes the allocator's
    # header before such a block for one of an old C library, then reads a
    # range at a wild address and dies at exit (the tracer's signal 11).
    set(preload "")
    if(VW_SANITIZE AND VW_SWRAST_DRI)
      set(preload "LD_PRELOAD=set:${VW_SWRAST_DRI}")
    endif()
    # The drawing tests that measure whole frames are the long ones (a few
    # minutes of the program's whole under the sanitizers): twice the shards,
    # started before the short ones, so that none is left to end the run
    # alone. The other drawing programs take seconds as one process, and each
    # process of theirs starts Mesa, compiles its shaders and has the leak
    # checker start its symbolizer at exit: one shard each (eight took 20 s
    # more processor time over the eight programs, alone).
    set(gl_shards 1)
    if(A_MEASURES_FRAMES)
      math(EXPR gl_shards "${VW_TEST_SHARDS} * 2")
    endif()
    vw_register_gtests(${name}_gltests LABELS gl PRELOAD "${preload}" SHARDS ${gl_shards} COST 500)
  endif()
endfunction()

# vw_subdirs(dir...): add the listed folders that exist, so a subsystem joins the
# build as soon as its folder has a CMakeLists.txt.
function(vw_subdirs)
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
