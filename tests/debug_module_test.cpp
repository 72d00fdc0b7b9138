// The debug module, loaded from the shipped debug.o: its init hands exactly
// "HE_TRYNA_HOLD_TEARS" to abort and does nothing else.
#include <algorithm>
#include <string>
#include <vector>

#include "module_test.h"

namespace {

using testing_support::load_module;
using testing_support::module_path;

const char kMessage[] = "HE_TRYNA_HOLD_TEARS";

// The abort mode is host-wide state, so it is set before each test body loads debug.o, whose init
// calls abort during the load. A module held in a test body is destroyed before modes_, so its
// cleanup still runs under the mode that test chose.
class DebugModule : public ::testing::Test {
 protected:
  void SetUp() override { modhost::set_abort_mode(modhost::AbortMode::kReturn); }
  testing_support::ScopedServiceModes modes_;
};

TEST_F(DebugModule, InitPassesTheExactMessageToAbortAndLoadsWhenAbortReturns) {
  auto module = load_module("debug.o");
  ASSERT_TRUE(module);
  // Fatal on a mismatch, because the next line indexes the first message.
  ASSERT_EQ(modhost::abort_messages().size(), 1u);
  const std::string &message = modhost::abort_messages()[0];
  EXPECT_EQ(message, kMessage);
  EXPECT_EQ(message.size(), 19u);
  const modhost::ServiceCounts c = modhost::counts();
  EXPECT_EQ(c.abort, 1u);
  // The counts are unsigned, so a zero sum means none of these services ran; abort is left out
  // because its one call is expected.
  EXPECT_EQ(c.printf + c.kmalloc + c.kfree + c.memcmp + c.memset + c.divisions(), 0u);
  EXPECT_TRUE(modhost::console_lines().empty());
}

TEST_F(DebugModule, UnloadIsSilent) {
  auto module = load_module("debug.o");
  ASSERT_TRUE(module);
  // Clears the abort counted during init, so the sum below covers the unload alone. The recorded
  // messages survive this, which is why one is still expected at the end.
  modhost::reset_counts();
  // Unloading has to happen here rather than at scope end, or the counts would be read before
  // cleanup ran.
  module.reset();  // cleanup_module
  const modhost::ServiceCounts c = modhost::counts();
  EXPECT_EQ(c.printf + c.kmalloc + c.kfree + c.memcmp + c.memset + c.abort + c.divisions(), 0u);
  EXPECT_TRUE(modhost::console_lines().empty());
  EXPECT_EQ(modhost::take_console_partial(), "");
  EXPECT_EQ(modhost::abort_messages().size(), 1u);  // only the one from init
}

TEST_F(DebugModule, WhenAbortEndsTheLoadTheLoadFailsQuotingTheMessage) {
  modhost::reset_services();
  // Replaces the kReturn mode from SetUp and must precede the load, since init calls abort within
  // it.
  modhost::set_abort_mode(modhost::AbortMode::kEndLoad);
  std::string error;
  auto module = modhost::Module::load_file(module_path("debug.o"), &error);
  EXPECT_FALSE(module);
  EXPECT_EQ(error, "init_module ended in abort: \"HE_TRYNA_HOLD_TEARS\"");
  // Nothing ran after abort: no module exists to unload, no other service.
  const modhost::ServiceCounts c = modhost::counts();
  EXPECT_EQ(c.abort, 1u);
  EXPECT_EQ(c.printf + c.kmalloc + c.kfree + c.memcmp + c.memset + c.divisions(), 0u);
}

TEST_F(DebugModule, ImportsAbortOnlyAndExportsOnlyItsEntryPoints) {
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(modhost::read_file(module_path("debug.o"), &image, &error)) << error;
  modhost::ObjectReport report;
  ASSERT_TRUE(modhost::inspect_image(image, &report, &error)) << error;
  EXPECT_EQ(report.imports, std::vector<std::string>{"abort"});
  std::vector<std::string> exports = report.exports;
  // Sorted so that the comparison doesn't depend on symbol order in the object.
  std::sort(exports.begin(), exports.end());
  EXPECT_EQ(exports, (std::vector<std::string>{"cleanup_module", "init_module"}));
  EXPECT_TRUE(modhost::audit(image, {"init_module", "cleanup_module"}).empty());
}

TEST_F(DebugModule, LoadsAgainAfterUnload) {
  // The module is destroyed at the end of each round, so the second load follows a full unload.
  // Round two still expects one message, not two: the first load's message must not carry over.
  for (int round = 0; round < 2; ++round) {
    auto module = load_module("debug.o");
    ASSERT_TRUE(module);
    EXPECT_EQ(modhost::abort_messages(), std::vector<std::string>{kMessage});
  }
}

}  // namespace
