# Re-placing a web view over its host element, once a frame: the host's stage bounds turned into
# device pixels and handed to the view (the headless double, and WebKitGTK when a display is up).
velandra_bench(webview_bench SOURCES webview_bench.cpp DEPS platform_media platform_display)
if(TARGET platform_host_gtk)
  target_link_libraries(webview_bench PRIVATE platform_host_gtk)
  target_compile_definitions(webview_bench PRIVATE VELANDRA_BENCH_GTK=1)
endif()
