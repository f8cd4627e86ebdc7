# The plain GTK windows scripts/idle-cpu measures the app's idle cost against.
if(TARGET platform_host_gtk)
  pkg_check_modules(BARE_WINDOW REQUIRED IMPORTED_TARGET gtk4 webkitgtk-6.0)
  add_executable(bare_window bare_window.cpp)
  target_link_libraries(bare_window PRIVATE PkgConfig::BARE_WINDOW)
endif()
