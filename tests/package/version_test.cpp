// <lagsf/version.h> names the version the project was configured with: the
// numbers are the parts of the project's version, and the text is that
// version as lagfit --version and the packages write it.
#include <gtest/gtest.h>

#include <lagsf/lagsf.h>

#include <string>

namespace {

TEST(PackageVersion, IsTheProjectVersion) {
  EXPECT_STREQ(LAGSF_VERSION_STRING, LAGSF_PROJECT_VERSION);
  EXPECT_EQ(LAGSF_VERSION_MAJOR, LAGSF_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(LAGSF_VERSION_MINOR, LAGSF_PROJECT_VERSION_MINOR);
  EXPECT_EQ(LAGSF_VERSION_PATCH, LAGSF_PROJECT_VERSION_PATCH);
  // The numbers spell the text, a missing patch being 0.
  const std::string numbers = std::to_string(LAGSF_VERSION_MAJOR) + "." +
                              std::to_string(LAGSF_VERSION_MINOR) + "." +
                              std::to_string(LAGSF_VERSION_PATCH);
  EXPECT_TRUE(numbers == LAGSF_VERSION_STRING ||
              numbers == std::string(LAGSF_VERSION_STRING) + ".0")
      << numbers << " against " << LAGSF_VERSION_STRING;
}

// Usable in the preprocessor, as a user's version check needs.
#if LAGSF_VERSION_MAJOR < 1
#error "LAGSF_VERSION_MAJOR is not a number the preprocessor can compare"
#endif

}  // namespace
