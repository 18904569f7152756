/*
 * Tracks how far a data load has got against the manifest's figures and reports tables and rows
 * done through `report`. Reports come at most once every kReportEveryMs while loading, with a last
 * one from Finish. A table the manifest names is done when its loaded rows reach the expected
 * count; a table it does not name is done once the load moves past it.
 */
#include "scriptengine/data/load_meter.h"

#include <utility>

namespace updater::scriptengine {

LoadMeter::LoadMeter(const std::vector<TableFigures>& expected, platform::Clock& clock,
                     Report report)
    : clock_(clock), report_(std::move(report)), last_ms_(clock.MonotonicMs()) {
  for (const TableFigures& table : expected) {
    // A name given twice has its rows added together, and a table expecting no rows counts as done
    // before loading starts.
    Expected& entry = expected_[table.name];
    entry.rows += table.rows;
  }
  tables_total_ = static_cast<int32_t>(expected_.size());
  for (const auto& [name, entry] : expected_) {
    rows_total_ += entry.rows;
    if (entry.rows <= 0) ++tables_done_;
  }
  if (!expected_.empty()) Send();
}

void LoadMeter::Loaded(const std::string& table, int64_t rows) {
  if (table != current_) {
    PassCurrent();
    current_ = table;
  }
  rows_done_ += rows;
  if (auto found = expected_.find(table); found != expected_.end()) {
    Expected& entry = found->second;
    // was_done keeps a table from being counted again as more rows arrive.
    const bool was_done = entry.loaded >= entry.rows;
    entry.loaded += rows;
    if (!was_done && entry.loaded >= entry.rows) ++tables_done_;
  }
  if (clock_.MonotonicMs() - last_ms_ >= kReportEveryMs) Send();
}

void LoadMeter::Finish() {
  PassCurrent();
  current_.clear();
  // With nothing expected, nothing loaded and nothing reported yet, there is nothing to report.
  if (!reported_ && rows_done_ == 0 && expected_.empty()) return;  // no data loaded
  if (!reported_ || reported_tables_ != tables_done_ || reported_rows_ != rows_done_) Send();
}

void LoadMeter::PassCurrent() {
  if (current_.empty() || expected_.count(current_) > 0) return;
  // passed_ counts each table the manifest does not name only once, even when the load comes back
  // to it.
  if (passed_.insert(current_).second) ++tables_done_;
}

void LoadMeter::Send() {
  reported_ = true;
  reported_tables_ = tables_done_;
  reported_rows_ = rows_done_;
  last_ms_ = clock_.MonotonicMs();
  report_(tables_done_, tables_total_, rows_done_, rows_total_);
}

}  // namespace updater::scriptengine
