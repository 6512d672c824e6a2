/*
 * Helpers for the tablebase tests. They find the real tables under the test data folder, turn the
 * small configuration into one with tablebases on, and initialise the registry on one folder with
 * its output captured. They also list the names that registration accepted, map placements through
 * colour and board symmetries, and load FENs into a private position stack for probing.
 * registeredNames reports on whatever the last initTables registered.
 */
#include "tests/tb_support.h"

#include <cstdlib>
#include <sys/stat.h>

#include "board/fen.h"
#include "tablebase/registry.h"
#include "tablebase/wdl.h"
#include "tests/engine_session.h"
#include "tests/test_support.h"

std::string syzygyDir() { return testDataDir() + "/syzygy"; }

bool haveRealTables() {
  struct stat st;
  // Only these five files are checked; any one missing means the real tables count as absent.
  for (const char* name : {"KQvK.rtbw", "KRPvKR.rtbw", "KPPvKP.rtbw", "KBBvKN.rtbw", "KQRvKR.rtbz"})
    if (stat((syzygyDir() + "/" + name).c_str(), &st) != 0) return false;
  return true;
}

std::string syzygyIni(const std::string& folder, int threads) {
  std::string ini = smallIni(threads);
  const std::string off = "Syzygy=0\n";
  // The small configuration's "Syzygy=0" line is replaced in place by the switch plus both paths
  // set to the same folder.
  ini.replace(ini.find(off), off.size(), "Syzygy=1\nwdlPath=" + folder + "\ndtzPath=" + folder + "\n");
  return ini;
}

std::string initTables(const std::string& dir) {
  std::string saveW, saveZ;
  const char* w = getenv("RTBWDIR");
  const char* z = getenv("RTBZDIR");
  // The values are copied before unsetenv, since the pointer getenv returned may not outlive it;
  // only variables that were set are restored.
  if (w) saveW = w;
  if (z) saveZ = z;
  unsetenv("RTBWDIR");
  unsetenv("RTBZDIR");
  testing::internal::CaptureStdout();
  egtbInit(dir.c_str(), dir.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  if (w) setenv("RTBWDIR", saveW.c_str(), 1);
  if (z) setenv("RTBZDIR", saveZ.c_str(), 1);
  return out;
}

std::vector<std::string> registeredNames() {
  std::vector<std::string> names;
  for (const std::string& name : egtbScanNames()) {
    EgtbCounts counts;
    egtbNameCounts(name.c_str(), counts);
    const EgtbEntry* e = egtbLookup(egtbCountsKey(counts, 0));
    // A name counts only when the lookup yields an entry with exactly this key, not merely some
    // entry.
    if (e && e->key == egtbCountsKey(counts, 0)) names.push_back(name);
  }
  return names;
}

Placement colourMirror(const Placement& p) {
  Placement m{std::string(64, '.'), p.side ^ 1};
  for (int sq = 0; sq < 64; sq++) {
    // sq ^ 56 flips the rank and keeps the file: square 0 (a1) reads square 56 (a8).
    char c = p.board[sq ^ 56];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    m.board[sq] = c;
  }
  return m;
}

Placement boardSymmetry(const Placement& p, int symmetry) {
  Placement m{std::string(64, '.'), p.side};
  for (int sq = 0; sq < 64; sq++) {
    // Bit 1 mirrors files, bit 2 mirrors ranks, bit 4 then swaps file and rank: symmetry 5 takes
    // b1 (f=1, r=0) to f=6, then to a7.
    int f = sq & 7, r = sq >> 3;
    if (symmetry & 1) f = 7 - f;
    if (symmetry & 2) r = 7 - r;
    if (symmetry & 4) std::swap(f, r);
    m.board[r * 8 + f] = p.board[sq];
  }
  return m;
}

ProbeBoard::ProbeBoard() : t_(new ThreadData{}) { t_->currentPosition = t_->positionStack; }
ProbeBoard::~ProbeBoard() { delete t_; }

Position* ProbeBoard::load(const std::string& fen) {
  // Every load restarts at slot 0, so a pointer from an earlier load now shows the new position.
  t_->currentPosition = t_->positionStack;
  if (!setBoardFromFen(t_, fen.c_str(), nullptr)) return nullptr;
  return t_->currentPosition;
}

int probeFen(const std::string& fen, int* success, TablebaseProbe probe) {
  // One board serves every call, so each call overwrites the previous call's position.
  static ProbeBoard board;
  Position* pos = board.load(fen);
  EXPECT_NE(pos, nullptr) << fen;
  if (!pos) {
    *success = 0;
    return 0;
  }
  return probe(pos, success);
}
