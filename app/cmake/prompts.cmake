# Page music, the about panel, the rate-this-app prompt, the language switcher, the camera
# capture wrapper and image and video picking.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/soundControll/ContentSoundManager.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/DeveloperPage.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/robot/RankingSystem.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/multiLanguage/Language.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/multiLanguage/SmartObject.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/multiLanguage/TextManager.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/nativeClasses/cameraUI/NexaroCameraUI.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/DeviceImage.cpp)
