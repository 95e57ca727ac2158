# hv_folder_library(NAME [SHARED|STATIC] LIBS ...): one target per source folder, made of every
# .cpp/.h/.qrc in that folder (and its sub-folders when RECURSE is given), so that several people
# can add files to a folder without touching its CMakeLists.txt.
function(hv_folder_library name)
  cmake_parse_arguments(A "SHARED;STATIC;RECURSE" "" "LIBS;PUBLIC_LIBS" ${ARGN})
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  # A folder whose code is still only headers gets an empty unit so the target can link.
  list(FILTER srcs INCLUDE REGEX ".*")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    list(APPEND srcs ${stub})
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  hv_expose_headers(${name} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
endfunction()

# hv_expose_headers(TARGET FOLDER): how the target's headers are found.
# A folder of src/ is seen through an include root of its own in the build tree that holds only
# that folder (src/views is reached as "views/..." through <build>/include/hvviews/views), so a
# target sees its own headers and those of the targets it links, and nothing else: an include of
# hostsim/, tests/ or of a folder it does not depend on fails to build. Other folders (the test
# support) see the project root and src/ as before.
function(hv_expose_headers name folder)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${folder})
  if(rel MATCHES "^\\.\\.")
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    return()
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${rel})
    file(CREATE_LINK ${folder} ${root}/${rel} SYMBOLIC)
  endif()
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${root})
  else()
    target_include_directories(${name} PUBLIC ${root})
  endif()
endfunction()

# Every test runs through this launcher: its own HOME, XDG folders and temporary folder.
set(HV_TEST_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/hv_sealed_run.sh CACHE INTERNAL "")

# hv_seal_test(NAME [ENV var=value ...]): the environment every test has. The sanitizer options
# are appended to the caller's, so that options a run needs (a preloaded clock library asks
# verify_asan_link_order=0) survive; the later of two equal options wins.
function(hv_seal_test name)
  cmake_parse_arguments(A "" "" "ENV" ${ARGN})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HV_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;HV_SOURCE_DIR=${PROJECT_SOURCE_DIR};HV_TEST_CACHE=${CMAKE_BINARY_DIR}/test-cache;${A_ENV}"
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=string_append::print_stacktrace=1")
  if(HV_TEST_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${HV_TEST_LABELS}")
  endif()
endfunction()

# hv_add_qtest(NAME SOURCES ... LIBS ...): a QtTest program run by CTest offscreen.
function(hv_add_qtest name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets hvtestsupport ${A_LIBS})
  add_test(NAME ${name} COMMAND ${HV_TEST_LAUNCHER} $<TARGET_FILE:${name}>)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  hv_seal_test(${name})
endfunction()
