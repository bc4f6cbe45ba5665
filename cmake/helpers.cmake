# station_library(NAME [DEPS dep...]): a library of every .cpp in the calling folder
# (an interface library while the folder holds headers only). Headers are
# included by their path from the top of the tree: #include "pc/video/video.hpp".
function(station_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# station_program(NAME [DEPS dep...]): a program from main.cpp in the calling folder.
function(station_program name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
    return()
  endif()
  add_executable(${name} "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -Wl,--gc-sections)
  if(KESTRA_STATIC_CXX_RUNTIME)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# station_tests(NAME [TIMEOUT seconds] [DEPS dep...]): one GoogleTest program of
# every *_test.cpp in the calling folder, each test registered with ctest (with a
# limit of 300 s each unless TIMEOUT says otherwise), labelled unit or e2e.
function(station_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE STATION_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             STATION_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The end-to-end tests, which run the programs themselves, carry the label e2e
  # (ctest -LE e2e leaves them out).
  set(labels unit)
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/e2e(/|$)")
    set(labels e2e)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${labels})
endfunction()
