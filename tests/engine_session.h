// Helpers for tests that drive the real program: a working directory with a
// small configuration, the expected start-up text, and a UCI session.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/process.h"

// A configuration with small tables and no tablebases, so that the program
// starts in a few milliseconds; the book is off unless a book file is named.
inline std::string smallIni(int threads = 1, const std::string& bookFile = "") {
  std::string book = bookFile.empty() ? "Book=0\n" : "Book=1\nBookFile=" + bookFile + "\n";
  return "[ENGINE]\nThread=" + std::to_string(threads) + "\nHashSize=4\nHashEvalSize=4\nHashQSize=4\n[BOOK]\n" +
         book + "[TABLEBASE]\nSyzygy=0\n";
}

// The processor-test lines of this build's program.
inline std::string cpuLines() {
#if defined(TARVELION_USE_PEXT)
  return "BMI2 optimization supported \nPOPCNT optimization supported \n";
#elif defined(TARVELION_USE_POPCNT)
  return "POPCNT optimization supported \n";
#else
  return "";
#endif
}

// Everything the program prints before it reads the mode line.
inline std::string startupText(int threads) {
  std::string dashes(79, '-');
  return dashes + "\ntarvelion chess engine by Teodric Quenstad\nVersion 1.3\n\n" + cpuLines() +
         "Thread allocated for lazySMP: " + std::to_string(threads) + "\n" + dashes +
         "\nenter 'console' for console mode... ";
}

inline long long msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The whole content of a file, or "" when it cannot be read.
inline std::string readWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Files written into the working directory before the program starts:
// name and content.
using ExtraFiles = std::vector<std::pair<std::string, std::string>>;

// The program in its own directory with a configuration file, in UCI or
// console mode.
class EngineSession {
 public:
  explicit EngineSession(const std::string& mode = "uci", const std::string& ini = smallIni(),
                         const ExtraFiles& files = {})
      : dir_(makeTempDir()) {
    if (!ini.empty()) writeFile(dir_ + "/tarvelion.ini", ini);
    for (const auto& f : files) writeFile(dir_ + "/" + f.first, f.second);
    proc_ = new EngineProcess(dir_);
    proc_->sendLine(mode);
    ready_ = proc_->waitFor(mode == "uci" ? "uciok\n" : "tarvelion> ", 10000);
  }
  // Ends the program (end of input acts as quit) and checks that no
  // sanitizer reported anything on the way.
  ~EngineSession() {
    proc_->closeInput();
    proc_->waitExit(20000);
    EXPECT_EQ(proc_->output().find("Sanitizer"), std::string::npos) << proc_->output();
    EXPECT_EQ(proc_->output().find("runtime error"), std::string::npos) << proc_->output();
    delete proc_;
    removeTree(dir_);
  }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  bool ready() const { return ready_; }
  EngineProcess& proc() { return *proc_; }
  const std::string& out() const { return proc_->output(); }
  // Output position; text printed after it is what a later command caused.
  size_t mark() const { return proc_->output().size(); }
  void send(const std::string& line) { proc_->sendLine(line); }
  bool waitFor(const std::string& needle, size_t from, int timeoutMs = 10000) {
    return proc_->waitFor(needle, timeoutMs, from);
  }
  // Sends a line and returns what the program printed after it up to the
  // next console prompt.
  std::string command(const std::string& line, int timeoutMs = 10000) {
    size_t from = mark();
    send(line);
    if (!waitFor("tarvelion> ", from, timeoutMs)) return "<timeout>" + out().substr(from);
    size_t end = out().find("tarvelion> ", from);
    return out().substr(from, end - from);
  }
  // The text from `from` up to and including the next line holding needle.
  std::string lineWith(const std::string& needle, size_t from) const {
    size_t at = out().find(needle, from);
    if (at == std::string::npos) return "";
    size_t begin = out().rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    size_t end = out().find('\n', at);
    return out().substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  }
  // Sends "isready" and waits for its answer: every earlier line is done.
  bool sync(int timeoutMs = 10000) {
    size_t from = mark();
    send("isready");
    return waitFor("readyok\n", from, timeoutMs);
  }

 private:
  std::string dir_;
  EngineProcess* proc_ = nullptr;
  bool ready_ = false;
};
