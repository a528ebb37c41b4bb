#!/usr/bin/env bash
# Builds, once, what a Windows build of Orvane links against: Qt's base from
# Debian's own qt6-base source package and libcurl from Debian's curl source,
# both cross-compiled with mingw-w64, into a cache folder that later runs
# reuse. Prints the folder on its last line.
#
#   bash scripts/windows-toolkit.sh
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# The tools and Debian's source packages (quick when they are there).
bash "$here/setup.sh" windows-toolkit >&2
qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
curl_version="$(dpkg-query -W -f='${Version}' libcurl4-openssl-dev)"
# The cache is named after the sources, the recipe below and the toolchain: a
# change to any of them builds anew. Bump the recipe with any change to how
# Qt or libcurl are configured or built.
recipe_version=5
recipe="$(printf '%s\n' "$qt_version" "$curl_version" "$recipe_version" |
  cat - "$here/windows/toolchain.cmake" "$here/windows/toolkit-clang.cmake" | sha256sum | cut -c1-12)"
cache="${ORVANE_WINDOWS_CACHE:-$HOME/.cache/orvane}/windows-qt${qt_version%%+*}-curl${curl_version%%-*}-$recipe"
if [ -f "$cache/done" ]; then
  echo "windows-toolkit: reusing $cache" >&2
  echo "$cache"
  exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-windows-toolkit.XXXXXX")"
trap 'rm -rf "$work"' EXIT
started=$(date +%s)
mkdir -p "$cache.partial"
rm -rf "${cache:?}.partial"/*

# ---- libcurl ------------------------------------------------------------------
# Built beside Qt: its configure runs one test at a time, and would otherwise
# leave a core idle at the end.
(cd "$work" && apt-get source -q "curl=$curl_version" >/dev/null)
build_curl() {
  curlsrc="$(find "$work" -maxdepth 1 -type d -name 'curl-*' | head -1)"
  # Debian renames the library for its GnuTLS and NSS flavours; the plain one is wanted.
  for patch in 99_nss 90_gnutls; do
    if [ -f "$curlsrc/debian/patches/$patch" ]; then
      patch -d "$curlsrc" -R -p1 -s <"$curlsrc/debian/patches/$patch"
    fi
  done
  (cd "$curlsrc" && ./configure -q --host=x86_64-w64-mingw32 \
    --prefix="$cache.partial/curl" --enable-shared --disable-static --with-schannel \
    --disable-ldap --disable-ldaps --without-libpsl --without-brotli --without-zstd --without-libidn2 \
    --without-nghttp2 --without-zlib --disable-manual >"$work/curl-configure.log" 2>&1 \
    && make -C lib -j"$(nproc)" >"$work/curl-build.log" 2>&1 \
    && make -C lib install >/dev/null && make -C include install >/dev/null) \
    || { tail -40 "$work/curl-configure.log" "$work/curl-build.log" 2>/dev/null >&2; exit 1; }
}
build_curl &
curl_pid=$!
# (curl is gone by the end of a build; kill failing then must not become the
# script's exit status under set -e.)
trap 'kill "$curl_pid" 2>/dev/null || true; wait || true; rm -rf "$work"' EXIT

# ---- Qt ---------------------------------------------------------------------
(cd "$work" && apt-get source -q "qt6-base=$qt_version" >/dev/null)
qtsrc="$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)"
# Only what Orvane and its tests use: the modules Core, Gui, Widgets, Network
# (plain sockets, for the tests' loopback server) and Test; the Windows
# platform plugin, and the offscreen and minimal ones. Left out: the other
# modules, the image formats but PNG and the XPM the styles draw with, TLS
# and HTTP (libcurl downloads), the Windows Vista style (the windows draw with
# Fusion) and style sheets, and the widgets and dialogs no window shows.
# Direct2D stays: in this Qt its feature also brings the DirectWrite font
# database the Windows plugin uses; its own platform plugin (a second copy of
# the Windows one, a tenth of the build) does not. Debian leaves out the Wacom
# tablet headers (non-free); Windows' own pointer input does pens all the
# same.
unused=(
  sql printsupport concurrent xml vulkan tabletevent
  ssl http networkdiskcache dnslookup localserver publicsuffix-qt topleveldomain
  pdf textodfwriter textmarkdownreader textmarkdownwriter movie gif ico tuiotouch
  systemtrayicon undocommand undostack undogroup undoview
  graphicsview mdiarea calendarwidget datetimeedit filedialog fscompleter filesystemmodel
  fontdialog colordialog wizard errormessage lcdnumber dial keysequenceedit fontcombobox
  syntaxhighlighter splashscreen columnview datawidgetmapper toolbox commandlinkbutton
  hijricalendar islamiccivilcalendar jalalicalendar transposeproxymodel concatenatetablesproxymodel
  style-windowsvista style-stylesheet direct2d1_1
)
# Compiled by clang, at -O1 where Qt's size optimisation asks for -Oz. Most
# of the time goes to reading Qt's headers: clang's precompiled header of
# Qt Core is 16 MB where GCC's is 93, and clang built Qt Core with 46 % less
# processor time than GCC (292 core-seconds against 538). With GCC, -O1
# took 10 to 25 % less than -Os on a sample of objects, and -O0 no less than
# -O1. The flag is set in one place of Qt's build files.
optimization="$qtsrc/cmake/QtCompilerOptimization.cmake"
grep -q 'set(QT_CFLAGS_OPTIMIZE_SIZE "-Oz")' "$optimization" \
  || { echo "windows-toolkit: $optimization no longer sets -Oz as this recipe expects" >&2; exit 1; }
sed -i 's/set(QT_CFLAGS_OPTIMIZE_SIZE "-O[sz]")/set(QT_CFLAGS_OPTIMIZE_SIZE "-O1")/' "$optimization"
# Clang looks for mingw-w64 where GCC's folders are named by version alone
# (lib/gcc/x86_64-w64-mingw32/12), and Debian names them by thread model
# too (12-posix): a folder of links, laid out as clang expects, leads it to
# Debian's.
gcc_libs="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
export ORVANE_MINGW_ROOT="$work/mingw-root"
mkdir -p "$ORVANE_MINGW_ROOT/lib/gcc/x86_64-w64-mingw32"
ln -s "$gcc_libs" "$ORVANE_MINGW_ROOT/lib/gcc/x86_64-w64-mingw32/$(x86_64-w64-mingw32-g++-posix -dumpversion | cut -d- -f1)"
ln -s /usr/x86_64-w64-mingw32 "$ORVANE_MINGW_ROOT/x86_64-w64-mingw32"
cd "$work"  # configure leaves its option file in the working folder
"$qtsrc/configure" -prefix "$cache.partial/qt" -release -optimize-size -shared -xplatform win32-clang-g++ -qt-host-path /usr \
  -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-openssl \
  -qt-zlib -qt-libpng -no-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre \
  "${unused[@]/#/-no-feature-}" \
  -- -G Ninja -S "$qtsrc" -B "$work/qt-build" \
  -DCMAKE_TOOLCHAIN_FILE="$here/windows/toolkit-clang.cmake" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/qt-configure.log" 2>&1 \
  || { tail -40 "$work/qt-configure.log" >&2; exit 1; }
cmake --build "$work/qt-build" --parallel "$(nproc)" >"$work/qt-build.log" 2>&1 \
  || { tail -40 "$work/qt-build.log" >&2; exit 1; }
cmake --install "$work/qt-build" >/dev/null
# What each object took, for the next change to this recipe.
cp "$work/qt-build/.ninja_log" "$cache.partial/qt-build.ninja_log"
# Qt's Portuguese for its own buttons, as on Linux.
mkdir -p "$cache.partial/qt/translations"
cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$cache.partial/qt/translations/"

wait "$curl_pid"

# What was built from what.
(cd "$work" && sha256sum ./*.dsc ./*.orig.tar.* ./*.debian.tar.*) >"$cache.partial/sources.sha256"
echo "built in $(( $(date +%s) - started )) s" >"$cache.partial/done"
rm -rf "$cache"
mv "$cache.partial" "$cache"
echo "windows-toolkit: built $cache in $(( $(date +%s) - started )) s" >&2
echo "$cache"
