#include "watch/named_location.h"

#include <gtest/gtest.h>

namespace {

using watch::SourceKind;

TEST(NamedLocationTest, SourcesGetTheirKindAndTheirOwnNameUnlessNamed) {
  struct Case {
    const char* written;
    SourceKind kind;
    const char* name;
    const char* location;
  };
  const Case cases[] = {
      {"-", SourceKind::StandardInput, "stdin", "-"},
      {"radio=-", SourceKind::StandardInput, "radio", "-"},
      {"/srv/rec/night.flac", SourceKind::Path, "night.flac", "/srv/rec/night.flac"},
      {"door=/dev/shm/door.fifo", SourceKind::Path, "door", "/dev/shm/door.fifo"},
      // A path holding '=' after something that is no name is taken whole.
      {"/srv/a=b.wav", SourceKind::Path, "a=b.wav", "/srv/a=b.wav"},
      {"http://radio.example.org:8000/live.mp3", SourceKind::Network, "live.mp3",
       "http://radio.example.org:8000/live.mp3"},
      {"http://radio.example.org/", SourceKind::Network, "radio.example.org",
       "http://radio.example.org/"},
      {"https://user:secret@tv.example.org", SourceKind::Network, "tv.example.org",
       "https://user:secret@tv.example.org"},
      {"https://cdn.example.org/hls/index.m3u8?token=x", SourceKind::Network, "index.m3u8",
       "https://cdn.example.org/hls/index.m3u8?token=x"},
      {"one=http://radio.example.org/a?b=c", SourceKind::Network, "one",
       "http://radio.example.org/a?b=c"},
      {"device:quorvel_pipe", SourceKind::Device, "quorvel_pipe", "device:quorvel_pipe"},
  };
  for (const Case& c : cases) {
    const auto source = watch::parse_source(c.written);
    ASSERT_TRUE(source.ok()) << c.written << ": " << source.error();
    EXPECT_EQ(source->kind, c.kind) << c.written;
    EXPECT_EQ(source->name, c.name) << c.written;
    EXPECT_EQ(source->location, c.location) << c.written;
  }
}

TEST(NamedLocationTest, MalformedSourcesAreRefusedInOneLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"radio=", "a source wants a location, not \"radio=\""},
      {"device:", "device: wants a device's name (--list-devices lists them)"},
      {"http:///live.mp3", "the URL http:///live.mp3 names no host"},
      {"/srv/", "the source /srv/ has no name of its own: write NAME=/srv/"},
  };
  for (const auto& [written, message] : cases) {
    const auto source = watch::parse_source(written);
    ASSERT_FALSE(source.ok()) << written;
    EXPECT_EQ(source.error(), message);
  }
}

TEST(NamedLocationTest, PatternsAreNamedByTheirStemUnlessNamed) {
  EXPECT_EQ(watch::parse_pattern("/etc/q/jingle.wav")->name, "jingle");
  EXPECT_EQ(watch::parse_pattern("door=/etc/q/pattern1.wav")->name, "door");
  EXPECT_EQ(watch::parse_pattern("door=/etc/q/pattern1.wav")->path, "/etc/q/pattern1.wav");
  EXPECT_FALSE(watch::parse_pattern("door=").ok());
}

}  // namespace
