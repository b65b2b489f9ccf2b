// The uploader's batch body, read strictly: what the wire protocol allows and nothing else, so a
// fault on the sending side shows up as an error naming the place instead of odd rows in the
// store. A body that is not a batch (not JSON, no "events" array, too many events, too big, too
// deep) is refused whole; in a batch, each event is read on its own, so one damaged event is
// refused with its reason and the others are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace swell::collector {

/// The largest body the collector reads, in bytes; a larger one is refused unread (HTTP 413).
inline constexpr size_t kMaxBodyBytes = 1 << 20;
/// The most events one batch may carry.
inline constexpr size_t kMaxBatchEvents = 500;
/// How deeply arrays and objects may nest in a body; far more than any event needs.
inline constexpr int kMaxNesting = 32;

/// One event as the game's outbox recorded it.
struct Event {
  std::string id;      ///< 32 lowercase hex characters
  std::string sdk;     ///< "social" or "progression"
  std::string name;    ///< the app event name, or "progression"
  std::string params;  ///< the parameters object as compact JSON text
  int64_t time = 0;    ///< milliseconds since the Unix epoch, as the game stamped it
  /// The sending device's install id from the batch's envelope (32 lowercase hex characters),
  /// empty when the envelope carries none (a game from before install ids).
  std::string install;
};

/// An event of a batch that is refused: where it is, its id if it has one, and why.
struct Refusal {
  size_t index = 0;   ///< its place in the batch's "events"
  std::string id;     ///< its id when that is one (32 lowercase hex characters), else empty
  std::string error;  ///< the place and the fault, as "events/3/time: ..."
};

/// A parsed batch: the sound events and the refused ones, both in body order; or, for a body
/// that is not a batch at all, an error naming the place and no events.
struct Batch {
  std::vector<Event> events;
  std::vector<Refusal> refused;
  std::string error;  ///< empty when the body is a batch
  bool ok() const { return error.empty(); }
};

/// Reads a POST /v1/events body, {"install": ID, "events": [...]} with "install" optional;
/// never throws, and any input ends in a batch or an error.
Batch parseBatch(std::string_view body);

}  // namespace swell::collector
