// Names a parameterised case by its `name` field: a readable name that is the
// same in every build (letters, digits and underscores only).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& param_info) const {
    return param_info.param.name;
  }
};

}  // namespace test_support
