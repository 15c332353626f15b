// Which configuration wins: config.ps, then kolmo.ini in HOME, then the
// command line (where -P reads its printer's file at once), then the file
// PRINTER names (only when no output or printer was chosen), then the path
// variables. Each file's "W" line names it, so the message the run shows is
// that of the file read last; "T" lines show how TEXFONTS merges after them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kolmo_run.h"

namespace {

using kolmotest::Outcome;

class Precedence : public testing::Test {
 protected:
  void SetUp() override {
    dir.write("conf/config.ps", "W from config.ps\nT ps-tfm\n");
    dir.write("home/kolmo.ini", "W from kolmo.ini\n");
    dir.write("conf/config.laser", "W from config.laser\nT ;laser-tfm\n");
    dir.write("conf/config.env", "W from config.env\no env.ps\n");
    dir.write("work/kolmo.ini", "W from the current directory\n");
  }
  std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> e = {{"HOME", dir.file("home")}, {"TEXCONFIG", dir.file("conf")}};
    for (auto& [k, v] : extra) e[k] = v;
    return e;
  }
  Outcome kolmo(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) const {
    args.insert(args.begin(), "-d2");
    args.push_back("nofile");
    return kolmotest::run_kolmo(dir.file("work"), args, env(extra));
  }
  // The message of the configuration file read last.
  static std::string message(const Outcome& o) {
    auto lines = kolmotest::lines_starting(o.err, "kolmo: from ");
    return lines.size() == 1 ? lines[0].substr(7) : std::string("(").append(std::to_string(lines.size())).append(" messages)");
  }
  static std::string line_of(const Outcome& o, const std::string& prefix) {
    auto lines = kolmotest::lines_starting(o.err, prefix);
    return lines.empty() ? "" : lines[0].substr(prefix.size());
  }
  kolmotest::ScratchDir dir;
};

TEST_F(Precedence, LaterSourcesWin) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* message;
    const char* output;
  };
  const Case cases[] = {
      {{}, {}, "from kolmo.ini", "nofile.ps"},
      {{"-Plaser"}, {}, "from config.laser", "nofile.ps"},
      {{"-P", "laser", "-o", "x.ps"}, {}, "from config.laser", "x.ps"},
      // The printer's file is read where -P stands: it overrides the options before it.
      {{"-o", "x.ps", "-Penv"}, {}, "from config.env", "env.ps"},
      {{}, {{"PRINTER", "env"}}, "from config.env", "env.ps"},
      // A printer or an output chosen on the command line keeps PRINTER out.
      {{"-Plaser"}, {{"PRINTER", "env"}}, "from config.laser", "nofile.ps"},
      {{"-o", "mine.ps"}, {{"PRINTER", "env"}}, "from kolmo.ini", "mine.ps"},
      // A PRINTER whose file is missing is passed over.
      {{}, {{"PRINTER", "none"}}, "from kolmo.ini", "nofile.ps"},
  };
  for (const Case& c : cases) {
    Outcome o = kolmo(c.args, c.env);
    std::string label = c.args.empty() ? "(no options)" : c.args[0];
    if (!c.env.empty()) label += " PRINTER=" + c.env.begin()->second;
    EXPECT_EQ(o.exit_code, 1) << label;  // there is no DVI file
    EXPECT_EQ(message(o), c.message) << label << "\n" << o.err;
    EXPECT_EQ(line_of(o, "input file nofile output file ").substr(0, strlen(c.output) + 1),
              std::string(c.output) + " ")
        << label << "\n" << o.err;
  }
}

TEST_F(Precedence, ConfigPsAloneAndHomeWithoutTheFile) {
  dir.write("home/kolmo.ini", "");
  Outcome o = kolmo({});
  EXPECT_EQ(message(o), "from config.ps");
  // Without HOME the per-user file is looked for in the current directory.
  std::map<std::string, std::string> e = {{"TEXCONFIG", dir.file("conf")}};
  o = kolmotest::run_kolmo(dir.file("work"), {"-d2", "nofile"}, e);
  EXPECT_EQ(message(o), "from the current directory");
}

TEST_F(Precedence, PathVariablesMergeLast) {
  Outcome o = kolmo({"-Plaser"}, {{"TEXFONTS", ".;"}});
  EXPECT_EQ(line_of(o, "tfm path "), ".;ps-tfm;laser-tfm") << o.err;
  o = kolmo({}, {{"TEXFONTS", "env-tfm"}});
  EXPECT_EQ(line_of(o, "tfm path "), "env-tfm") << o.err;
}

TEST_F(Precedence, TexconfigNamesWhereConfigurationIsFound) {
  // An empty element brings in the compiled-in path (holding the shipped
  // config.ps, whose papers then come first): the scratch file still wins
  // its single values because the configuration path lists it first.
  Outcome o = kolmo({}, {{"TEXCONFIG", dir.file("conf") + ";"}});
  EXPECT_EQ(line_of(o, "config path ").rfind(dir.file("conf") + ";", 0), 0u) << o.err;
  EXPECT_EQ(message(o), "from kolmo.ini");
}

TEST_F(Precedence, MissingPrinterFileStopsTheRun) {
  Outcome o = kolmo({"-Pnone"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(o.err.find("! no such printer (can't find corresponding config file)"), std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("input file"), std::string::npos) << o.err;
}

TEST_F(Precedence, BadLineInAFileEndsTheRunWithTheLine) {
  dir.write("home/kolmo.ini", "W fine\nD 5\nW never read\n");
  Outcome o = kolmo({});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(o.err.find("kolmo: Error in config file:\nD 5\n"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("never read"), std::string::npos);
}

TEST_F(Precedence, MessageStartingWithBangIsFatal) {
  dir.write("home/kolmo.ini", "W ! this printer is out of order\n");
  Outcome o = kolmo({});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(o.err.find("kolmo: ! this printer is out of order\n"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("DVI file"), std::string::npos) << o.err;
}

}  // namespace
