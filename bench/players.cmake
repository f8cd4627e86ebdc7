# The in-app video player: one frame showing a 1280x720 stream at 1080x1920 device pixels.
velandra_bench(players_bench SOURCES players_bench.cpp DEPS velandra_app platform_host_headless platform_render)
