# Touch controls and pop-ups (scroller, pop-up window and messages, side menu, swipes, fades),
# the media viewer, the sound engine and the video surface.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/ScrollDX.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/AnimData.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/MouseDrag.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/Hints.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/PopMenu1.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/PopMenu2.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/VideoManaerAsist.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopButtonData.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopMenuContent.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopMenuEvent.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopMenu.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopMenuContenDisplay.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopButton.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/sliderMenu/SliderManager.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/sliderMenu/SliderButtonSwitcher.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/DarkBox.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/darkBox/ImageFile.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/soundPlayer/SoundPlayer.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/videoShow/VideoClient.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/videoShow/VideoClass.cpp)
