# Right-to-left text: the shaper and the string utilities.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/Unicode.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/UnicodeLaCorrector.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/com/dravixapp/StringFunctions.cpp)
