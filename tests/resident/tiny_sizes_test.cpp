// A resident font defined at size 0, or so small that its size prints as
// 0: the printer cannot show with a font scaled by 0, so the document must
// still print, with the character too small to see.
#include <gtest/gtest.h>

#include <string>

#include "dvi_writer.h"
#include "ghostscript.h"
#include "kolmo_run.h"

namespace {

const std::string fonts = KOLMO_FONT_DIR;

TEST(ResidentTinySizes, PrintWithoutError) {
  for (int32_t size : {0, 1, -1}) {
    SCOPED_TRACE(size);
    kolmotest::ScratchDir dir;
    dir.write("conf/psfonts.map", "cmr10 Times-Roman\n");
    testkit::DviWriter dvi;
    testkit::DviFont f;
    f.name = "cmr10";
    f.scaled_size = size;
    dvi.define_font(f, true);
    dvi.bop({1});
    dvi.down(20 * 65536);
    dvi.right(20 * 65536);
    dvi.fnt(0);
    dvi.set_char('A');
    dvi.put_rule(65536, 65536);
    dvi.eop();
    ASSERT_TRUE(dvi.save(dir.file("doc.dvi")));
    kolmotest::Outcome o = kolmotest::run_kolmo(
        dir.path(), {"-q", "-o", "doc.ps", "doc.dvi"},
        {{"HOME", dir.path()}, {"TEXCONFIG", dir.file("conf")}, {"TEXFONTS", fonts + "/tfm"}});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(dir.read("doc.ps").find("/Times-Roman rf"), std::string::npos);
    testkit::GsOptions gs;
    gs.xdpi = gs.ydpi = 72;
    testkit::GsRender g = testkit::ghostscript(dir.file("doc.ps"), gs);
    EXPECT_TRUE(g.ok) << g.messages;
  }
}

}  // namespace
