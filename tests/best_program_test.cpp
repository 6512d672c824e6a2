// The rule that picks the program `make run` starts, run on cpuinfo fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/process.h"

namespace {

// One processor's block of /proc/cpuinfo with the fields the rule reads,
// among a few it must not confuse with them.
std::string cpuBlock(int number, const std::string& vendor, int family, const std::string& flags) {
  return "processor\t: " + std::to_string(number) + "\nvendor_id\t: " + vendor +
         "\ncpu family\t: " + std::to_string(family) +
         "\nmodel\t\t: 1\nmodel name\t: test processor\n"
         "flags\t\t: " + flags +
         "\nvmx flags\t: vnmi preemption_timer invvpid ept_x_only\nbugs\t\t: spectre_v1 spectre_v2\n\n";
}

// What scripts/best-program.sh prints for a cpuinfo file, without the newline.
std::string bestProgram(const std::string& cpuinfoPath) {
  const std::string command = "sh " TARVELION_SOURCE_DIR "/scripts/best-program.sh '" + cpuinfoPath + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(BestProgram, PicksBmi2OnlyWherePextIsFast) {
  const std::string core2 = "fpu vme sse sse2 ssse3 cx16";
  const std::string nehalem = core2 + " sse4_1 sse4_2 popcnt";
  const std::string sandy = nehalem + " avx";
  const std::string haswell = sandy + " fma bmi1 avx2 bmi2";
  struct Case {
    const char* what;
    const char* vendor;
    int family;
    std::string flags;
    const char* level;
  };
  const Case cases[] = {
      {"Intel with BMI2", "GenuineIntel", 6, haswell, "bmi2"},
      {"Intel without BMI2", "GenuineIntel", 6, sandy, "popcnt"},
      {"Intel POPCNT without AVX", "GenuineIntel", 6, nehalem, "generic"},
      {"Intel without POPCNT", "GenuineIntel", 6, core2, "generic"},
      {"AMD family 21 with BMI2", "AuthenticAMD", 21, haswell, "popcnt"},
      {"AMD family 23 with BMI2", "AuthenticAMD", 23, haswell, "popcnt"},
      {"AMD family 25", "AuthenticAMD", 25, haswell, "bmi2"},
      {"AMD family 26", "AuthenticAMD", 26, haswell, "bmi2"},
      {"Hygon family 24", "HygonGenuine", 24, haswell, "popcnt"},
      {"other vendor with BMI2", "CentaurHauls", 7, haswell, "popcnt"},
      {"AMD family 25 without AVX2", "AuthenticAMD", 25, sandy + " bmi1 bmi2", "popcnt"},
  };
  const std::string dir = makeTempDir();
  const std::string path = dir + "/cpuinfo";
  for (const Case& c : cases) {
    // Two identical processors, as on a real machine.
    writeFile(path, cpuBlock(0, c.vendor, c.family, c.flags) + cpuBlock(1, c.vendor, c.family, c.flags));
    EXPECT_EQ(bestProgram(path), c.level) << c.what;
  }
  EXPECT_EQ(bestProgram(dir + "/missing"), "best-program.sh: cannot read " + dir + "/missing");
  removeTree(dir);
}

}  // namespace
