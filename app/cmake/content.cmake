# Content model and navigation: page records, page table, settings, navigation events, history.
find_package(pugixml REQUIRED)
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/DataXml.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/LinkData.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/ImageData.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/PageData.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/TextFile.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/Config.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/Contents.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/com/dravixapp/sanction/SanctionControl.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/event/AppEvent.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/event/AppEventContent.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/mains/History.cpp)
list(APPEND VELANDRA_APP_EXTRA_DEPS pugixml::pugixml)
