# Compiles the probes of every layer (see CMakeLists.txt) and fails when any answer is wrong.
# -DCOMPILER, -DDIR (holds <target>.includes), -DSOURCE (the project), -DCASES (target:own-header,...).
string(REPLACE "," ";" cases "${CASES}")
set(failures 0)

# Compiles an empty unit that includes header, with the include folders of target; sets ok (TRUE
# when it compiled) and log. No file is written, so several runs at once cannot meet; the
# working directory is the build folder, where -include looks first and finds nothing.
function(probe target header)
  file(STRINGS ${DIR}/${target}.includes dirs ENCODING UTF-8)
  set(flags "")
  foreach(d IN LISTS dirs)
    if(d)
      list(APPEND flags "-I${d}")
    endif()
  endforeach()
  # The compiler speaks English whatever the user's locale, so that its "not found" is recognised.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANG=C LANGUAGE=C ${COMPILER} -std=c++20 -fPIC -fsyntax-only ${flags} -x c++ -include ${header} /dev/null
    WORKING_DIRECTORY ${DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    set(ok TRUE PARENT_SCOPE)
  else()
    set(ok FALSE PARENT_SCOPE)
  endif()
  set(log "${out}${err}" PARENT_SCOPE)
endfunction()

# A probe that must fail because header is not found from target.
function(expect_hidden target header)
  # A probe of a header that does not exist would pass for the wrong reason.
  if(NOT header MATCHES "^Q" AND NOT EXISTS ${SOURCE}/${header} AND NOT EXISTS ${SOURCE}/src/${header})
    message(FATAL_ERROR "the probe header ${SOURCE}/${header} does not exist")
  endif()
  probe(${target} ${header})
  if(ok)
    message(SEND_ERROR "${target}: \"${header}\" is reachable, but must not be")
    math(EXPR failures "${failures} + 1")
  elseif(NOT log MATCHES "${header}: No such file or directory")
    message(SEND_ERROR "${target}: \"${header}\" is reachable (it failed for another reason than not being found):\n${log}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${target}: \"${header}\" not found, as it must be")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

foreach(c IN LISTS cases)
  string(REPLACE ":" ";" c "${c}")
  list(GET c 0 target)
  list(GET c 1 own)
  probe(${target} ${own})
  if(NOT ok)
    message(SEND_ERROR "${target}: its own header \"${own}\" does not compile with its include folders:\n${log}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${target}: \"${own}\" compiles")
  endif()
  expect_hidden(${target} "hostsim/HostSim.h")
  expect_hidden(${target} "tests/common/ModalDriver.h")
endforeach()
# The core is Widgets-free: it cannot even reach the Widgets headers.
expect_hidden(hvcore "QWidget")
expect_hidden(hvcore "views/hv_ViewFactory.h")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layer check(s) failed")
endif()
