// The collector's reading of the uploader's batches: what the wire protocol allows, and for
// anything else one error that names the place.
#include "batch_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace swell::collector {
namespace {

// Builds JSON batches as plain text, hands them to parseBatch and compares what was kept, what was
// refused and the exact error words. The helpers nest: social() makes one event through event(),
// and batchText() wraps a comma-joined list in the envelope. Faults are made by replacing pieces
// of that text, so the spacing in the helpers matters to the searches and to the byte positions
// expected. Two outcomes are told apart throughout: a fault of the whole body sets `error` and
// leaves both lists empty, while a fault inside one event puts that event in `refused` and keeps
// its sound neighbours.
const std::string kId = "0123456789abcdef0123456789abcdef";

// `fields` is pasted as it stands, which lets a test write repeated keys, wrong types or an
// unusual key order that a JSON library would tidy away.
std::string event(const std::string& fields) {
  return "{" + fields + "}";
}

// The id is not checked here, so social("x") is a handy way to get an event with a bad id.
// Changing the layout breaks tests that search for pieces such as "fb_level": 3, and shifts the
// expected byte positions.
std::string social(const std::string& id = kId) {
  return event(R"("id": ")" + id +
               R"(", "sdk": "social", "name": "level_started", "params": {"fb_level": 3},)"
               R"( "time": 1767225600000)");
}

std::string batchText(const std::string& events) {
  return R"({"events": [)" + events + "]}";
}

TEST(BatchParser, ReadsBothSdksEvents) {
  // The second event lists its keys in reverse and the third puts params before time, so key order
  // must not matter. The times cover both ends of the allowed range, 0 and the largest 64-bit
  // value.
  Batch b = parseBatch(batchText(
      social() + "," +
      event(
          R"("time": 0, "params": {"status": 2, "level": "Level", "score": -4}, )"
          R"("name": "progression", "sdk": "progression", "id": "ffffffffffffffffffffffffffffffff")") +
      "," +
      event(R"("id": "00000000000000000000000000000000", "sdk": "social", "name": "é ✓", )"
            R"("params": {}, "time": 9223372036854775807)")));
  ASSERT_TRUE(b.ok()) << b.error;
  ASSERT_EQ(b.events.size(), 3u);
  EXPECT_EQ(b.events[0].id, kId);
  EXPECT_EQ(b.events[0].sdk, "social");
  EXPECT_EQ(b.events[0].name, "level_started");
  EXPECT_EQ(b.events[0].params, R"({"fb_level":3})");
  EXPECT_EQ(b.events[0].time, 1767225600000);
  EXPECT_EQ(b.events[1].sdk, "progression");
  // Params are written out afresh, not copied from the body: spaces are gone and the keys are
  // sorted, so status, level, score becomes level, score, status.
  EXPECT_EQ(b.events[1].params, R"({"level":"Level","score":-4,"status":2})");
  EXPECT_EQ(b.events[2].name, "é ✓");
  EXPECT_EQ(b.events[2].time, INT64_MAX);
  EXPECT_EQ(b.events[0].install, "");  // an envelope from before install ids
}

TEST(BatchParser, GivesEveryEventTheEnvelopesInstallId) {
  const std::string install = "fedcba9876543210fedcba9876543210";
  // The third event has the bad id "x", so two events are kept and the refusal carries index 2.
  Batch b = parseBatch(R"({"install": ")" + install + R"(", "events": [)" + social() + "," +
                       social("ffffffffffffffffffffffffffffffff") + "," + social("x") + "]}");
  ASSERT_TRUE(b.ok()) << b.error;
  ASSERT_EQ(b.events.size(), 2u);
  EXPECT_EQ(b.events[0].install, install);
  EXPECT_EQ(b.events[1].install, install);
  ASSERT_EQ(b.refused.size(), 1u);
  EXPECT_EQ(b.refused[0].index, 2u);  // the install key does not shift the events' places
}

TEST(BatchParser, TakesUpToFiveHundredEventsAndNoMore) {
  std::string events = social();
  // One event is already there, so the loop adds 499. They all share kId, which shows that the
  // parser does not treat a repeated id as a fault.
  for (int i = 1; i < 500; ++i) events += "," + social();
  EXPECT_EQ(parseBatch(batchText(events)).events.size(), 500u);
  Batch over = parseBatch(batchText(events + "," + social()));
  EXPECT_EQ(over.error, "events: 501 events, more than the 500 a batch may carry");
  // A batch over the limit is refused whole, not cut down to its first 500 events.
  EXPECT_TRUE(over.events.empty());
}

TEST(BatchParser, NamesThePlaceOfEachFault) {
  // Ends in a comma and a space so that withParams can add the last field directly.
  const std::string progression = R"("id": ")" + kId +
                                  R"(", "sdk": "progression", )"
                                  R"("name": "progression", "time": 1, )";
  // The faulty event stands alone here, so its index is 0 and no event is kept.
  auto withParams = [&](const std::string& params) {
    return batchText(event(progression + R"("params": )" + params));
  };
  // Puts a sound event first and the altered one at index 1. Only the first match is replaced, and
  // `replace` must occur in social(): a failed search gives npos, and the string's replace then
  // throws.
  auto socialWith = [&](const std::string& replace, const std::string& by) {
    std::string e = social();
    e.replace(e.find(replace), replace.size(), by);
    return batchText(social() + "," + e);
  };
  struct Case {
    std::string body, error;
  };
  const Case cases[] = {
      {"", "body: not JSON (at byte 1)"},
      {"{\"events\": [", "body: not JSON (at byte 13)"},
      {batchText(social()) + "x", "body: not JSON (at byte 149)"},
      {"[]", "body: expected an object {\"events\": [...]}"},
      {"{}", "body: missing \"events\""},
      {R"({"events": [], "extra": 1})", "body: unknown key \"extra\""},
      {R"({"install": "ABCDEF0123456789ABCDEF0123456789", "events": [1]})",
       "install: expected 32 lowercase hex characters"},
      {R"({"install": 7, "events": [1]})", "install: expected 32 lowercase hex characters"},
      {R"({"install": "0123456789abcdef0123456789abcdef"})", "body: missing \"events\""},
      {R"({"events": {}})", "events: expected an array"},
      {R"({"events": []})", "events: expected at least one event"},
      {batchText("3"), "events/0: expected an object"},
      {socialWith(R"("time": 1767225600000)", R"("time": 1, "user": "x")"),
       "events/1: unknown key \"user\""},
      {socialWith(R"(, "time": 1767225600000)", ""), "events/1: missing \"time\""},
      {socialWith(kId, "0123456789ABCDEF0123456789ABCDEF"),
       "events/1/id: expected 32 lowercase hex characters"},
      {socialWith(kId, kId + "0"), "events/1/id: expected 32 lowercase hex characters"},
      {socialWith(kId, "0123456789abcdef0123456789abcdeg"),
       "events/1/id: expected 32 lowercase hex characters"},
      {socialWith(R"("social")", R"("Social")"),
       "events/1/sdk: expected \"social\" or \"progression\""},
      {socialWith(R"("level_started")", R"("")"), "events/1/name: expected a non-empty string"},
      {socialWith(R"("level_started")", "7"), "events/1/name: expected a non-empty string"},
      {socialWith(R"("level_started")", R"("level\u0000started")"),
       "events/1/name: a NUL character cannot be stored"},
      {socialWith(R"({"fb_level": 3})", "[3]"), "events/1/params: expected an object"},
      {socialWith("1767225600000", "1767225600000.0"),
       "events/1/time: expected a non-negative integer (ms since the Unix epoch)"},
      {socialWith("1767225600000", "-1"),
       "events/1/time: expected a non-negative integer (ms since the Unix epoch)"},
      {socialWith("1767225600000", "9223372036854775808"),
       "events/1/time: expected a non-negative integer (ms since the Unix epoch)"},
      {socialWith("1767225600000", "\"1767225600000\""),
       "events/1/time: expected a non-negative integer (ms since the Unix epoch)"},
      {socialWith("1767225600000", "1e400"), "body: a number out of range"},
      {socialWith(R"("fb_level": 3)", R"("fb_level": 3, "fb_level": 4)"),
       "events/1: key \"fb_level\" appears twice in one object"},
      {R"({"events": [], "events": []})", "body: key \"events\" appears twice in one object"},
      {batchText(event(R"("id": ")" + kId +
                       R"(", "sdk": "progression", "name": "level_started", )"
                       R"("params": {}, "time": 1)")),
       "events/0/name: expected \"progression\" for that sdk"},
      {withParams(R"({"status": 3, "level": "Level", "score": 1})"),
       "events/0/params/status: expected 1 (start) or 2 (complete)"},
      {withParams(R"({"status": 1.0, "level": "Level", "score": 1})"),
       "events/0/params/status: expected 1 (start) or 2 (complete)"},
      {withParams(R"({"status": 1, "level": 1, "score": 1})"),
       "events/0/params/level: expected a string"},
      {withParams(R"({"status": 1, "level": "Level", "score": 0.5})"),
       "events/0/params/score: expected a 64-bit integer"},
      {withParams(R"({"status": 1, "level": "Level"})"), "events/0/params: missing \"score\""},
      {withParams(R"({"status": 1, "level": "Level", "score": 1, "x\n\"y": 0})"),
       "events/0/params: unknown key \"x??y\""},
      {std::string(kMaxBodyBytes + 1, ' '), "body: larger than 1048576 bytes"},
      {std::string(33, '['), "body: nested deeper than 32 levels at byte 33"},
  };
  for (auto& c : cases) {
    // Cut to 200 characters, or a failure in the oversized case would print a megabyte of spaces.
    SCOPED_TRACE(c.body.substr(0, 200));
    Batch b = parseBatch(c.body);
    // The slash decides: "events/1/id: ..." blames one event, while "events: expected an array"
    // blames the whole body.
    if (c.error.rfind("events/", 0) != 0) {
      // Not a batch at all: refused whole, nothing read.
      EXPECT_EQ(b.error, c.error);
      EXPECT_TRUE(b.events.empty());
      EXPECT_TRUE(b.refused.empty());
      continue;
    }
    // A batch with one bad event: that one is refused with its place, the sound one is kept.
    ASSERT_TRUE(b.ok()) << b.error;
    // Skips the 7 characters of "events/"; stoul then stops at the first non-digit, so
    // "events/1/id" yields 1.
    size_t index = std::stoul(c.error.substr(7));
    ASSERT_EQ(b.refused.size(), 1u);
    EXPECT_EQ(b.refused[0].index, index);
    EXPECT_EQ(b.refused[0].error, c.error);
    // The bad event comes last in these bodies, so its index equals the number of sound events
    // before it: 1 for socialWith, 0 for withParams.
    EXPECT_EQ(b.events.size(), index);
  }
}

TEST(BatchParser, RefusesOnlyTheBadEventsAndNamesThemByPlaceAndReadableId) {
  std::string badTime = social("11111111111111111111111111111111");
  // 13 is the length of the digits being replaced; "fb_level": 3 below happens to be 13 characters
  // long too.
  badTime.replace(badTime.find("1767225600000"), 13, "\"soon\"");
  std::string badId = social("not-an-id");
  std::string repeated = social("22222222222222222222222222222222");
  repeated.replace(repeated.find(R"("fb_level": 3)"), 13, R"("fb_level": 3, "fb_level": 4)");
  // Places in the batch: 0 bad time, 1 sound, 2 bad id, 3 a bare number, 4 repeated key, 5 sound.
  Batch b = parseBatch(batchText(badTime + "," + social() + "," + badId + ",7," + repeated + "," +
                                 social("33333333333333333333333333333333")));
  ASSERT_TRUE(b.ok()) << b.error;
  ASSERT_EQ(b.events.size(), 2u);
  EXPECT_EQ(b.events[0].id, kId);
  EXPECT_EQ(b.events[1].id, "33333333333333333333333333333333");
  ASSERT_EQ(b.refused.size(), 4u);
  // The middle value is the id handed back with the refusal. It is filled only where a well-formed
  // one could be read, so places 2 and 3 have none, while the event with the repeated key still
  // gives its own.
  const std::tuple<size_t, std::string, std::string> expected[] = {
      {0, "11111111111111111111111111111111",
       "events/0/time: expected a non-negative integer (ms since the Unix epoch)"},
      {2, "", "events/2/id: expected 32 lowercase hex characters"},
      {3, "", "events/3: expected an object"},
      {4, "22222222222222222222222222222222",
       "events/4: key \"fb_level\" appears twice in one object"},
  };
  for (size_t i = 0; i < b.refused.size(); ++i)
    EXPECT_EQ(
        std::tie(b.refused[i].index, b.refused[i].id, b.refused[i].error),
        std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i])));
}

TEST(BatchParser, AnyDamagedBodyEndsInAnErrorNotACrash) {
  // Every cut of a valid body, and a megabyte of openers inside a string and outside of one.
  std::string whole = batchText(social() + "," + social());
  // Stops one short of the full length, since the whole text is valid; n = 0 covers the empty
  // body.
  for (size_t n = 0; n < whole.size(); ++n) EXPECT_FALSE(parseBatch(whole.substr(0, n)).ok()) << n;
  // Exactly at the size limit, not over it, so it is the nesting that has to be caught here.
  EXPECT_FALSE(parseBatch(std::string(kMaxBodyBytes, '[')).ok());
  EXPECT_FALSE(parseBatch(std::string(kMaxBodyBytes, '{')).ok());
  // Brackets inside strings do not count as nesting, escaped quotes do not end a string.
  std::string deepText = batchText(social().replace(social().find("level_started"), 13,
                                                    "\\\"" + std::string(100, '[') + "\\\""));
  // The 100 brackets exceed the 32-level limit if counted. The escaped quotes around them would
  // expose a scan that took \" for the end of the string.
  EXPECT_TRUE(parseBatch(deepText).ok()) << parseBatch(deepText).error;
  // Bytes that are not UTF-8 inside a string.
  EXPECT_EQ(
      parseBatch(batchText(social().replace(social().find("level_started"), 1, "\xff"))).error,
      "body: not JSON (at byte 82)");
}

}  // namespace
}  // namespace swell::collector
