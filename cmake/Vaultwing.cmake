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
endif()

if(VW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VW_FUZZ needs clang (libFuzzer)")
  endif()
  # Coverage for the library code the fuzzers reach; the fuzzer main is linked per target.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(VW_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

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

# vw_tests(name LIBS libs...)
# *_test.cpp -> <name>_tests (label unit); *_gltest.cpp -> <name>_gltests (label gl).
function(vw_tests name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB gl CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_gltest.cpp)
  if(unit)
    add_executable(${name}_tests ${unit})
    target_link_libraries(${name}_tests PRIVATE vw_testsupport ${A_LIBS})
    target_compile_definitions(${name}_tests PRIVATE VW_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${VW_TEST_DISCOVERY_TIMEOUT}
      PROPERTIES LABELS unit ENVIRONMENT "SDL_AUDIODRIVER=dummy")
  endif()
  if(gl)
    add_executable(${name}_gltests ${gl})
    target_link_libraries(${name}_gltests PRIVATE vw_testsupport ${A_LIBS})
    target_compile_definitions(${name}_gltests PRIVATE VW_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    # Loaded at start, Mesa's software driver and LLVM keep their thread-local
    # data in the static block. Loaded later, that data is allocated per
    # thread, and clang 14's leak checker sometimes takes the allocator's
    # header before such a block for one of an old C library, then reads a
    # range at a wild address and dies at exit (the tracer's signal 11).
    set(preload "")
    if(VW_SANITIZE AND VW_SWRAST_DRI)
      set(preload "LD_PRELOAD=set:${VW_SWRAST_DRI}")
    endif()
    gtest_discover_tests(${name}_gltests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${VW_TEST_DISCOVERY_TIMEOUT}
      PROPERTIES LABELS gl ENVIRONMENT "SDL_AUDIODRIVER=dummy" ENVIRONMENT_MODIFICATION "${preload}")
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
