// A body sent to the collector's batch endpoint, from the game's uploader or from anyone who can
// reach the port: either a batch (events the store can take as they are, and refused ones, each
// named by its place) or one error.
#include <string>

#include "batch_parser.h"
#include "engine/reflection/json.h"
#include "fuzz_targets.h"

namespace swell::fuzz {

namespace {

bool isLowerHexId(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

int collectorBatchTarget(const uint8_t* data, size_t size) {
  collector::Batch batch =
      collector::parseBatch(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!batch.ok()) return 0;
  size_t total = batch.events.size() + batch.refused.size();
  if (total == 0 || total > collector::kMaxBatchEvents)
    broken("collector_batch", "a batch of no events, or of more than a batch may carry");
  for (size_t i = 0; i < batch.refused.size(); ++i) {
    const collector::Refusal& r = batch.refused[i];
    if (i > 0 && r.index <= batch.refused[i - 1].index)
      broken("collector_batch", "refusals out of order");
    if (r.index >= total) broken("collector_batch", "a refusal beyond the batch");
    if (r.error.rfind("events/" + std::to_string(r.index), 0) != 0)
      broken("collector_batch", "a refusal that names another place: " + r.error);
    if (!r.id.empty() && !isLowerHexId(r.id))
      broken("collector_batch", "a refusal naming an id that is not one");
  }
  for (const collector::Event& e : batch.events) {
    if (!isLowerHexId(e.id)) broken("collector_batch", "an event id that is not 32 hex digits");
    if (e.sdk != "social" && e.sdk != "progression") broken("collector_batch", "an unknown sdk");
    if (!e.install.empty() && !isLowerHexId(e.install))
      broken("collector_batch", "an install id that is not 32 hex digits");
    if (e.install != batch.events.front().install)
      broken("collector_batch", "events of one envelope with different install ids");
    Json params;
    std::string where, what;
    if (!parseJsonStrict(e.params, params, where, what) || !params.is_object())
      broken("collector_batch", "parameters that do not read back as an object: " + e.params);
  }
  return 0;
}

}  // namespace swell::fuzz
