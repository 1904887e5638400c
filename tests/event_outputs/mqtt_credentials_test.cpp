/*
 * Exercises the reader of MQTT credentials files against real files in a scratch directory. The
 * helper writes a text with a chosen mode, and the tests compare the parsed user and password, or
 * the whole error message, with what they expect. Whole messages are compared, so a change of
 * wording in the reader has to be made here too.
 */
#include "event_outputs/mqtt_credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using event_outputs::read_mqtt_credentials;
using testing_support::ScratchDirectory;
using testing_support::write_text;

// Every call reuses the one path, so a new text replaces the last. The mode is set by chmod,
// which, unlike a mode given at creation, the umask does not alter.
std::string credentials_file(const ScratchDirectory& scratch, const std::string& text,
                             mode_t mode = 0600) {
  const std::string path = scratch.file("credentials");
  write_text(path, text);
  ::chmod(path.c_str(), mode);
  return path;
}

TEST(MqttCredentials, ReadsUserAndPasswordExactly) {
  ScratchDirectory scratch;
  // The value starts after the first "=" and keeps its spaces and later "=" signs; only the line
  // ending goes, whether CRLF or LF.
  const auto credentials = read_mqtt_credentials(credentials_file(
      scratch, "# for the broker\n\nuser=quorvel watch\r\npassword= s3cret = with spaces \n"));
  ASSERT_TRUE(credentials.ok()) << credentials.error();
  EXPECT_EQ(credentials->user, "quorvel watch");
  EXPECT_EQ(credentials->password, " s3cret = with spaces ");
  // A group may share the file (the service's group), so 0640 is fine.
  EXPECT_TRUE(read_mqtt_credentials(credentials_file(scratch, "user=u", 0640)).ok());
}

// Each refusal is one line that names the file and never holds the secret.
TEST(MqttCredentials, RefusesUnsafeOrMalformedFilesWithoutShowingTheSecret) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("credentials");
  const struct {
    std::string text;
    mode_t mode;
    std::string message;
  } refusals[] = {
      {"user=u\npassword=s3cret\n", 0644,
       "the MQTT credentials file " + path +
           " may be read or changed by other users (mode 0644): chmod o-rwx " + path},
      {"user=u\npassword=s3cret\n", 0602,
       "the MQTT credentials file " + path +
           " may be read or changed by other users (mode 0602): chmod o-rwx " + path},
      {"user=u\ns3cret\n", 0600,
       "the MQTT credentials file " + path + ", line 2: neither user=NAME nor password=SECRET"},
      {"password=s3cret\n", 0600,
       "the MQTT credentials file " + path + " names no user (a line user=NAME)"},
  };
  // The rows share one file, which is why the messages above can be built from a path computed
  // once.
  for (const auto& refusal : refusals) {
    const auto credentials =
        read_mqtt_credentials(credentials_file(scratch, refusal.text, refusal.mode));
    ASSERT_FALSE(credentials.ok()) << refusal.message;
    EXPECT_EQ(credentials.error(), refusal.message);
    EXPECT_EQ(credentials.error().find("s3cret"), std::string::npos);
  }
  const auto missing = read_mqtt_credentials(scratch.file("missing"));
  EXPECT_EQ(missing.error(), "cannot open the MQTT credentials file " + scratch.file("missing") +
                                 ": No such file or directory");
  // An empty name gives a path that is expected to fail as no regular file, not as one that cannot
  // be opened.
  const auto directory = read_mqtt_credentials(scratch.file(""));
  EXPECT_EQ(directory.error(),
            "the MQTT credentials file " + scratch.file("") + " is not a regular file");
}

}  // namespace
