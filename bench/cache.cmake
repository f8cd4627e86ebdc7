# Picture jobs (decode a JPEG and fit it into a frame) on the worker pool and on the main thread.
velandra_bench(cache_bench SOURCES cache_bench.cpp DEPS velandra_app)
