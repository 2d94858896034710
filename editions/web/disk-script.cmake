# Writes the script that a page opened from the disk loads in place of the files it cannot fetch
# there (a browser fetches nothing from file: addresses): each file's bytes in hexadecimal, by name.
# usage: cmake -DOUT=FILE -DFILES="NAME=PATH;NAME=PATH..." -P disk-script.cmake
set(text "// The page's files for a page opened from the disk, where it cannot fetch them: made by the build.\n")
string(APPEND text "window.lurmetaDiskFiles = {\n")
foreach(pair IN LISTS FILES)
  string(REGEX REPLACE "=.*" "" name "${pair}")
  string(REGEX REPLACE "^[^=]*=" "" file "${pair}")
  file(READ "${file}" hex HEX)
  string(APPEND text "  '${name}': '${hex}',\n")
endforeach()
string(APPEND text "};\n")
file(WRITE "${OUT}" "${text}")
