# The app's own screens: web pages, fixed-address page, clipboard bridge, stopwatch, update
# notice, no-internet page, scrolling clips, footer banner.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/classFolder/ScreenClasses.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/classFolder/counter.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/classFolder/NoNet.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/classFolder/MovieClip4.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/classFolder/ShareClass.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/classFolder/SliderController.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/classFolder/Scroller.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/classFolder/Downloader.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/classnew/ClipboardDetector.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/scrollSample.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/footer.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/Skyvane/Pages/WebViewPage.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/iVOTRA/ui/pages/InlineURL.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/iVOTRA/ui/pages/Enter.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/iVOTRA/ui/pages/instama.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/iVOTRA/ui/pages/Tabdilarz.cpp)
