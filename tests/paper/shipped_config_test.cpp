// The shipped config.ps reads without a message, and each of its papers
// has the size of its name, its DSC comment, and code that asks a level 2
// device for that size in whole points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "config/config.h"
#include "config/config_file.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "output/paper.h"

namespace {

TEST(ShippedConfig, Papers) {
  reset_run_state();
  pool_new_block();
  FILE* f = fopen(KOLMO_PROLOGUE_DIR "/config.ps", "r");
  ASSERT_NE(f, nullptr);
  testing::internal::CaptureStderr();
  read_config_stream(f);
  fclose(f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  config.paper_list = static_cast<PaperSize*>(reverse_list(config.paper_list));

  struct Expected {
    const char* name;
    double width_mm, height_mm;
    const char* dsc_name;
  };
  const Expected papers[] = {
      {"letter", 215.9, 279.4, "Letter"}, {"legal", 215.9, 355.6, "Legal"},
      {"ledger", 431.8, 279.4, "Ledger"}, {"tabloid", 279.4, 431.8, "Tabloid"},
      {"executive", 184.15, 266.7, "Executive"}, {"a3", 297, 420, "a3"},
      {"a4", 210, 297, "a4"},             {"a5", 148, 210, "a5"},
      {"b4", 250, 353, "b4"},             {"b5", 176, 250, "b5"},
  };
  PaperSize* p = config.paper_list;
  for (const Expected& e : papers) {
    ASSERT_NE(p, nullptr) << e.name;
    EXPECT_STREQ(p->name, e.name);
    // Scaled points: 72.27 points to 25.4 mm; the dimension reader rounds
    // its units to a few scaled points.
    const double sp_per_mm = 72.27 / 25.4 * 65536;
    EXPECT_NEAR(p->width, e.width_mm * sp_per_mm, 20) << e.name;
    EXPECT_NEAR(p->height, e.height_mm * sp_per_mm, 20) << e.name;
    std::string code = p->code;
    EXPECT_NE(code.find(std::string("\n! %%DocumentPaperSizes: ") + e.dsc_name + "\n"), std::string::npos)
        << code;
    char page_size[64];
    std::snprintf(page_size, sizeof page_size, "/PageSize [%ld %ld]", std::lround(e.width_mm / 25.4 * 72),
                  std::lround(e.height_mm / 25.4 * 72));
    EXPECT_NE(code.find(page_size), std::string::npos) << e.name << ": " << code;
    p = p->next;
  }
  // Last, the paper that takes any size.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 0);
  EXPECT_EQ(p->height, 0);
  EXPECT_EQ(p->next, nullptr);
}

}  // namespace
