# A bounded libFuzzer session on a scratch copy of the corpus, so that the
# corpus in the repository is never modified. Anything found is left in
# SCRATCH/artifacts/ (copy it to fuzz/regressions/<target>/ once fixed).
# Run with -DFUZZER= -DCORPUS= -DREGRESSIONS= -DSCRATCH= -DSECONDS=.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/corpus ${SCRATCH}/artifacts)
file(GLOB seeds ${CORPUS}/* ${REGRESSIONS}/*)
list(FILTER seeds EXCLUDE REGEX "/\\.[^/]*$")
file(COPY ${seeds} DESTINATION ${SCRATCH}/corpus)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=8192 -timeout=10
          -print_final_stats=1 -artifact_prefix=${SCRATCH}/artifacts/
          ${SCRATCH}/corpus
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fuzzer found an input: see ${SCRATCH}/artifacts/")
endif()
