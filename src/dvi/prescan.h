// The conserve-memory prescan (-a): the selected pages read once before the
// page scan, so that only the characters they use are kept.
#pragma once

void conserve_memory_prescan();
