# The app's own screens: opening each page of the page table from home until it has settled,
# each frame stepped and drawn at 1080x1920, and the running stopwatch's frame.
velandra_bench(screens_bench SOURCES screens_bench.cpp DEPS velandra_app platform_host_headless platform_render)
