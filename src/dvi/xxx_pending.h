// Entry points of the special interpreter and of the page colour and em:
// point state, as the DVI passes call them. Until the specials subsystem
// exists, xxx_pending.cpp reads and drops the special bytes.
#pragma once
#include <cstdint>

void predospecial(int32_t length, int page_printed);
void dospecial(int32_t length);
void restore_page_colors(int output);
void clear_em_points();
