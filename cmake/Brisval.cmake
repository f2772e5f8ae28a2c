# Helpers shared by the subsystem folders.

# brs_add_subsystem(<folder> LINKS <libs...>)
# One static library brs_<folder> from the folder's own .cpp files (tests/ excluded), headers side by side.
function(brs_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "LINKS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
                                   ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(brs_${name} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(brs_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
  target_link_libraries(brs_${name} PUBLIC ${ARG_LINKS})
endfunction()

# brs_add_tests(<folder> LINKS <libs...>)
# One GoogleTest executable brs_<folder>_tests from tests/*.cpp, registered with CTest.
function(brs_add_tests name)
  if(NOT BRS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(brs_${name}_tests ${srcs})
  target_link_libraries(brs_${name}_tests PRIVATE brs_${name} ${ARG_LINKS} brs_testmain GTest::gtest GTest::gmock)
  target_compile_definitions(brs_${name}_tests PRIVATE BRS_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(brs_${name}_tests
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    DISCOVERY_TIMEOUT 60)
endfunction()

# brs_add_fuzzers(<folder> LINKS <libs...>)
# With BRS_FUZZ on, one libFuzzer executable brs_fuzz_<name> per <folder>/fuzz/<name>.cpp, run by hand, e.g.
#   build-fuzz/imaging/brs_fuzz_jpeg -max_total_time=60 corpus/
function(brs_add_fuzzers name)
  if(NOT BRS_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${srcs})
    get_filename_component(target ${src} NAME_WE)
    add_executable(brs_fuzz_${target} ${src})
    target_link_libraries(brs_fuzz_${target} PRIVATE brs_${name} ${ARG_LINKS})
    target_link_options(brs_fuzz_${target} PRIVATE -fsanitize=fuzzer)
  endforeach()
endfunction()
