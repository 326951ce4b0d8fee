// The simulated controller's server run in a test's own process, for the client's tests that
// look at the requests the client sent.
#ifndef DROVIK_CLIENT_TEST_SIM_SERVER_H_
#define DROVIK_CLIENT_TEST_SIM_SERVER_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "s7/src/codec/read_var.h"
#include "s7/src/codec/s7_pdu.h"
#include "s7sim/config.h"
#include "s7sim/server.h"

namespace drovik {

// The simulated controller's server in this process on 127.0.0.1 with an OS-chosen port, with
// the faults of a config text, and every S7 request it receives logged. Its memory holds the
// pattern of s7sim/memory.h, so a test can check that every split job reads the right bytes.
class SimServer {
 public:
  explicit SimServer(std::string_view config_text = "") {
    s7sim::TSimConfig config = s7sim::DefaultConfig();
    std::string error;
    EXPECT_TRUE(s7sim::ParseConfig(std::string(config_text) + "\nlog_requests\n", &config, &error))
        << error;
    server_ = std::make_unique<s7sim::TSimServer>(config);
    EXPECT_TRUE(server_->Listen("127.0.0.1", 0, &error)) << error;
    thread_ = std::thread([this] { server_->Run(); });
  }
  ~SimServer() {
    server_->RequestStop();
    thread_.join();
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(server_->Port()); }
  // Every S7 PDU received so far, in order.
  std::vector<std::string> requests() const { return server_->LoggedRequests(); }
  // The items of every read job received so far, in order.
  std::vector<ReadItem> reads() const {
    std::vector<ReadItem> items;
    for (const std::string& pdu : server_->LoggedRequests()) {
      S7Pdu job;
      if (ParseS7Pdu(pdu, &job) != Fault::kNone || job.header.rosctr != kRosctrJob ||
          job.param.size() < kReadParamHeaderSize ||
          static_cast<uint8_t>(job.param[0]) != kFuncReadVar) {
        continue;
      }
      std::string_view rest = job.param.substr(kReadParamHeaderSize);
      ReadItem item;
      while (GetReadItem(&rest, &item) == Fault::kNone) items.push_back(item);
    }
    return items;
  }

 private:
  std::unique_ptr<s7sim::TSimServer> server_;
  std::thread thread_;
};

}  // namespace drovik

#endif  // DROVIK_CLIENT_TEST_SIM_SERVER_H_
