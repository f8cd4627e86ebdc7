# Anchored stage items, input correction over the native text-input view, and the title and
# paragraph elements.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/stageManager/StageItem.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/FarsiInputCorrection.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/displayContentElemets/TitleText.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/displayContentElemets/TextParag.cpp)
