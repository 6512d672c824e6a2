/*
 * Runs the engine binary as a child process whose standard input and combined output are pipes,
 * and collects that output in a buffer. The constructor forks and execs. send writes to the input
 * pipe. readSome, driven by waitFor and waitExit, polls the output pipe and appends to out_.
 * status_ stays -2 until waitExit reaps the child, so later calls return the stored status and the
 * destructor waits only if nobody has. runInChild runs a callable in a forked copy of the test
 * process under a timeout, and runEngine does feed, close and wait in one call.
 */
#include "tests/process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

std::string makeTempDir() {
  char tmpl[] = "/tmp/tarvelion-test-XXXXXX";
  char* d = mkdtemp(tmpl);
  // Falls back to /tmp itself when mkdtemp fails.
  return d ? std::string(d) : std::string("/tmp");
}

void removeTree(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
}

EngineProcess::EngineProcess(const std::string& workDir, const std::string& binary) {
  // With SIGPIPE ignored, writing to a child that has exited makes write fail inside send instead
  // of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  dir_ = workDir;
  if (dir_.empty()) {
    dir_ = makeTempDir();
    ownDir_ = true;
  }
  std::string bin = binary.empty() ? std::string(TARVELION_BINARY) : binary;
  int inPipe[2], outPipe[2];
  // If a pipe cannot be made, pid_, in_ and outFd_ stay -1, so send, waitFor and waitExit all
  // return at once.
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Standard output and standard error share one pipe, so tests read them interleaved as a
    // single stream.
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(outPipe[1], 2);
    // The child must not keep the write end of its own input pipe, or it would never see end of
    // input after closeInput.
    close(inPipe[0]);
    close(inPipe[1]);
    close(outPipe[0]);
    close(outPipe[1]);
    // Exit code 127 marks a failed chdir or exec, and waitExit reports it like any other exit
    // status.
    if (chdir(dir_.c_str()) != 0) _exit(127);
    execl(bin.c_str(), bin.c_str(), (char*)nullptr);
    _exit(127);
  }
  // The parent drops the child's ends, so a read on outFd_ returns zero once the child and its
  // descendants have closed the output.
  close(inPipe[0]);
  close(outPipe[1]);
  in_ = inPipe[1];
  outFd_ = outPipe[0];
}

EngineProcess::~EngineProcess() {
  closeInput();
  // Input is closed first so an engine that reads until end of input can exit; waitExit kills it
  // if it is still running after five seconds.
  if (pid_ > 0 && status_ == -2) {
    if (waitExit(5000) == -1 && status_ == -1) {
    }
  }
  if (outFd_ >= 0) close(outFd_);
  if (ownDir_) removeTree(dir_);
}

void EngineProcess::send(const std::string& text) {
  if (in_ < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(in_, text.data() + done, text.size() - done);
    // A failed or zero-length write drops the rest of the text without reporting it.
    if (n <= 0) return;
    done += (size_t)n;
  }
}

void EngineProcess::closeInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

bool EngineProcess::readSome(int timeoutMs) {
  if (outFd_ < 0) return false;
  pollfd p{outFd_, POLLIN, 0};
  int r = poll(&p, 1, timeoutMs);
  // A poll timeout or error returns false and leaves outFd_ open; only end of file or a read error
  // closes it, which is how callers tell that output has ended.
  if (r <= 0) return false;
  char buf[65536];
  ssize_t n = read(outFd_, buf, sizeof buf);
  if (n <= 0) {
    close(outFd_);
    outFd_ = -1;
    return false;
  }
  out_.append(buf, (size_t)n);
  return true;
}

bool EngineProcess::waitFor(const std::string& needle, int timeoutMs, size_t from) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (out_.find(needle, from) != std::string::npos) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    // False with outFd_ still open only means the poll timed out, so the loop checks the deadline
    // again; once the pipe is closed, no more output can arrive and the buffer is searched one
    // last time.
    if (!readSome((int)left) && outFd_ < 0) return out_.find(needle, from) != std::string::npos;
  }
}

int EngineProcess::waitExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (status_ != -2) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Drains already waiting output without blocking, so a child stalled on a full pipe can go on
    // and exit.
    while (outFd_ >= 0 && readSome(0)) {
    }
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // After reaping, keeps reading with 50 ms polls until the pipe is quiet or at end of file,
      // so output written just before exit is kept.
      while (outFd_ >= 0 && readSome(50)) {
      }
      // Death by a signal is reported as -1, the same value as a timeout.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &st, 0);
      status_ = -1;
      return -1;
    }
    readSome(10);
  }
}

int runInChild(const std::function<int()>& body, int timeoutMs) {
  // Flushing before fork keeps buffered stdio data from being written twice, once by each process.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int result = body();
    fflush(nullptr);
    // _exit skips atexit handlers and static destructors copied from the test process; the flush
    // above keeps the child's own output.
    _exit(result);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int st = 0;
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return -1;
    }
    usleep(10000);
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

ProcessResult runEngine(const std::string& input, const std::string& workDir, int timeoutMs) {
  EngineProcess p(workDir);
  p.send(input);
  p.closeInput();
  ProcessResult r;
  auto start = std::chrono::steady_clock::now();
  r.status = p.waitExit(timeoutMs);
  // -1 also comes from a signal death, so timedOut also requires that the full timeout has
  // elapsed.
  r.timedOut = r.status == -1 &&
               std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs);
  r.out = p.output();
  return r;
}
