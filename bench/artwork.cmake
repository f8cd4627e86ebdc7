# Load time of the demonstration artwork file, and building its document.
velandra_bench(artwork_bench SOURCES artwork_bench.cpp DEPS platform_artwork velandra_app platform_host_headless platform_render)
