# Sourced by test.sh and scripts/stress-tests.sh: the environment the tests run in.
# VW_ROOT names the checkout.
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
# Mesa and the X libraries keep a few allocations until exit; they are not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$VW_ROOT/tests/lsan.supp:print_suppressions=0}
# Mesa's software rasterizer draws on the calling thread: the tests already
# keep every processor busy, and a test's small frames spread over threads
# cost more in handing work out than they save (a journey takes a seventh
# less processor time, the same pixels).
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# The X server the drawing tests share (the end-to-end tests start their own).
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
# The throwaway PostgreSQL cluster of the storage tests commits without
# waiting for the disk (scripts/with-test-postgres.sh says why that is sound).
export VW_PG_DURABLE=${VW_PG_DURABLE:-0}
