# The Debian package, made by `cpack -G DEB` (scripts/package). It holds
# what the install rules of data/CMakeLists.txt install, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pixvane developers")
set(CPACK_PACKAGE_CONTACT "The Pixvane developers <team@pixvane.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/pixvane/pixvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen captures, screen recordings and a picture editor")
# Kept in lines of control-file width; cpack indents each one.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Pixvane captures the whole screen, the active window or a rectangle dragged"
  "over a frozen image of the screen, saves the pictures in ten formats and"
  "edits them in a picture processor. It records the screen into a file that"
  "plays itself, exports recordings as MP4, WebM, GIF or APNG, and answers"
  "global hotkeys while other programs are in front. Its texts are in Chinese."
  "It needs an X11 session.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared libraries the programs link are found by dpkg-shlibdeps; these
# are loaded at run time and no linker sees them: Qt's platform plugins
# (libqt6gui6 only recommends them), its TIFF and other picture plugins, a
# font with Chinese glyphs and Qt's own Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# On a Wayland desktop Qt must run on Wayland itself (qt6-wayland): on
# XWayland, monitors of different scales put the region overlay in the wrong
# place, and the program refuses to start there.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-wayland, qt6-image-formats-plugins, fonts-wqy-microhei, qt6-translations-l10n")
# The clipboard filled by wl-copy, which (unlike a program without the
# keyboard) a Wayland desktop lets set it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wl-clipboard")

# cpack installs what is already built instead of building everything first
# (the tests and benchmarks are in no package); scripts/package builds the
# programs and icons before it runs cpack.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(CPack)
