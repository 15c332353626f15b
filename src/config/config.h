// Search paths and configuration-only settings, with their compiled-in
// defaults. Configuration files, then the environment, override them.
#pragma once
#include <cstdint>

struct PaperSize;

struct ConfigState {
  const char* tfm_path = nullptr;
  const char* pk_path = nullptr;
  const char* vf_path = nullptr;
  const char* fig_path = nullptr;
  const char* header_path = nullptr;
  const char* config_path = nullptr;
  const char* pict_path = nullptr;
  const char* fli_path = nullptr;
  const char* fli_names = nullptr;
  const char* map_file_name = "psfonts.map";
  const char* mf_mode = nullptr;
  int16_t last_resort_sizes[40] = {32000};  // ascending, ended by 32000
  PaperSize* paper_list = nullptr;
  const char* config_message = nullptr;
};
extern ConfigState config;

// Fills the path defaults (build settings, plus kolmo's own data directory).
void set_config_defaults();
