# sorvane_library(<name> [DEPS <targets>...])
# One static library per subsystem folder, from every source in that folder.
function(sorvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(sorvane_${name} STATIC ${sources})
  target_include_directories(sorvane_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(sorvane_${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(sorvane_${name} PUBLIC
    SORVANE_BUNDLE_IDENTIFIER="${SORVANE_BUNDLE_IDENTIFIER}"
    SORVANE_HELPER_LABEL="${SORVANE_HELPER_LABEL}"
    SORVANE_VERSION="${PROJECT_VERSION}"
    SORVANE_WEBSITE="${SORVANE_WEBSITE}")
endfunction()

# sorvane_test(<subsystem> [DEPS <targets>...] [SERIAL <gtest filter> <lock>]
#              [ELSEWHERE <gtest filter>])
# One GoogleTest executable per subsystem, run in an isolated home. The tests
# the SERIAL filter selects hold the ctest resource <lock>, so no two of them run
# at once (tests whose effects reach past their own folder, such as FUSE
# connections of a machine-wide account). The ELSEWHERE tests run only in a
# CTest entry of their own, under what they need (an X server, a screen
# reader's session): discovered here they could only skip.
function(sorvane_test name)
  cmake_parse_arguments(ARG "" "ELSEWHERE" "DEPS;SERIAL" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE sorvane_test_support ${ARG_DEPS})
  target_compile_definitions(test_${name} PRIVATE
    SORVANE_TEST_BUNDLE_DIR="${SORVANE_BUNDLE_DIR}"
    SORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(elsewhere "")
  if(ARG_ELSEWHERE)
    set(elsewhere ":${ARG_ELSEWHERE}")
  endif()
  if(ARG_SERIAL)
    list(GET ARG_SERIAL 0 serial_filter)
    list(GET ARG_SERIAL 1 serial_lock)
    gtest_discover_tests(test_${name}
      DISCOVERY_TIMEOUT 60 TEST_FILTER "-${serial_filter}${elsewhere}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
    set(serial_only "${serial_filter}")
    if(ARG_ELSEWHERE)
      set(serial_only "${serial_filter}-${ARG_ELSEWHERE}")
    endif()
    gtest_discover_tests(test_${name}
      DISCOVERY_TIMEOUT 60 TEST_FILTER "${serial_only}" NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 RESOURCE_LOCK ${serial_lock})
  elseif(ARG_ELSEWHERE)
    gtest_discover_tests(test_${name}
      DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_ELSEWHERE}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  else()
    gtest_discover_tests(test_${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endif()
endfunction()

# sorvane_unprivileged_test(<name> <gtest filter>)
# Runs the filtered tests of test_<name> once more as an unprivileged user (they
# skip themselves under root), so a run as root still exercises them.
function(sorvane_unprivileged_test name filter)
  add_test(NAME ${name}.unprivileged
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-unprivileged.sh $<TARGET_FILE:test_${name}> --gtest_filter=${filter})
  set_tests_properties(${name}.unprivileged PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 SKIP_RETURN_CODE 77)
endfunction()

# sorvane_isolated_test(<name> <command> [arguments...])
# A test that is not a GoogleTest program (those isolate themselves): it runs
# with HOME, XDG_* and TMPDIR in a temporary folder of its own, removed after.
# The command is a path or a generator expression, never a bare target name.
function(sorvane_isolated_test name)
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/isolated-run.sh ${ARGN})
endfunction()
