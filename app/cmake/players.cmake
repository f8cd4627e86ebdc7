# The native media player and PDF views, the web-view video page, the PDF and web box, the
# in-app video player.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/nativeClasses/player/NexaroMediaPlayer.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/nativeClasses/pdfReader/NexaroPDFReader.cpp)
list(APPEND VELANDRA_APP_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/NativePDF.cpp)
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/videoShow/StageVideo.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/videoPlayer/myVideoPlayer.cpp)
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/VideoImage.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/WebOpener.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/ViewerPlayersSetUp.cpp)
