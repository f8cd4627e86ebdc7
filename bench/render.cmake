# The home-screen case of render_bench draws text fields.
target_link_libraries(render_bench PRIVATE platform_text)
