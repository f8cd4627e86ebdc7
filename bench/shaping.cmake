# Shaping throughput of the app's shaper next to FriBidi on the same Persian text.
if(NOT TARGET PkgConfig::FRIBIDI)
  pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
endif()
add_executable(shaping_bench ${CMAKE_CURRENT_LIST_DIR}/shaping_bench.cpp)
target_include_directories(shaping_bench PRIVATE ${VELANDRA_ROOT})
target_link_libraries(shaping_bench PRIVATE velandra_app benchmark::benchmark PkgConfig::FRIBIDI)
