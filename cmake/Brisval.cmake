# Helpers shared by the subsystem folders.

# brs_use_internals(<target> <name> <dir>)
# Lets the target include the headers private to library brs_<name>: those of <dir>/internal, included by
# their bare names. Each of them refuses to compile without BRS_INSIDE_<NAME>, which only the library, its
# tests and its fuzz targets get; other libraries see the public headers only.
function(brs_use_internals target name dir)
  string(TOUPPER ${name} upper)
  target_compile_definitions(${target} PRIVATE BRS_INSIDE_${upper})
  if(EXISTS ${dir}/internal)
    target_include_directories(${target} PRIVATE ${dir}/internal)
  endif()
endfunction()

# brs_path_definitions(<target> <NAME="value">...)
# Gives the target's sources these macros (paths of the source or build folder, programs built beside it)
# through a generated header included first, not on the command line: the compiler cache then shares the
# objects that do not use them between build folders.
function(brs_path_definitions target)
  set(lines "")
  foreach(def ${ARGN})
    string(REGEX REPLACE "^([A-Za-z0-9_]+)=(.*)$" "#define \\1 \\2" line "${def}")
    string(APPEND lines "${line}\n")
  endforeach()
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.h)
  file(GENERATE OUTPUT ${header} CONTENT "${lines}")
  target_compile_options(${target} PRIVATE -include ${header})
endfunction()

# brs_add_subsystem(<name> [SOURCE_DIR <dir>] [FOLDERS <sub-folders...>] LINKS <libs...>)
# One static library brs_<name> from the .cpp files of the folder (the current one, or SOURCE_DIR below it;
# tests/ excluded), or of the given concept sub-folders of it. Headers are included from the source root as
# "folder/sub/Unit.h", so the root is the library's one public include directory; the folder itself is private.
# A header is private to the library when it stops the compiler without BRS_INSIDE_<NAME> (brs_use_internals):
# those in internal/, and those in the sub-folders that say so.
function(brs_add_subsystem name)
  cmake_parse_arguments(ARG "" "SOURCE_DIR" "LINKS;SOURCES;FOLDERS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_SOURCE_DIR)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE_DIR})
  endif()
  set(folders .)
  if(ARG_FOLDERS)
    set(folders ${ARG_FOLDERS})
  endif()
  set(srcs)
  set(headers)
  foreach(folder ${folders})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/${folder}/*.cpp ${dir}/${folder}/*.c)
    file(GLOB found_headers CONFIGURE_DEPENDS ${dir}/${folder}/*.h ${dir}/${folder}/internal/*.h)
    list(APPEND srcs ${found})
    list(APPEND headers ${found_headers})
  endforeach()
  add_library(brs_${name} STATIC ${srcs} ${headers} ${ARG_SOURCES})
  target_include_directories(brs_${name} PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${dir})
  brs_use_internals(brs_${name} ${name} ${dir})
  target_link_libraries(brs_${name} PUBLIC ${ARG_LINKS})
  # Each private header, included from outside the library, stops the compiler with its own message.
  if(BRS_BUILD_TESTS)
    foreach(header ${headers})
      file(STRINGS ${header} guard LIMIT_COUNT 12 REGEX "a header private to")
      if(NOT guard)
        continue()
      endif()
      get_filename_component(unit ${header} NAME_WE)
      add_test(NAME ${name}.PrivateHeader.${unit}
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -x c++ -include ${header} /dev/null)
      set_tests_properties(${name}.PrivateHeader.${unit} PROPERTIES
        PASS_REGULAR_EXPRESSION "a header private to" TIMEOUT ${BRS_TEST_TIMEOUT})
    endforeach()
  endif()
endfunction()

# brs_add_tests(<name> [SOURCE_DIR <dir>] LINKS <libs...> [DEFINITIONS <defs...>] [DEPENDS <targets...>])
# One GoogleTest executable brs_<name>_tests from tests/*.cpp of the folder (or of SOURCE_DIR below it),
# registered with CTest.
function(brs_add_tests name)
  if(NOT BRS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SOURCE_DIR" "LINKS;DEFINITIONS;DEPENDS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_SOURCE_DIR)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp ${dir}/tests/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(brs_${name}_tests ${srcs})
  target_link_libraries(brs_${name}_tests PRIVATE brs_${name} ${ARG_LINKS} brs_testmain GTest::gtest GTest::gmock)
  brs_path_definitions(brs_${name}_tests BRS_TEST_DATA_DIR="${dir}/tests/data" ${ARG_DEFINITIONS})
  target_include_directories(brs_${name}_tests PRIVATE ${dir})
  brs_use_internals(brs_${name}_tests ${name} ${dir})
  if(ARG_DEPENDS)
    add_dependencies(brs_${name}_tests ${ARG_DEPENDS})
  endif()
  # Parameterised cases are named by their name generators, never by the bytes of their values, so
  # CTest names stay the same from build to build. Every test has a time limit.
  gtest_discover_tests(brs_${name}_tests
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${BRS_TEST_TIMEOUT}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60)
endfunction()

# brs_add_catalogues(<target> OUTPUT_DIR <dir> [DOMAIN <domain>] PO <files...>)
# Builds each <language>.po with msgfmt (checking its format strings) into
# <dir>/<language>/LC_MESSAGES/<domain>.mo; the domain is "default" unless given.
function(brs_add_catalogues target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;DOMAIN" "PO" ${ARGN})
  if(NOT ARG_DOMAIN)
    set(ARG_DOMAIN default)
  endif()
  find_program(BRS_MSGFMT msgfmt REQUIRED)
  set(outputs)
  foreach(po ${ARG_PO})
    get_filename_component(language ${po} NAME_WE)
    set(folder ${ARG_OUTPUT_DIR}/${language}/LC_MESSAGES)
    add_custom_command(OUTPUT ${folder}/${ARG_DOMAIN}.mo
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${BRS_MSGFMT} --check -o ${folder}/${ARG_DOMAIN}.mo ${po}
      DEPENDS ${po}
      COMMENT "Building the ${language} catalogue"
      VERBATIM)
    list(APPEND outputs ${folder}/${ARG_DOMAIN}.mo)
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# brs_add_fuzzer(<target> SOURCES <files...> LINKS <libs...> [INCLUDES <dirs...>])
# A libFuzzer target of the sources linked with the libraries and libFuzzer's main; INCLUDES are folders the
# sources include from (the tests' sample classes, for one). Made only with -DBRS_FUZZ=ON (clang): a caller
# that sets more on the target does so under if(TARGET <target>). Every configuration checks the target
# against scripts/fuzz-targets.txt, the one list of fuzz targets: it must be listed there, with the folder
# it is built in (brs_check_fuzz_targets, at the end, finds listed targets that nothing defines).
function(brs_add_fuzzer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;INCLUDES" ${ARGN})
  file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/fuzz-targets.txt lines REGEX "^${target}[ \t]")
  file(RELATIVE_PATH folder ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT lines)
    message(FATAL_ERROR "fuzz target ${target} is not listed in scripts/fuzz-targets.txt")
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${lines}")
  list(GET fields 1 listed)
  if(NOT listed STREQUAL folder)
    message(FATAL_ERROR "fuzz target ${target} is built in ${folder}, scripts/fuzz-targets.txt says ${listed}")
  endif()
  set_property(GLOBAL APPEND PROPERTY BRS_FUZZ_TARGETS ${target})
  if(NOT BRS_FUZZ)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  if(ARG_INCLUDES)
    target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()

# Every target in scripts/fuzz-targets.txt is defined by some brs_add_fuzzer.
function(brs_check_fuzz_targets)
  file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/fuzz-targets.txt lines REGEX "^brs_")
  get_property(defined GLOBAL PROPERTY BRS_FUZZ_TARGETS)
  foreach(line ${lines})
    string(REGEX MATCH "^[^ \t]+" target "${line}")
    if(NOT target IN_LIST defined)
      message(FATAL_ERROR "scripts/fuzz-targets.txt lists ${target}, which no brs_add_fuzzer defines")
    endif()
  endforeach()
endfunction()
