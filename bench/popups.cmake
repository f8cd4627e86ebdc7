# Pop-ups: opening one over the home screen with its blurred backdrop at 1080x1920.
velandra_bench(popups_bench SOURCES popups_bench.cpp DEPS velandra_app platform_host_headless platform_render)
