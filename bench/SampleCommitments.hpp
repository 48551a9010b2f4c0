#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/memory/StoredCommitment.hpp"

// Commitments with every common field filled, as distillation and a later visit leave
// them, so encoding and storing cost what real records cost.
inline lumo::StoredCommitment sampleCommitment(std::string description, int i) {
  lumo::StoredCommitment c;
  c.description = std::move(description);
  c.direction = i % 2 ? "i_owe" : "they_owe";
  c.dueDate = "2026-07-" + std::to_string(10 + i % 19);
  c.sourceFile = "journal:2026-07-01";
  c.source = lumo::FactSource::perception;
  c.confidence = 0.8;
  c.observedAt = "2026-07-01T10:00:00Z";
  c.lastContext =
      lumo::LastContext{"org.mozilla.thunderbird", "Thunderbird", "/home/ana/q.pdf", "Inbox"};
  return c;
}

// n of them, the i-th described by `description(i)`.
inline std::vector<lumo::StoredCommitment> sampleCommitments(
    int n, const std::function<std::string(int)>& description) {
  std::vector<lumo::StoredCommitment> list;
  list.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) list.push_back(sampleCommitment(description(i), i));
  return list;
}
