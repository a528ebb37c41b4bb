# The release folder carries everything the program needs that a desktop
# system does not already have: the Qt libraries and plugins it uses, its own
# sound and network modules (in modules/), libcurl, and their own
# dependencies, in lib/ and plugins/ beside the executable.
#
# What stays out, because every desktop has it and a bundled copy would fight
# the system's (drivers, sessions, sound and font servers):
#   - the C library and its loader, and the compiler runtime (libc, ld-linux,
#     libm, libdl, libpthread, librt, libresolv, libstdc++, libgcc_s);
#   - the core X11 and xcb client libraries (libX11, libX11-xcb, libxcb,
#     libXext, libXrender, libXau, libXdmcp);
#   - fontconfig and freetype (and expat, which fontconfig brings);
#   - GL (libGL, libEGL, libGLX, libGLdispatch; libOpenGL, the GLVND entry
#     Qt links, is not in every GL package and travels with us);
#   - GLib (libglib, libgobject, libgio, libgmodule, libgthread);
#   - the PulseAudio and ALSA client libraries (libpulse*, libasound).
# (The list is the PRE_EXCLUDE_REGEXES below.) Everything else found by following the executable's and the plugins'
# dependencies is copied.

# Qt's own plugins and translations, from wherever this Qt keeps them.
get_target_property(_qmake Qt6::qmake IMPORTED_LOCATION)
execute_process(COMMAND ${_qmake} -query QT_INSTALL_PLUGINS OUTPUT_VARIABLE ORVANE_QT_PLUGINS OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${_qmake} -query QT_INSTALL_TRANSLATIONS OUTPUT_VARIABLE ORVANE_QT_TRANSLATIONS OUTPUT_STRIP_TRAILING_WHITESPACE)

# The X11 platform, and the compose input context that turns dead keys into
# accented letters; for the lock's own surface, the Wayland platform and its
# xdg-shell windows. PNG, the only image format the program reads, is built
# into Qt itself.
set(ORVANE_BUNDLED_PLUGINS
  platforms/libqxcb.so
  platforms/libqwayland-generic.so
  wayland-shell-integration/libxdg-shell.so
  platforminputcontexts/libcomposeplatforminputcontextplugin.so)
set(ORVANE_BUNDLED_TRANSLATIONS qtbase_pt_BR.qm)

set(_plugin_files "")
foreach(plugin IN LISTS ORVANE_BUNDLED_PLUGINS)
  get_filename_component(_dir ${plugin} DIRECTORY)
  install(FILES ${ORVANE_QT_PLUGINS}/${plugin} DESTINATION plugins/${_dir})
  list(APPEND _plugin_files ${ORVANE_QT_PLUGINS}/${plugin})
endforeach()
foreach(qm IN LISTS ORVANE_BUNDLED_TRANSLATIONS)
  install(FILES ${ORVANE_QT_TRANSLATIONS}/${qm} DESTINATION translations)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qt_linux.conf DESTINATION . RENAME qt.conf)
# The lock surface runs from modules/ and finds the same Qt from there.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qt_linux_modules.conf DESTINATION modules RENAME qt.conf)

# Libraries are looked up in lib/ first: DT_RPATH (not RUNPATH) so that the
# dependencies of the dependencies, and of the plugins Qt opens later, are
# found there too.
set_target_properties(Orvane PROPERTIES INSTALL_RPATH "$ORIGIN/lib")
target_link_options(Orvane PRIVATE "LINKER:--disable-new-dtags")

# The modules beside the program, as the program looks for them; what they
# link is looked up in lib/ as well.
set(_modules orvane_net orvane_sound)
foreach(module IN LISTS _modules)
  set_target_properties(${module} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  target_link_options(${module} PRIVATE "LINKER:--disable-new-dtags")
  install(TARGETS ${module} LIBRARY DESTINATION modules)
  list(APPEND _plugin_files $<TARGET_FILE:${module}>)
endforeach()

# The lock surface, a program among the modules.
set_target_properties(orvane-lock PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
target_link_options(orvane-lock PRIVATE "LINKER:--disable-new-dtags")
install(TARGETS orvane-lock RUNTIME DESTINATION modules)

install(CODE "set(ORVANE_DEPENDENCY_ROOTS \"$<TARGET_FILE:Orvane>;$<TARGET_FILE:orvane-lock>\")")
install(CODE "set(ORVANE_PLUGIN_FILES \"${_plugin_files}\")")
install(CODE [[
  file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${ORVANE_DEPENDENCY_ROOTS}
    MODULES ${ORVANE_PLUGIN_FILES}
    RESOLVED_DEPENDENCIES_VAR _resolved
    UNRESOLVED_DEPENDENCIES_VAR _unresolved
    PRE_EXCLUDE_REGEXES
      "^ld-linux" "^libc[.]so" "^libm[.]so" "^libdl[.]so" "^libpthread[.]so" "^librt[.]so"
      "^libresolv[.]so" "^libstdc[+][+][.]so" "^libgcc_s[.]so"
      "^libX11[.]so" "^libX11-xcb[.]so" "^libxcb[.]so" "^libXext[.]so" "^libXrender[.]so"
      "^libXau[.]so" "^libXdmcp[.]so"
      "^libfontconfig[.]so" "^libfreetype[.]so" "^libexpat[.]so"
      "^libGL[.]so" "^libEGL[.]so" "^libGLX[.]so" "^libGLdispatch[.]so"
      "^libglib-2[.]0[.]so" "^libgobject-2[.]0[.]so" "^libgio-2[.]0[.]so" "^libgmodule-2[.]0[.]so"
      "^libgthread-2[.]0[.]so"
      "^libpulse" "^libasound[.]so")
  if(_unresolved)
    message(FATAL_ERROR "Libraries not found for the release folder: ${_unresolved}")
  endif()
  foreach(_lib IN LISTS _resolved)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib" TYPE SHARED_LIBRARY
         FOLLOW_SYMLINK_CHAIN FILES "${_lib}")
  endforeach()
]])
