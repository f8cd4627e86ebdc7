# Video: a 1280x720 clip decoded by GStreamer and drawn into a 1280x720 stage, frames per second
# on one core (goal: at least 120, so a 60 fps video leaves room for the app).
pkg_check_modules(BENCH_VIDEO_GST REQUIRED IMPORTED_TARGET gstreamer-1.0)
velandra_bench(video_bench SOURCES video_bench.cpp
  DEPS platform_media platform_host_headless platform_render PkgConfig::BENCH_VIDEO_GST)
