// The printer memory budget, charged by the header queue and by the page
// scan (and the fonts of included figures): swmem is the memory the printer offers the document (from the
// configuration, less the costs of the headers), vm_left what the section
// being built still has free.
#pragma once
#include <cstdint>

struct PrinterMemory {
  int32_t swmem = 180000;  // bytes
  int32_t vm_left = 0;
  // Characters set on the page being scanned: the page fits while vm_left
  // exceeds them. Wide enough that a figure's VMusage claim, which stops
  // at the 32-bit limit, still grows by the page's characters.
  int64_t page_chars = 0;
};
extern PrinterMemory printer_memory;
