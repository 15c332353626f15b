// Stand-in for the definitions of fonts used inside included figures, until
// the specials subsystem provides them.
#pragma once

void emit_fstore();
