# The media viewer: a sphere frame at 1080x1920, decoding and fitting a 4000x3000 JPEG into the
# viewer, and the image element's load from the download cache.
velandra_bench(viewer_bench SOURCES viewer_bench.cpp DEPS velandra_app platform_host_headless platform_render)
