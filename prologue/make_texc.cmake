# Writes texc.pro, the base header of compressed characters (kolmo -Z): the
# header comments and the decoder of texc.pro.in, and in place of its line
# "@tex.pro@" all of tex.pro after its own header comments, the decoder
# going in before tex.pro's closing "end" so that it is defined in TeXDict.
#   cmake -DTEX_PRO=tex.pro -DTEXC_IN=texc.pro.in -DOUT=texc.pro -P make_texc.cmake
file(READ ${TEX_PRO} tex)
file(READ ${TEXC_IN} texc_in)

set(marker "\n@tex.pro@\n")
string(FIND "${texc_in}" "${marker}" at)
if(at LESS 0)
  message(FATAL_ERROR "${TEXC_IN} has no line @tex.pro@")
endif()
math(EXPR head_length "${at} + 1")
string(SUBSTRING "${texc_in}" 0 ${head_length} head)
string(LENGTH "${marker}" marker_length)
math(EXPR decoder_start "${at} + ${marker_length}")
string(SUBSTRING "${texc_in}" ${decoder_start} -1 decoder)

# tex.pro's header comments are its first lines that begin with %! or %%.
string(REGEX MATCH "^(%[!%][^\n]*\n)+" tex_head "${tex}")
string(LENGTH "${tex_head}" tex_head_length)
string(SUBSTRING "${tex}" ${tex_head_length} -1 body)
set(closing "\nend\n")
string(LENGTH "${body}" body_length)
string(LENGTH "${closing}" closing_length)
if(body_length LESS closing_length)
  message(FATAL_ERROR "${TEX_PRO} does not end with the line end")
endif()
math(EXPR kept "${body_length} - ${closing_length} + 1")
string(SUBSTRING "${body}" ${kept} -1 tail)
if(NOT tail STREQUAL "end\n")
  message(FATAL_ERROR "${TEX_PRO} does not end with the line end")
endif()
string(SUBSTRING "${body}" 0 ${kept} body)

file(WRITE ${OUT}.new "${head}${body}${decoder}\nend\n")
file(RENAME ${OUT}.new ${OUT})
