# The VGA text screen's glyphs: the 8 x 16 font Alt-ibm-8x16.psf of Debian's console-cyrillic
# package (public domain), 256 glyphs in code page 866 order. Its bytes are embedded in the
# renderer as they are: no glyph is drawn or touched by hand here.
#
# Plain CMake, no program built and run, so the same step serves a cross build (emscripten).
# The font is a data file of the build machine, so the search ignores any cross sysroot.
#
#   zmyrk_embed_vga_font(OUT_CPP)   checks the font and writes OUT_CPP with its glyph bitmaps
#   ZMYRK_VGA_FONT_FILE             cache: where the font is (found when unset; may be .psf.gz)
#   ZMYRK_VGA_FONT_PSF              set by it: the checked font, unpacked (the tests read it)

set(ZMYRK_VGA_FONT_PACKAGE "console-cyrillic")
# The font file as packaged: a PSF1 header (magic 36 04, mode 02: 256 glyphs with a Unicode
# table, charsize 16), 256 x 16 bytes of glyphs, then the Unicode table. Its digest pins the
# glyphs the renderer was checked against, pixel for pixel.
set(ZMYRK_VGA_FONT_SIZE 5198)
set(ZMYRK_VGA_FONT_SHA256 "5cef48a0e33455e49c9d8cc6b17c72d2e07ecb8cf779174d338c874be0618ba5")

function(zmyrk_vga_font_fail)
  string(CONCAT why ${ARGN})
  message(FATAL_ERROR
    "zmyrk: the VGA font Alt-ibm-8x16.psf ${why}.\n"
    "It comes from the Debian package ${ZMYRK_VGA_FONT_PACKAGE}: "
    "apt-get install ${ZMYRK_VGA_FONT_PACKAGE} (tools/install-deps.sh installs it), or point "
    "-DZMYRK_VGA_FONT_FILE=... at that font.")
endfunction()

function(zmyrk_embed_vga_font out_cpp)
  find_file(ZMYRK_VGA_FONT_FILE
    NAMES Alt-ibm-8x16.psf Alt-ibm-8x16.psf.gz
    PATHS /usr/share/console-cyrillic /usr/share/consolefonts /usr/share/kbd/consolefonts
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "The 8 x 16 code page 866 font of the VGA renderer (Debian package console-cyrillic)")
  if(NOT ZMYRK_VGA_FONT_FILE)
    zmyrk_vga_font_fail("is not installed (looked in /usr/share/console-cyrillic and "
                        "/usr/share/consolefonts)")
  elseif(NOT EXISTS "${ZMYRK_VGA_FONT_FILE}")
    zmyrk_vga_font_fail("is not at ${ZMYRK_VGA_FONT_FILE}")
  endif()
  set(font "${ZMYRK_VGA_FONT_FILE}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${font}")

  if(font MATCHES "\\.gz$")
    find_program(ZMYRK_GZIP gzip)
    if(NOT ZMYRK_GZIP)
      zmyrk_vga_font_fail("is gzipped (${font}) and gzip is missing")
    endif()
    set(plain "${CMAKE_CURRENT_BINARY_DIR}/Alt-ibm-8x16.psf")
    execute_process(COMMAND "${ZMYRK_GZIP}" -dc "${font}" OUTPUT_FILE "${plain}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      zmyrk_vga_font_fail("cannot be unpacked from ${font}")
    endif()
    set(font "${plain}")
  endif()

  file(SIZE "${font}" size)
  file(READ "${font}" header LIMIT 4 HEX)
  string(SUBSTRING "${header}" 0 4 magic)
  if(NOT magic STREQUAL "3604")
    zmyrk_vga_font_fail("at ${font} is not a PSF version 1 font (starts ${header})")
  endif()
  string(SUBSTRING "${header}" 4 2 mode)
  string(SUBSTRING "${header}" 6 2 charsize)
  math(EXPR mode "0x${mode}")
  math(EXPR wide "${mode} & 1")
  if(NOT wide EQUAL 0)
    zmyrk_vga_font_fail("at ${font} has 512 glyphs, not 256")
  endif()
  if(NOT charsize STREQUAL "10")
    zmyrk_vga_font_fail("at ${font} has glyphs 0x${charsize} bytes high, not 16")
  endif()
  if(NOT size EQUAL ZMYRK_VGA_FONT_SIZE)
    zmyrk_vga_font_fail("at ${font} is ${size} bytes, not the ${ZMYRK_VGA_FONT_SIZE} of the "
                        "packaged font")
  endif()
  file(SHA256 "${font}" digest)
  if(NOT digest STREQUAL ZMYRK_VGA_FONT_SHA256)
    zmyrk_vga_font_fail("at ${font} has other glyphs than the packaged font (SHA-256 ${digest})")
  endif()

  # 256 glyphs of 16 rows, one glyph a line: 32 hex digits (CMake's regular expressions have no
  # counted repeats).
  file(READ "${font}" glyphs OFFSET 4 LIMIT 4096 HEX)
  string(REGEX REPLACE "(................................)" "    \\1\n" glyphs "${glyphs}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
  set(text "// Made by screen/vga_font.cmake from ${ZMYRK_VGA_FONT_FILE}: do not edit.\n")
  string(APPEND text "#include \"screen/vga_font.h\"\n\n"
                     "namespace screen::vga::detail {\n\n"
                     "const std::array<std::uint8_t, kFontBytes> kFont = {\n${glyphs}};\n\n"
                     "}  // namespace screen::vga::detail\n")
  # Rewritten only when it changes, so a new configure rebuilds nothing.
  file(WRITE "${out_cpp}.new" "${text}")
  configure_file("${out_cpp}.new" "${out_cpp}" COPYONLY)
  # The checked font, unpacked: the tests read their glyphs from it.
  set(ZMYRK_VGA_FONT_PSF "${font}" CACHE INTERNAL "")
endfunction()
