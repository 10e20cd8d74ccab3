# Tests are real Win32 programs; CTest runs them under Wine through the
# wine-run wrapper, which fixes the prefix inside the build tree. Both trees
# (i686 and x86-64) share one prefix, which has a 32-bit and a 64-bit side.
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix the tests run in")
configure_file(${CMAKE_SOURCE_DIR}/tools/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)

set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# add_wine_test(NAME source...): one test executable, run as one CTest test.
# Static linking keeps libgcc and libstdc++ DLLs out of the picture.
function(add_wine_test name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${PROJECT_WARNINGS})
  target_link_libraries(${name} PRIVATE test_support runtime gtest)
  target_link_options(${name} PRIVATE -static)
  add_test(NAME ${name} COMMAND ${WINE_RUN} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# add_fixture_dll(NAME source... [DEF file]): a small DLL used by tests,
# linked without any C runtime so that it depends on kernel32 at most.
function(add_fixture_dll name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures)
  target_compile_options(${name} PRIVATE ${PROJECT_WARNINGS} ${FREESTANDING_FLAGS} -Os)
  target_link_options(${name} PRIVATE -nostdlib -Wl,--kill-at -Wl,--entry=${DLL_ENTRY_SYMBOL} -s)
  target_link_libraries(${name} PRIVATE kernel32)
endfunction()
