# The media viewer's display boxes and sphere view, the bandwidth tester and the cached image
# element.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/displayContentElemets/Image.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/displayContentElemets/LightImage.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/PictureLoader.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/DefaultImage.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/FlatImage.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/PanoramaImage.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/SphereImage.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/BinaryFile.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/BitmapSphere.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/nativeClasses/player/BandwidthTester.cpp)
