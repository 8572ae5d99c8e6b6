// One work feature for a whole test suite: its 16 MB band buffer and its
// pools are made once, before the suite's first test, and go after its last.
// Derive the suite's fixture from SharedFeatureTest.
#pragma once

#include <gtest/gtest.h>

#include <span>

#include "core/feature.hpp"

namespace zelk::test {

class SharedFeatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared_ = InitFeature(); }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  static feature& f() { return *shared_; }
  // The extension's band buffer of the shared feature.
  static std::span<int> band() { return shared_->buffer01; }

 private:
  static inline feature* shared_ = nullptr;
};

}  // namespace zelk::test
