# Warnings are errors in our own targets only, and only where we ask for it: the test command's
# and CI's presets turn TORVI_WERROR on; a packager's or user's build with another compiler or
# optimisation level must not fail on a new warning. Third-party headers come in as system headers.
option(TORVI_WERROR "Treat compiler warnings in our own code as errors" OFF)

function(torvi_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(TORVI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A static library of our own code: sources PRIVATE, the repository root as include base.
function(torvi_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  torvi_warnings(${name})
endfunction()

# One test executable per test file, registered with CTest.
function(torvi_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TORVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             TORVI_BINARY_DIR="${PROJECT_BINARY_DIR}")
  torvi_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 600)
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt, so areas can be added without
# touching their parent.
function(torvi_add_subfolders)
  file(GLOB _entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _entries)
  foreach(_entry ${_entries})
    if(IS_DIRECTORY ${_entry} AND EXISTS ${_entry}/CMakeLists.txt)
      add_subdirectory(${_entry})
    endif()
  endforeach()
endfunction()
