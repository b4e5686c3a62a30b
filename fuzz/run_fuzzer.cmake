# Runs one fuzzer for a bounded time over a fresh copy of its corpus.
# -DFUZZER=exe -DCORPUS=dir -DWORK=dir -DOPTIONS=a|b|c
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
file(GLOB seeds "${CORPUS}/*")
if(seeds)
  file(COPY ${seeds} DESTINATION "${WORK}/corpus")
endif()
string(REPLACE "|" ";" options "${OPTIONS}")
execute_process(
  COMMAND "${FUZZER}" ${options} "-artifact_prefix=${WORK}/" "${WORK}/corpus"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${status}); the input that failed is in ${WORK}")
endif()
