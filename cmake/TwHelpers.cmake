# tw_add_test(NAME <target> SOURCES ... LIBS ... LABELS ... [THREADS])
# One GoogleTest executable; each of its tests becomes a ctest test with the labels given.
# THREADS adds the label 'threads', so the ThreadSanitizer pass runs it too.
function(tw_add_test)
  cmake_parse_arguments(T "THREADS" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  set(labels ${T_LABELS})
  if(T_THREADS)
    list(APPEND labels threads)
    set_property(GLOBAL APPEND PROPERTY TW_THREAD_TESTS ${T_NAME})
  elseif(TW_TSAN_ONLY)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/sanitizer_suppressions.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock
                        Threads::Threads)
  # The fuzz build makes the fuzz targets only: the tests are there to be named, not built.
  if(TW_FUZZ)
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # Labels are set once the tests are known: a list of labels given to gtest_discover_tests loses
  # all but its first element on the way.
  set(inc "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake")
  file(WRITE "${inc}" "if(${T_NAME}_TESTS)\n"
                      "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
                      "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${inc}")
endfunction()

# tw_program(<target> [STARTUP <file>]): link options for the programs a user starts, which keep
# less resident. The C++ runtime is linked in, so that only what the program uses of it is mapped,
# not the whole shared library with its symbol tables; relative relocations are packed, so that
# the loader reads a few kilobytes of them instead of some hundred. STARTUP names a file listing
# the functions that run from exec to the first frame (symbol names, one a line; made by
# tools/startup-functions.sh): they are laid out together at the start of the code, so that the
# start maps those pages and not pieces of nearly every page of the program. A name the program no
# longer has is passed over. Not under the sanitizers, which bring their own runtime.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" TW_HAVE_PACKED_RELOCS)
function(tw_program target)
  cmake_parse_arguments(ARG "" "STARTUP" "" ${ARGN})
  if(TW_SANITIZE OR TW_FUZZ)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++)
  if(TW_HAVE_PACKED_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
  if(ARG_STARTUP)
    # Each function is a section of its own (-ffunction-sections, set for these builds at the
    # top); the script adds one output section before the linker's own .text.
    set(list ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_STARTUP})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    file(STRINGS ${list} names REGEX "^[^#]")
    set(script "SECTIONS\n{\n  .text.startup_first :\n  {\n")
    foreach(name ${names})
      string(APPEND script "    *(.text.${name})\n")
    endforeach()
    string(APPEND script "  }\n}\nINSERT BEFORE .text;\n")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-startup.ld)
    file(CONFIGURE OUTPUT ${out} CONTENT "${script}" @ONLY)
    target_link_options(${target} PRIVATE -Wl,-T,${out})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${out})
  endif()
endfunction()

# Subfolders that exist, added in the order given.
# Watching the folders makes a new subfolder reconfigure the build.
function(tw_add_subdirs)
  foreach(dir ${ARGN})
    get_filename_component(parent ${CMAKE_CURRENT_SOURCE_DIR}/${dir} DIRECTORY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${parent})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# tw_add_fuzz(NAME <target> SOURCES ... LIBS ... CORPUS <folder> [MAX_LEN <bytes>] [DEFINES ...]
#             [LABELS ...])
# A fuzz target: its sources define LLVMFuzzerTestOneInput (DEFINES: compile definitions). MAX_LEN
# is the largest input the fuzzer makes (4096 unless given): readers whose work grows with their
# input's size are given room for the sizes they really meet. With TW_FUZZ (clang) it is built as a
# libFuzzer program; in every other build, as <target>_replay, a program that feeds each file of
# the committed seed corpus through the same function, run as a test (labelled 'unit' unless
# LABELS says otherwise), so that the corpus runs with the ordinary compiler too.
function(tw_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS;MAX_LEN" "SOURCES;LIBS;DEFINES;LABELS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  if(TW_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/sanitizer_suppressions.cpp)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_compile_definitions(${F_NAME} PRIVATE ${F_DEFINES})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY TW_FUZZ_TARGETS ${F_NAME})
    set_property(GLOBAL APPEND PROPERTY TW_FUZZ_LIST
                 "${F_NAME} $<TARGET_FILE:${F_NAME}> ${corpus} ${F_MAX_LEN}")
    return()
  endif()
  if(TW_TSAN_ONLY)
    return()
  endif()
  set(labels ${F_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  add_executable(${F_NAME}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp
                 ${PROJECT_SOURCE_DIR}/cmake/sanitizer_suppressions.cpp)
  target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS})
  target_compile_definitions(${F_NAME}_replay PRIVATE ${F_DEFINES})
  add_test(NAME ${F_NAME}.corpus COMMAND ${F_NAME}_replay ${corpus})
  set_tests_properties(${F_NAME}.corpus PROPERTIES LABELS "${labels}")
endfunction()
