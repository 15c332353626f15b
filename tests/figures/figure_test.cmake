# figure_test(TARGET PREFIX SOURCE...): a test program that runs the built
# kolmo with the real test fonts, built with the end-to-end harness and the
# figure tests' support (TFM metrics, the DVI walk, the comparison within a
# pixel). Its tests are named PREFIX.<test>, need the fonts fixture and work
# in the calling directory's build directory.
function(figure_test target prefix)
  set(e2e_dir ${PROJECT_SOURCE_DIR}/tests/e2e)
  set(figures_dir ${PROJECT_SOURCE_DIR}/tests/figures)
  add_executable(${target} ${e2e_dir}/harness.cpp ${e2e_dir}/fixtures.cpp ${figures_dir}/figure_support.cpp
                 ${ARGN})
  target_include_directories(${target} PRIVATE ${e2e_dir} ${figures_dir})
  target_link_libraries(${target} PRIVATE kolmo_warnings kolmo_testkit kolmo_testsupport GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    KOLMO_BINARY="$<TARGET_FILE:kolmo>"
    KOLMO_REFERENCE="${PROJECT_BINARY_DIR}/bin/kolmo-reference"
    KOLMO_EXPECTED_VERSION="${KOLMO_VERSION_STRING}"
    KOLMO_PROLOGUE_DIR="${PROJECT_SOURCE_DIR}/prologue"
    KOLMO_FONT_DIR="${CMAKE_BINARY_DIR}/fonts"
    KOLMO_CORPUS_DIR="${PROJECT_SOURCE_DIR}/tests/corpus"
    E2E_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/work")
  add_dependencies(${target} kolmo)
  gtest_discover_tests(${target} TEST_PREFIX ${prefix}. PROPERTIES FIXTURES_REQUIRED fonts LABELS e2e
                       DISCOVERY_TIMEOUT 30)
endfunction()
