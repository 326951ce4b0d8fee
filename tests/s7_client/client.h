#pragma once

// A Cli_ client handle that is destroyed with its scope, for the client-versus-simulator tests.

#include <string>

#include "drovik.h"

namespace kelvarn::testing {

class TClient {
 public:
  TClient() : handle_(Cli_Create()) {}
  ~TClient() { Cli_Destroy(&handle_); }
  TClient(const TClient&) = delete;
  TClient& operator=(const TClient&) = delete;

  S7Object Handle() const { return handle_; }
  bool Connected() const {
    int32_t connected = 0;
    return Cli_GetConnected(handle_, &connected) == 0 && connected != 0;
  }

 private:
  S7Object handle_;
};

// The library's text of a code, or "" when it has none.
inline std::string ErrorText(int code) {
  char text[1024];
  return Cli_ErrorText(code, text, sizeof text) == 0 ? std::string(text) : std::string();
}

}  // namespace kelvarn::testing
