// The run driver: one fixed sequence from the first prompt to the end of the
// run. It catches no failure: every failure ends the run where it happens.
#include "analysis/run.h"

#include "textio/list_input.h"
#include "textio/list_output.h"
#include "textio/record_input.h"
#include "textio/reports.h"

namespace lagsf {

namespace {

void show(std::string_view text) {
  ListOutput(kConsoleOutputUnit, {OutputItem::Text(text)});
}

}  // namespace

RunState& runState() {
  // Constant-initialised (every member has a zero initialiser), so the state
  // sits in zero-filled static storage: no start-up code fills its 200 KB,
  // and a page of the series buffer is first touched when a value reaches it.
  static constinit RunState state;
  return state;
}

void runAnalysis() {
  RunState& state = runState();

  show("ENDER INPUT FILENAME  ");
  LineInput(kConsoleInputUnit, state.seriesName);
  show("ENTER THE NUMBER OF POINTS IN THE INPUT FILE ");
  ListInput(kConsoleInputUnit, state.enteredCount, false);
  // The series buffer holds 50,000 points: a larger count would make loading
  // and the lag sums reach past it, so the run ends here, before any file is
  // connected or created.
  if (state.enteredCount > kSeriesCapacity) reportFailure(severeCode(kArrayBoundsExceeded));

  connectUnit(kSeriesUnit, state.seriesName, ConnectRule::OLD);
  show("ENDER OUTPUT FILENAME");
  LineInput(kConsoleInputUnit, state.tableName);
  state.readCount = loadSeries(state.enteredCount);
  ListOutput(kConsoleOutputUnit, {OutputItem::Text("NUMBER OF POINTS IN THE INPUT-FILENAME  ="),
                                  OutputItem::Integer(state.readCount)});
  closeUnit(kSeriesUnit);

  show("*** START CALCULATIONS ***");
  computeLagSums(state.enteredCount);

  connectUnit(kTableUnit, state.tableName, ConnectRule::NEW);
  writeLogLogTable();
  closeUnit(kTableUnit);
  endRun();
}

}  // namespace lagsf
