# The shell: start-up to "HOME_IS_READY" with animations skipped, and one frame of the home
# screen at 1080x1920 device pixels.
velandra_bench(shell_bench SOURCES shell_bench.cpp DEPS velandra_app platform_host_headless platform_render)
