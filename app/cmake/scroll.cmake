# Touch controls: the busy indicator and pinch zoom.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/brimlow/ui/elements/PreLoader.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/myMultiTouch/zoomer2.cpp)
