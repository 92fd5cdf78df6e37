#pragma once
// One environment variable set for as long as the object lives; its value before
// (or its absence) is back when the object goes.

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace kavo::test {

class EnvironmentValue {
  public:
    EnvironmentValue(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* before = ::getenv(name_.c_str())) before_ = before;
        set_ = ::setenv(name_.c_str(), value.c_str(), 1) == 0;
    }
    ~EnvironmentValue() {
        if (before_)
            ::setenv(name_.c_str(), before_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;
    bool set() const { return set_; }

  private:
    std::string name_;
    std::optional<std::string> before_;
    bool set_ = false;
};

}  // namespace kavo::test
