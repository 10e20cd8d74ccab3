# Tests are real Win32 programs; CTest runs them under Wine through the
# wine-run wrapper, which fixes the prefix inside the build tree. Both trees
# (i686 and x86-64) share one prefix, which has a 32-bit and a 64-bit side.
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix the tests run in")
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)

set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# add_wine_test(NAME [RUNTIME library] source...): one test executable, run
# as one CTest test, linked with the runtime library given (runtime, the
# tool's, unless told). Static linking keeps libgcc and libstdc++ DLLs out of
# the picture. Every GoogleTest program runs through `wine-run --gtest`: its
# exit code alone does not count, since a process can end early with 0 (Wine
# ends one that meets the end of its stack with no room left to report it in
# so), and only a run that reaches GoogleTest's closing line passes.
function(add_wine_test name)
  cmake_parse_arguments(PARSE_ARGV 1 WINE_TEST "" "RUNTIME" "")
  if(NOT WINE_TEST_RUNTIME)
    set(WINE_TEST_RUNTIME runtime)
  endif()
  add_executable(${name} ${WINE_TEST_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${PROJECT_WARNINGS})
  target_link_libraries(${name} PRIVATE test_support ${WINE_TEST_RUNTIME} gtest)
  target_link_options(${name} PRIVATE -static)
  add_test(NAME ${name} COMMAND ${WINE_RUN} --gtest $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# The entry point of a DLL without a C runtime:
#   extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD, void*)
# i686 decorates the stdcall name, x86-64 has one calling convention and none.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(FIXTURE_DLL_ENTRY DllEntry)
else()
  set(FIXTURE_DLL_ENTRY _DllEntry@12)
endif()

# add_fixture_dll(name [source...] [SOURCES source...] [LIBRARIES lib...]
#                 [NO_EXPORT_DIRECTORY] [GENERATED_EXPORTS count FUNCTION name])
# A small DLL used by tests, in the build tree's fixtures folder, linked
# without any C runtime so that it depends on kernel32 (and LIBRARIES) at most.
# Sources may be given with or without SOURCES; a .def file among them names
# the exports. NO_EXPORT_DIRECTORY links it as a DLL without -shared, which
# would always write an export directory, even an empty one.
# GENERATED_EXPORTS gives it the names export_1 .. export_<count>, all for
# the one function FUNCTION.
function(add_fixture_dll name)
  cmake_parse_arguments(PARSE_ARGV 1 FIXTURE "NO_EXPORT_DIRECTORY"
                        "GENERATED_EXPORTS;FUNCTION" "SOURCES;LIBRARIES")
  set(sources ${FIXTURE_UNPARSED_ARGUMENTS} ${FIXTURE_SOURCES})
  if(DEFINED FIXTURE_GENERATED_EXPORTS)
    if(NOT FIXTURE_FUNCTION)
      message(FATAL_ERROR "add_fixture_dll(${name}): GENERATED_EXPORTS needs FUNCTION")
    endif()
    set(def "EXPORTS\n")
    foreach(i RANGE 1 ${FIXTURE_GENERATED_EXPORTS})
      string(APPEND def "  export_${i}=${FIXTURE_FUNCTION}\n")
    endforeach()
    # Written only when it changes, so a new configure run relinks nothing.
    set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
    file(CONFIGURE OUTPUT ${def_file} CONTENT "${def}" @ONLY)
    list(APPEND sources ${def_file})
  endif()

  if(FIXTURE_NO_EXPORT_DIRECTORY)
    add_executable(${name} ${sources})
    set_target_properties(${name} PROPERTIES SUFFIX .dll)
    target_link_options(${name} PRIVATE -Wl,--dll)
  else()
    add_library(${name} SHARED ${sources})
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_link_options(${name} PRIVATE -Wl,--kill-at)
  endif()
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures)
  target_compile_options(${name} PRIVATE ${PROJECT_WARNINGS})
  target_link_options(${name} PRIVATE -nostdlib -Wl,--entry=${FIXTURE_DLL_ENTRY} -s)
  target_link_libraries(${name} PRIVATE freestanding ${FIXTURE_LIBRARIES} kernel32)
endfunction()
