# Fails when a test or the test script draws on an X display it does not own:
# one that xvfb-run picks from a range every run on the machine shares, or an
# Xvfb started by hand. Every X server of the tests is an XvfbServer
# (support/process_runner.h), which finds a display of its own and ends with
# its test.   -DSOURCE_DIR=the checkout
file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${SOURCE_DIR}/tests/*.cpp" "${SOURCE_DIR}/tests/*.h" "${SOURCE_DIR}/tests/*.py"
  "${SOURCE_DIR}/tests/*.sh" "${SOURCE_DIR}/tests/*.cmake" "${SOURCE_DIR}/tests/*CMakeLists.txt")
list(APPEND sources "${SOURCE_DIR}/scripts/test.sh")
list(REMOVE_ITEM sources "${SOURCE_DIR}/tests/support/process_runner.cpp" "${SOURCE_DIR}/tests/own_displays.cmake")
set(found "")
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  # A ";" would split the lines found into list items.
  string(REPLACE ";" "," text "${text}")
  # xvfb-run, or Xvfb given a display or an option: in an argument vector or a command line.
  string(REGEX MATCHALL "[^\n]*(xvfb-run|\"Xvfb\", *\"[:-]|(^|[\n ,&|(])Xvfb +[:-])[^\n]*" lines "${text}")
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "X servers not started through XvfbServer:${found}")
endif()
