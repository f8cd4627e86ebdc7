# Shaping throughput of the app's shaper next to FriBidi on the same Persian text.
if(NOT TARGET PkgConfig::FRIBIDI)
  pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
endif()
velandra_bench(shaping_bench SOURCES shaping_bench.cpp DEPS velandra_app PkgConfig::FRIBIDI)
