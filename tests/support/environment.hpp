// Environment variables changed for one test and given back their old values when it ends.
#pragma once

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace test_support {

class environment {
  public:
    environment() = default;
    environment(const environment&) = delete;
    environment& operator=(const environment&) = delete;
    ~environment() {
        for (const auto& [name, value] : before_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // Sets `name` to `value`, or removes it when there is no value.
    void set(const std::string& name, std::optional<std::string> value) {
        if (!before_.count(name)) {
            const char* old = ::getenv(name.c_str());
            before_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

  private:
    std::map<std::string, std::optional<std::string>> before_;
};

} // namespace test_support
