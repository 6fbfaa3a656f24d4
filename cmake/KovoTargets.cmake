# kovo_unity(<target> <batch size>)
#
# Compiles the target's sources a few to a unit (KOVO_UNITY). The sources listed in
# cmake/unity_apart.txt define helpers or macros under names another source of the same target
# uses too; they stay units of their own (sources added to the target later included).
function(kovo_unity target batch)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_apart.txt apart REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/unity_apart.txt)
  foreach(relative IN LISTS apart)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${relative} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# kovo_test_suites(<target> WORKING_DIRECTORY <dir> SOURCES <test sources...>
#                   [PROPERTIES <name> <value>...])
#
# One CTest test per suite of a GoogleTest binary, "<target>.<Suite>", running the suite's cases in
# one process: a checked binary's start-up and its leak check at exit cost a few tenths of a second,
# paid once a suite instead of once a case. The suites are listed when CTest starts, whenever the
# binary is newer than its list. A suite's cases run in the order they are written, as a run of the
# binary does; a suite has the time of its cases together (TIMEOUT 900).
# The suites of a source whose cases fork and go on running in the child (a kill at a file step, a
# death test) run one process a case, "<Suite>.<Case>": a child forked where an earlier case left a
# thread holding a lock (the allocator's) would wait for it for ever.
function(kovo_test_suites target)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "PROPERTIES;SOURCES" ${ARGN})
  set(suite_properties "TIMEOUT 900")
  set(case_properties "")
  list(LENGTH ARG_PROPERTIES count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE 0 ${last} 2)
      math(EXPR next "${index} + 1")
      list(GET ARG_PROPERTIES ${index} name)
      list(GET ARG_PROPERTIES ${next} value)
      string(APPEND case_properties " ${name} [==[${value}]==]")
      # A case's own time limit does not bound its suite.
      if(NOT name STREQUAL "TIMEOUT")
        string(APPEND suite_properties " ${name} [==[${value}]==]")
      endif()
    endforeach()
  endif()
  set(apart "")
  foreach(source IN LISTS ARG_SOURCES)
    file(READ ${source} text)
    if(text MATCHES "fork\\(\\)|_DEATH\\(|_EXIT\\(|RunKilledAtStep\\(|ExpectKilledWritesLeaveOldOrNew\\(")
      string(REGEX MATCHALL "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\r\n]*[A-Za-z0-9_]+" found "${text}")
      foreach(match IN LISTS found)
        string(REGEX REPLACE "^[A-Z_]+\\([ \t\r\n]*" "" suite "${match}")
        list(APPEND apart ${suite})
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES apart)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "\
set(kovo_suites_exe [==[$<TARGET_FILE:${target}>]==])
set(kovo_suites_list [==[${base}_list.cmake]==])
if(EXISTS \"\${kovo_suites_exe}\")
  if(NOT EXISTS \"\${kovo_suites_list}\" OR \"\${kovo_suites_exe}\" IS_NEWER_THAN \"\${kovo_suites_list}\")
    set(kovo_suites_name [==[${target}]==])
    set(kovo_suites_dir [==[${ARG_WORKING_DIRECTORY}]==])
    set(kovo_suites_properties [===[${suite_properties}]===])
    set(kovo_cases_properties [===[${case_properties}]===])
    set(kovo_suites_apart [==[${apart}]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/kovo_test_suites_list.cmake]==])
  endif()
  include(\"\${kovo_suites_list}\")
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# kovo_library(<target> DEPS <libs...> [PRIVATE_DEPS <libs...>] [TEST_DEPS <libs...>]
#              [TEST_PROPERTIES <name value...>] [THREAD_TESTS <test files...>])
#
# Makes a static library of the *.cpp files in the calling folder and, when a tests/ folder
# stands beside them, one GoogleTest executable of tests/*.cpp whose suites CTest runs one by one.
# Sources are globbed so that a new file needs no edit here; CONFIGURE_DEPENDS re-globs on build.
# In the thread-checked build (KOVO_TSAN) the executable of a library that names its THREAD_TESTS
# (files of tests/) has only those and the folder's helpers (its files without a test): the test
# command runs just its thread tests there.
function(kovo_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;TEST_PROPERTIES;THREAD_TESTS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(KOVO_UNITY)
    # A library's sources share most of their headers: compiled a few to a unit, they parse them once.
    kovo_unity(${target} 8)
  endif()

  if(KOVO_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    set(test_unity ${KOVO_UNITY})
    if(KOVO_TSAN AND ARG_THREAD_TESTS)
      # A few files each, compiled apart: batched otherwise than in the whole executable, their
      # helpers' names would meet.
      set(test_unity OFF)
      set(kept "")
      foreach(source IN LISTS test_sources)
        get_filename_component(name ${source} NAME)
        file(READ ${source} text)
        if(name IN_LIST ARG_THREAD_TESTS OR NOT text MATCHES "(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
          list(APPEND kept ${source})
        endif()
      endforeach()
      set(test_sources ${kept})
    endif()
    if(test_sources)
      add_executable(${target}_tests ${test_sources})
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      kovo_test_paths(${target}_tests KOVO_TEST_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      if(test_unity)
        kovo_unity(${target}_tests 6)
      endif()
      if(KOVO_SANITIZE)
        # The tests' own code does little work of its own: unoptimised, the checked build compiles
        # it in less time, while the libraries under test keep their optimisation.
        target_compile_options(${target}_tests PRIVATE -O0)
      endif()
      # Tests never reach the machine's sound card: SDL's silent audio driver unless a test picks one.
      kovo_test_suites(${target}_tests WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} SOURCES ${test_sources}
                       PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy" ${ARG_TEST_PROPERTIES})
    endif()
  endif()
endfunction()

# kovo_benchmark(<name> <sources...> DEPS <libs...>)
function(kovo_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# kovo_fuzz_target(<name> <source> DEPS <libs...> [WRITER <sources...>] [SEEDS <dirs...>] [DICT <file>]
#                  [OPTIONS <flags...>])
#
# A fuzz target of one reader of outside data: <source> defines LLVMFuzzerTestOneInput. With
# KOVO_FUZZ (clang) it is a libFuzzer binary over the instrumented libraries; otherwise a small
# driver runs it once over every seed input, and CTest runs that. WRITER is a program that writes
# seed inputs into the folder named by its argument, with the same writers the tests use (see
# cmake/fuzz_seeds.h; KOVO_SOURCE_DIR names the calling folder of the sources); SEEDS
# are folders of seed files in the source tree. OPTIONS are libFuzzer flags of this target (its
# -max_len, a -timeout or -rss_limit_mb). DICT is a libFuzzer dictionary of the format's tokens
# beside the sources, for a format whose tokens mutation rarely makes. Every target is listed in
# fuzz-targets.txt in the build folder, which the fuzz step of the test command reads.
function(kovo_fuzz_target name source)
  cmake_parse_arguments(ARG "" "DICT" "WRITER;DEPS;SEEDS;OPTIONS" ${ARGN})
  if(ARG_DICT)
    list(APPEND ARG_OPTIONS -dict=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICT})
  endif()
  set(seedDirs)
  foreach(dir IN LISTS ARG_SEEDS)
    list(APPEND seedDirs ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  set(writtenSeeds ${CMAKE_CURRENT_BINARY_DIR}/${name}_seeds)

  if(KOVO_FUZZ)
    add_executable(${name} ${source})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${source} ${PROJECT_SOURCE_DIR}/cmake/fuzz_driver_main.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})

  # The seed writer is a program built from the WRITER sources, or a script (a lone *.sh) that
  # makes its seeds with outside tools; either takes the folder to write into.
  set(writer "-")
  set(writerScript OFF)
  if(ARG_WRITER MATCHES "\\.sh$")
    set(writerScript ON)
    set(writer ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_WRITER})
  elseif(ARG_WRITER)
    add_executable(${name}_seed_writer ${ARG_WRITER})
    target_link_libraries(${name}_seed_writer PRIVATE ${ARG_DEPS})
    kovo_test_paths(${name}_seed_writer KOVO_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(writer ${CMAKE_CURRENT_BINARY_DIR}/${name}_seed_writer)
  endif()

  if(NOT TARGET kovo_fuzz_targets)
    add_custom_target(kovo_fuzz_targets)
  endif()
  add_dependencies(kovo_fuzz_targets ${name})
  if(ARG_WRITER AND NOT writerScript)
    add_dependencies(kovo_fuzz_targets ${name}_seed_writer)
  endif()

  if(NOT KOVO_FUZZ AND KOVO_BUILD_TESTS)
    set(inputs ${seedDirs})
    if(ARG_WRITER)
      add_test(NAME ${name}_write_seeds COMMAND ${writer} ${writtenSeeds})
      set_tests_properties(${name}_write_seeds PROPERTIES FIXTURES_SETUP ${name}_seeds)
      list(APPEND inputs ${writtenSeeds})
    endif()
    add_test(NAME ${name}_seeds COMMAND ${name} ${inputs})
    if(ARG_WRITER)
      set_tests_properties(${name}_seeds PROPERTIES FIXTURES_REQUIRED ${name}_seeds)
    endif()
  endif()

  # One tab-separated line: name, binary, seed writer, seed folders, libFuzzer flags.
  string(REPLACE ";" ":" seedField "${seedDirs}")
  string(REPLACE ";" " " optionField "${ARG_OPTIONS}")
  if(seedField STREQUAL "")
    set(seedField "-")
  endif()
  set_property(GLOBAL APPEND PROPERTY KOVO_FUZZ_MANIFEST
               "${name}\t${CMAKE_CURRENT_BINARY_DIR}/${name}\t${writer}\t${seedField}\t${optionField}\n")
endfunction()

# Writes fuzz-targets.txt, the list of every kovo_fuzz_target, into the build folder.
function(kovo_write_fuzz_manifest)
  get_property(lines GLOBAL PROPERTY KOVO_FUZZ_MANIFEST)
  string(REPLACE ";" "" content "${lines}")
  file(WRITE ${PROJECT_BINARY_DIR}/fuzz-targets.txt "${content}")
endfunction()

# kovo_test_paths(<target> <MACRO> <absolute path> [<MACRO> <absolute path> ...])
#
# Defines each MACRO in the target's sources as that path, found at run time from the folder of the
# target's own binary (see cmake/test_paths.h), so the compile line holds no absolute path.
function(kovo_test_paths target)
  set(pairs ${ARGN})
  get_target_property(binaryFolder ${target} BINARY_DIR)
  target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/cmake/test_paths.h)
  while(pairs)
    list(POP_FRONT pairs macro path)
    file(RELATIVE_PATH relative ${binaryFolder} ${path})
    target_compile_definitions(${target} PRIVATE "${macro}=kovo_test::Path(\"${relative}\")")
  endwhile()
endfunction()
