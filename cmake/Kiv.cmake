# Build helpers shared by every folder of the project.

# kiv_add_library(<target> [DEPS <targets or libraries>...])
# A static library of every .cpp/.h/.ui/.qrc file in the calling folder and its
# sub-folders. The folder and its sub-folders are public include directories,
# so headers are included by their bare name ("KivConfig.h").
function(kiv_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(src ${sources})
    get_filename_component(d ${src} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  target_include_directories(${target} PUBLIC ${dirs})
  set_target_properties(${target} PROPERTIES AUTOUIC_SEARCH_PATHS "${dirs}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY KIV_LIBRARIES ${target})
endfunction()

# kiv_add_resources(<target> <qrc files>...)
# Compiles Qt resource bundles into an object library that KivAll carries.
function(kiv_add_resources target)
  add_library(${target} OBJECT ${ARGN})
  target_link_libraries(${target} PRIVATE Qt5::Core)
  set_property(GLOBAL APPEND PROPERTY KIV_RESOURCE_OBJECTS ${target})
endfunction()

# kiv_keep_gl_driver(<target>): in the sanitizer build, a test or a program
# the tests start keeps Mesa's software driver loaded to its end
# (cmake/sanitizer/KeepGlDriver.cpp), so that its memory is not reported as
# leaked by a library that is gone.
function(kiv_keep_gl_driver target)
  if(KIV_SANITIZE AND KIV_GL_DRIVER)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer/KeepGlDriver.cpp)
    target_compile_definitions(${target} PRIVATE KIV_GL_DRIVER="${KIV_GL_DRIVER}")
  endif()
endfunction()

# kiv_add_test(<name> SOURCES <files>... [LIBS <targets>...] [WIDGETS] [BROWSER]
#              [WINDOW_MANAGER] [TIMEOUT <s>] [ENV <VAR=value>...])
# A Qt Test executable run by CTest. It links the libraries that LIBS names,
# else the folder's KIV_TEST_LIBS (a tests folder of a lower layer sets it to
# that layer's library, so that its tests build without the layers above),
# else every project library (KivAll). WIDGETS runs it on the offscreen platform;
# BROWSER marks a test that starts Chromium (it needs the X display that
# scripts/test provides through xvfb-run). WINDOW_MANAGER runs it on an X
# display of its own with a window manager (cmake/own-display --window-manager)
# for the tests that look at windows as a teacher sees them; their
# screenshots go to build/screenshots. Each test gets a HOME of its own
# under the build folder, so nothing touches the user's own files.
function(kiv_add_test name)
  cmake_parse_arguments(ARG "WIDGETS;BROWSER;SERIAL;WINDOW_MANAGER" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  elseif(KIV_TEST_LIBS)
    target_link_libraries(${name} PRIVATE ${KIV_TEST_LIBS} Qt5::Test)
  else()
    target_link_libraries(${name} PRIVATE KivAll Qt5::Test)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/tests/common/TestTimeouts.h>")
  kiv_keep_gl_driver(${name})
  target_compile_definitions(${name} PRIVATE
    KIV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KIV_APP_DIR="${KIV_APP_DIR}"
    KIV_DEMO_SERVER="${KIV_APP_DIR}/pavik-demo-server"
    KIV_DEMO_DATA="${PROJECT_SOURCE_DIR}/demo/data")
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  # KIV_MUXER_DIR: the encoder's muxer module is beside the program, not
  # beside the tests (media/encoder/TakeMuxer.h)
  set(env "HOME=${home}" "XDG_RUNTIME_DIR=${home}/run" "QT_LOGGING_RULES=qt.qpa.xcb=false"
    "KIV_MUXER_DIR=${KIV_APP_DIR}")
  if(ARG_WIDGETS)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ARG_BROWSER)
    list(APPEND env "QTWEBENGINE_DISABLE_SANDBOX=1" "QT_QPA_PLATFORM=xcb")
  endif()
  if(ARG_WINDOW_MANAGER)
    list(APPEND env "QTWEBENGINE_DISABLE_SANDBOX=1" "QT_QPA_PLATFORM=xcb")
    target_link_libraries(${name} PRIVATE xcb)
  endif()
  list(APPEND env ${ARG_ENV} ${KIV_TEST_ENV})
  # Tests that use the X display each get one of their own (cmake/own-display);
  # WINDOW_MANAGER tests get one with a window manager.
  set(on_x ON)
  if(ARG_WIDGETS AND NOT "${ARG_ENV}" MATCHES "QT_QPA_PLATFORM=xcb")
    set(on_x OFF)
  endif()
  if(ARG_WINDOW_MANAGER)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/cmake/own-display --window-manager $<TARGET_FILE:${name}>)
  elseif(on_x)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/cmake/own-display $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(KIV_SANITIZE)
    # Under the sanitizers every test runs two to three times slower.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  if(ARG_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL ON)
  endif()
  file(MAKE_DIRECTORY ${home}/run)
  file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# KivAll: every project library, linked as one group so that the libraries
# may use each other in both directions.
function(kiv_finish_all)
  get_property(libs GLOBAL PROPERTY KIV_LIBRARIES)
  add_library(KivAll INTERFACE)
  if(libs)
    target_link_libraries(KivAll INTERFACE "$<LINK_GROUP:RESCAN,${libs}>")
    foreach(lib ${libs})
      target_include_directories(KivAll INTERFACE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
  endif()
  # Resource bundles are object files, so that their registration is never
  # dropped by the linker.
  get_property(objs GLOBAL PROPERTY KIV_RESOURCE_OBJECTS)
  foreach(obj ${objs})
    target_sources(KivAll INTERFACE $<TARGET_OBJECTS:${obj}>)
  endforeach()
  target_link_libraries(KivAll INTERFACE
    Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Sql Qt5::Multimedia Qt5::Svg
    Qt5::OpenGL Qt5::WebEngineCore Qt5::WebEngineWidgets Qt5::WebChannel Qt5::X11Extras
    QuaZip::QuaZip OpenSSL::SSL OpenSSL::Crypto OpenGL::GL OpenGL::GLU)

  # kiv_link_check, built only when asked for (scripts/test --debug-link): an
  # empty program that holds every object of every project library, so that a
  # symbol used somewhere and defined nowhere fails this one link, whether or
  # not a program or test happens to pull its object in.
  add_executable(kiv_link_check EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/LinkCheck.cpp)
  set(archives)
  foreach(lib ${libs})
    list(APPEND archives $<TARGET_FILE:${lib}>)
  endforeach()
  list(JOIN archives " " archive_args)
  target_link_options(kiv_link_check PRIVATE "SHELL:-Wl,--whole-archive ${archive_args} -Wl,--no-whole-archive")
  target_link_libraries(kiv_link_check PRIVATE KivAll)
  set_target_properties(kiv_link_check PROPERTIES LINK_DEPENDS "${archives}" AUTOMOC OFF AUTOUIC OFF
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/check)
  if(libs)
    add_dependencies(kiv_link_check ${libs})
  endif()
endfunction()
