# The banner's animated GIF playing: time per frame and memory held.
velandra_bench(media_bench SOURCES media_bench.cpp DEPS platform_media platform_host_headless platform_render platform_net)
