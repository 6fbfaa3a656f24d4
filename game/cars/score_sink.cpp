/*
 * Keeps one process-wide, unowned sink pointer, null until Set is called.
 */
#include "game/cars/score_sink.h"

namespace kovo::cars {

namespace {
ScoreSink* installedSink = nullptr;
}  // namespace

ScoreSink* ScoreSink::Get() { return installedSink; }
void ScoreSink::Set(ScoreSink* sink) { installedSink = sink; }

}  // namespace kovo::cars
