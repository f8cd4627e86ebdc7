# The touch scroller: one frame of a long page of Persian rows and pictures during a fling,
# stepped and drawn at 1080x1920 device pixels.
velandra_bench(scroll_bench SOURCES scroll_bench.cpp DEPS velandra_app platform_host_headless platform_render)
