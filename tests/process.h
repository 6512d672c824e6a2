// Runs the real engine program as a child process with pipes, so protocol
// tests see exactly what a GUI sees.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

struct ProcessResult {
  std::string out;
  int status = -1;      // exit status, or -1 when killed or timed out
  bool timedOut = false;
};

class EngineProcess {
 public:
  // Starts `binary` (default: this level's engine) in working directory
  // `workDir` (default: a fresh empty temporary directory).
  explicit EngineProcess(const std::string& workDir = "", const std::string& binary = "");
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  void send(const std::string& text);  // writes text as is
  void sendLine(const std::string& line) { send(line + "\n"); }
  void closeInput();
  // Reads until the output (from the start) contains `needle` after position
  // `from`; false on timeout or end of output.
  bool waitFor(const std::string& needle, int timeoutMs = 10000, size_t from = 0);
  // Waits for the process to end; returns its exit status or -1.
  int waitExit(int timeoutMs = 10000);
  const std::string& output() const { return out_; }
  const std::string& workDir() const { return dir_; }

 private:
  bool readSome(int timeoutMs);
  pid_t pid_ = -1;
  int in_ = -1, outFd_ = -1;
  std::string out_;
  std::string dir_;
  bool ownDir_ = false;
  int status_ = -2;
};

// Feeds `input`, closes standard input, collects everything until exit.
ProcessResult runEngine(const std::string& input, const std::string& workDir = "", int timeoutMs = 20000);

// Runs body in a forked child of the test process, for calls that would
// block for ever if they went wrong; the child is killed after timeoutMs.
// Returns body's result (its exit status, 0 to 255), or -1 when the child
// was killed or timed out.
int runInChild(const std::function<int()>& body, int timeoutMs = 10000);

// A fresh temporary directory; removed by the caller with removeTree.
std::string makeTempDir();
void removeTree(const std::string& dir);
void writeFile(const std::string& path, const std::string& content);
