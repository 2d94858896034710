# Writes the page's index.html with its style sheet inside, in place of the link to page.css: the
# browser then lays the page out as soon as it has the HTML, while the scripts are still on
# their way, instead of waiting for one more file first.
# Usage: cmake -DHTML=index.html -DCSS=page.css -DOUT=site/index.html -P inline-style.cmake
file(READ "${HTML}" html)
file(READ "${CSS}" css)
set(link "<link rel=\"stylesheet\" href=\"page.css\">")
string(FIND "${html}" "${link}" at)
if(at LESS 0)
  message(FATAL_ERROR "${HTML} has no ${link} to put the style sheet in place of")
endif()
string(REPLACE "${link}" "<style>\n${css}</style>" html "${html}")
file(WRITE "${OUT}" "${html}")
