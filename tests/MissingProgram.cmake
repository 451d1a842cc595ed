# Stands in for a test whose program is missing: fails with the reason.
#   cmake -DTARNZIP_MISSING=<reason> -P MissingProgram.cmake
message(FATAL_ERROR "${TARNZIP_MISSING}")
