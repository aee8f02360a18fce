// A logger for tests: keeps every record the facade hands it, in order. Install it with
// framework::log::set_logger and undo with framework::log::testing::reset().
#pragma once

#include <string>
#include <vector>

#include "framework/base/log.h"

namespace torvi::testing {

struct CapturedRecord {
  framework::log::Level level;
  std::string target;
  std::string message;
};

class CapturingLogger : public framework::log::Logger {
 public:
  explicit CapturingLogger(std::vector<CapturedRecord>* sink) : sink_(sink) {}
  bool enabled(const framework::log::Metadata&) const override { return true; }
  void log(const framework::log::Record& r) override {
    sink_->push_back({r.metadata.level, std::string(r.metadata.target), std::string(r.message)});
  }
  void flush() override {}

 private:
  std::vector<CapturedRecord>* sink_;
};

}  // namespace torvi::testing
