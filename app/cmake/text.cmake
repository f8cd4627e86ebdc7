# Right-to-left text: the shaper, its facade and cache, text placement, bitmap strips and the
# string utilities.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/Unicode.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/UnicodeLaCorrector.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/UnicodeStatic.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/TextPutter.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/CaptueBitmap.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/com/dravixapp/StringFunctions.cpp)
