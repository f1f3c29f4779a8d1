// The Team Mode server's writing, as a restore, a company export or a
// company import sees it: stopped (and waited for) before they touch a live
// file and started again afterwards, so that no posting lands in a file that
// is being moved away, and no server connection holds one across the move.
//
// The server registers itself while it runs; until it does there is nothing
// to pause. Registration and use happen on the command thread.
#pragma once

namespace korva {

class PausableWriter {
 public:
  virtual ~PausableWriter() = default;
  // Returns once nothing of the writer's is running or holds a file.
  virtual void pause() = 0;
  virtual void resume() = 0;
};

namespace writer_pause_detail {
inline PausableWriter* registered = nullptr;
}

// The writer this process runs, or none (nullptr) when it stops.
inline void register_team_writer(PausableWriter* writer) { writer_pause_detail::registered = writer; }

// Keeps the registered writer paused for its own lifetime, on every way out
// of the work it guards.
class WriterPause {
 public:
  WriterPause() : writer_(writer_pause_detail::registered) {
    if (writer_) writer_->pause();
  }
  ~WriterPause() {
    if (writer_) writer_->resume();
  }
  WriterPause(const WriterPause&) = delete;
  WriterPause& operator=(const WriterPause&) = delete;

 private:
  PausableWriter* writer_;
};

}  // namespace korva
