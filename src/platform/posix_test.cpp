// The POSIX platform's standard output, on a pipe put in place of descriptor 1.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace kelvarn {
namespace {

class PosixStdoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(pipe_), 0);
    fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    saved_stdout_ = dup(STDOUT_FILENO);
    dup2(pipe_[1], STDOUT_FILENO);
  }
  void TearDown() override {
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
    close(pipe_[0]);
    close(pipe_[1]);
  }
  // What has reached the pipe so far.
  std::string Written() {
    std::string bytes;
    char chunk[4096];
    ssize_t got;
    while ((got = read(pipe_[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, got);
    return bytes;
  }

  int pipe_[2] = {-1, -1};
  int saved_stdout_ = -1;
};

TEST_F(PosixStdoutTest, WrittenOnFlushAndBeforeEveryPause) {
  char* argv[] = {const_cast<char*>("kelvarn"), nullptr};
  auto os = CreateSystemPlatform(1, argv);
  os->WriteStdout("\r\n<Prtg>\r\n");
  os->WriteStdout("x\r\n");
  EXPECT_EQ(Written(), "");
  os->Pause(0);
  EXPECT_EQ(Written(), "\r\n<Prtg>\r\nx\r\n");
  os->WriteStdout("</Prtg>\r\n");
  os->FlushStdout();
  EXPECT_EQ(Written(), "</Prtg>\r\n");
}

}  // namespace
}  // namespace kelvarn
#endif
