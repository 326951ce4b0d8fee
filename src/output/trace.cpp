#include "output/trace.h"

#include "common/text.h"
#include "platform/platform.h"

namespace kelvarn {
namespace {

// The long time format of the run: "hh:mm:ss", two digits each, hours 00 to 23.
std::string TwoDigits(int value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

std::string TimeText(const TClockTime& time) {
  return TwoDigits(time.Hour) + ":" + TwoDigits(time.Minute) + ":" + TwoDigits(time.Second);
}

}  // namespace

std::string TraceFilePath(const std::string& sensor_dir) {
  return sensor_dir + std::string(kPathSeparator) + "Profiler.Trc";
}

TStatus OpenTraceFile(TRunContext& ctx) {
  TResult<std::unique_ptr<TTextWriter>> file = ctx.Os->CreateTextFile(TraceFilePath(ctx.SensorDir));
  if (!file) return file.Failed();
  ctx.TraceFile = std::move(*file);
  ctx.TraceOn = true;
  return {};
}

void Trace(TRunContext& ctx, std::string_view message) {
  if (!ctx.TraceOn || !ctx.TraceFile) return;
  // The time is taken afresh for each line. A failed write is not reported: the trace is a
  // help for setting up a profile and must never change the result document.
  // Messages quote the profile and the command line; the text filter keeps a line break in
  // them from splitting the line.
  ctx.TraceFile->WriteLine(TimeText(ctx.Os->LocalTime()) + " " + PrintableText(message));
}

void CloseTraceFile(TRunContext& ctx) {
  if (!ctx.TraceFile) return;
  ctx.TraceFile->Close();
  ctx.TraceFile.reset();
}

}  // namespace kelvarn
