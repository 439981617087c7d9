// The two engine variants every engine test holds for: TOBRAXM's
// (shared access) and TOBRAXS's (single user). A test over them is a
// value-parameterised test whose fixture takes its variant from the test's
// parameter and makes its engine record of that variant; both variants are
// instantiated in the one test program, so CTest lists every such test once
// per variant:
//
//   shared/Suite.Test/TOBRAXM         single/Suite.Test/TOBRAXS
//   shared/Suite.Test/<case name>     single/Suite.Test/<case name>
//
// the second form for suites over a table of cases, whose cases keep their
// own names. `ctest -R '^shared/'` picks the shared-access engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "isam/engine_state.h"
#include "tests/support/case_name.h"

namespace test_support {

// The engine record of the tests, in static storage as the programs keep
// theirs; every test's fixture makes it afresh, of its own variant.
Engine& test_engine();

// "shared" or "single".
const char* variant_name(EngineVariant variant);
// The program whose engine the variant is: "TOBRAXM" or "TOBRAXS".
const char* program_of(EngineVariant variant);

// The base of every fixture over an engine variant; the variant is the
// test's parameter (VariantOf, VariantAndCaseOf below complete a fixture).
class VariantFixture : public ::testing::Test {
 protected:
  virtual EngineVariant variant() const = 0;
  bool shared_access() const { return variant() == EngineVariant::shared_access; }
};

// A fixture's tests over the variant alone: TEST_P(Suite, ...) with
// `using Suite = VariantOf<Fixture>;`, instantiated by TOBRAX_ENGINE_TESTS.
template <class Fixture>
class VariantOf : public Fixture, public ::testing::WithParamInterface<EngineVariant> {
 protected:
  EngineVariant variant() const override { return GetParam(); }
};

// A fixture's tests over the variant and a table of cases, instantiated by
// TOBRAX_ENGINE_CASES; the_case() is the test's case.
template <class Fixture, class Case>
class VariantAndCaseOf : public Fixture,
                         public ::testing::WithParamInterface<std::tuple<EngineVariant, Case>> {
  using Param = ::testing::WithParamInterface<std::tuple<EngineVariant, Case>>;

 protected:
  EngineVariant variant() const override { return std::get<0>(Param::GetParam()); }
  static const Case& the_case() { return std::get<1>(Param::GetParam()); }
};

// Names a test over the variant alone by the variant's program.
struct ProgramName {
  std::string operator()(const ::testing::TestParamInfo<EngineVariant>& param_info) const {
    return program_of(param_info.param);
  }
};

// Names a test over the variant alone by the variant: "shared", "single".
struct VariantName {
  std::string operator()(const ::testing::TestParamInfo<EngineVariant>& param_info) const {
    return variant_name(param_info.param);
  }
};

// Names a test over the variant and a case by the case alone (the variant
// is the instantiation's prefix), with the suite's own case namer.
template <class Namer>
struct CaseOfVariantName {
  Namer namer;
  template <class Case>
  std::string operator()(
      const ::testing::TestParamInfo<std::tuple<EngineVariant, Case>>& param_info) const {
    return namer(::testing::TestParamInfo<Case>(std::get<1>(param_info.param), param_info.index));
  }
};

inline CaseOfVariantName<CaseName> name_cases() { return {CaseName()}; }
template <class Namer>
CaseOfVariantName<Namer> name_cases(Namer namer) {
  return {namer};
}

}  // namespace test_support

// Instantiates a VariantOf suite for both engines.
#define TOBRAX_ENGINE_TESTS(Suite)                                                       \
  INSTANTIATE_TEST_SUITE_P(shared, Suite, ::testing::Values(EngineVariant::shared_access), \
                           ::test_support::ProgramName());                               \
  INSTANTIATE_TEST_SUITE_P(single, Suite, ::testing::Values(EngineVariant::single_user),   \
                           ::test_support::ProgramName())

// Instantiates a VariantAndCaseOf suite for both engines over the cases of
// a generator (::testing::ValuesIn(table), ::testing::Values(...)), named
// by the cases' `name` field or by the namer given after the generator.
#define TOBRAX_ENGINE_CASES(Suite, cases, ...)                                              \
  INSTANTIATE_TEST_SUITE_P(                                                                 \
      shared, Suite,                                                                        \
      ::testing::Combine(::testing::Values(EngineVariant::shared_access), cases),           \
      ::test_support::name_cases(__VA_ARGS__));                                             \
  INSTANTIATE_TEST_SUITE_P(                                                                 \
      single, Suite, ::testing::Combine(::testing::Values(EngineVariant::single_user), cases), \
      ::test_support::name_cases(__VA_ARGS__))
